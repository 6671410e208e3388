/*
 * Turns a system error code into text: SystemText fetches the wide message, SystemMessage makes it
 * a UTF-8 phrase with the code, and ThrowWin32Error throws that as an Error.
 */
#include "win32/system_error.h"

#include "support/error.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace zet::win32 {

std::wstring SystemText(DWORD code) {
  unique_local<wchar_t*> buffer;
  // With ALLOCATE_BUFFER the system expects the address of a pointer here, hence the cast;
  // unique_local frees the memory. IGNORE_INSERTS leaves placeholders such as %1 in the text, as
  // no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer.get(), length) : std::wstring();
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

std::string SystemMessage(DWORD error) {
  std::wstring message = SystemText(error);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "system error " + std::to_string(error);
  return Narrow(message) + " (" + std::to_string(error) + ")";
}

void ThrowWin32Error(const std::string& what, const std::string& subject, DWORD error) {
  throw Error(what + " " + subject + ": " + SystemMessage(error));
}

}  // namespace zet::win32
