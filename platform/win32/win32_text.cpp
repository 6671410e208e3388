/*
 * Converts texts between UTF-8, UTF-16 and the ANSI code page, prepares paths for the W file calls
 * and turns system error codes into exceptions. Two helpers do all conversion, with UTF-16 as the
 * pivot, so ANSI to UTF-8 takes two passes. Path resolution and system messages build on the same
 * helpers, and a failed conversion or resolution ends in an Error that carries the system's
 * message. No state is kept between calls.
 */
#include "platform/win32/win32_text.h"

#include <climits>
#include <vector>

#include "support/error.h"

namespace zet::platform::win32 {
namespace {

std::wstring ToWide(UINT code_page, const std::string& text) {
  // The API reports a zero length as a failure, so an empty text must return before the call.
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Text too long to convert");
  const int length = static_cast<int>(text.size());
  // The first call only measures. With an explicit length no terminator is counted, and embedded
  // zero characters are converted like others.
  const int wide_length = MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  if (wide_length <= 0) ThrowLastError("Cannot convert", "a text to UTF-16");
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), length, wide.data(), wide_length);
  return wide;
}

std::string FromWide(UINT code_page, const wchar_t* wide, std::size_t size) {
  if (size == 0) return {};
  if (size > static_cast<std::size_t>(INT_MAX)) throw Error("Text too long to convert");
  const int length = static_cast<int>(size);
  const int narrow_length =
      WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (narrow_length <= 0) ThrowLastError("Cannot convert", "a UTF-16 text");
  std::string narrow(static_cast<std::size_t>(narrow_length), '\0');
  WideCharToMultiByte(code_page, 0, wide, length, narrow.data(), narrow_length, nullptr, nullptr);
  return narrow;
}

// 260 - 12 = 248: a resolved path of 247 characters stays plain, one of 248 gets the prefix.
constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;  // what CreateDirectoryW allows
const wchar_t kExtendedPrefix[] = L"\\\\?\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::wstring Widen(const std::string& utf8) { return ToWide(CP_UTF8, utf8); }
std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }
std::string Narrow(const wchar_t* utf16, std::size_t length) {
  return FromWide(CP_UTF8, utf16, length);
}

std::string AnsiToUtf8(const std::string& ansi) {
  const auto wide = ToWide(CP_ACP, ansi);
  return FromWide(CP_UTF8, wide.data(), wide.size());
}

std::string Utf8ToAnsi(const std::string& utf8) {
  const auto wide = ToWide(CP_UTF8, utf8);
  return FromWide(CP_ACP, wide.data(), wide.size());
}

std::wstring ExtendedPath(const std::string& path) {
  auto wide = Widen(path);
  if (StartsWith(wide, kExtendedPrefix)) return wide;
  std::vector<wchar_t> full(wide.size() + MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) ThrowLastError("Cannot resolve the path", path);
    // On success the result excludes the terminator; when the buffer is too small it is the
    // required size including it. Only a result below the buffer size therefore means that the
    // path was written.
    if (length < full.size()) {
      wide.assign(full.data(), length);
      break;
    }
    full.resize(length + 1);
  }
  if (wide.size() < kClassicPathLimit) return wide;
  // A share needs its own form: \\server\share\a becomes \\?\UNC\server\share\a.
  if (StartsWith(wide, L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);  // \\server\share
  return kExtendedPrefix + wide;
}

std::string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer through the cast argument, to be released
  // with LocalFree. IGNORE_INSERTS is needed because no insert values are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "system error " + std::to_string(error);
  // On an English system, code 5 gives "Access is denied (5)".
  return Narrow(message) + " (" + std::to_string(error) + ")";
}

void ThrowWin32Error(const std::string& what, const std::string& subject, DWORD error) {
  throw Error(what + " " + subject + ": " + SystemMessage(error));
}

}  // namespace zet::platform::win32
