#pragma once

// Text at the Win32 boundary: UTF-8 inside, UTF-16 at the W calls, the system's ANSI code page
// for texts that cross the file boundary. A text that cannot be converted is a zet::Error.

#include <cstddef>
#include <string>

namespace zet::win32 {

std::wstring Widen(const std::string& utf8);  // invalid UTF-8 becomes U+FFFD
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, std::size_t length);

// Through the system's ANSI code page (CP_ACP); characters it lacks become "?".
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace zet::win32
