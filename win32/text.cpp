/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page. ToWide and FromWide work for a given
 * code page; the public functions choose it, and the two ANSI ones go through UTF-16.
 */
#include "win32/text.h"

#include <climits>

#include "support/error.h"
#include "win32/system_error.h"
#include "win32/windows_api.h"

namespace zet::win32 {
namespace {

std::wstring ToWide(UINT code_page, const std::string& text) {
  // MultiByteToWideChar fails for a length of zero, so without this return an empty text would be
  // thrown as an error.
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Text too long to convert");
  const int length = static_cast<int>(text.size());
  // The first call has no output buffer and only measures. The explicit length means that no
  // terminator is counted and embedded nulls are kept.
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
  // The result is in bytes and can exceed the input's length: one UTF-16 unit U+00E4 becomes two
  // bytes in UTF-8.
  const int narrow_length =
      WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (narrow_length <= 0) ThrowLastError("Cannot convert", "a UTF-16 text");
  std::string narrow(static_cast<std::size_t>(narrow_length), '\0');
  WideCharToMultiByte(code_page, 0, wide, length, narrow.data(), narrow_length, nullptr, nullptr);
  return narrow;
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

}  // namespace zet::win32
