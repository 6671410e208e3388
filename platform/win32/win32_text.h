#pragma once

// Texts and paths at the Win32 boundary: UTF-8 inside, UTF-16 at the W calls, the ANSI code
// page for texts that cross the file boundary; failed calls as zet::Error.

#include <windows.h>

#include <string>

namespace zet::platform::win32 {

std::wstring Widen(const std::string& utf8);  // invalid UTF-8 becomes U+FFFD
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, std::size_t length);

// Through the system's ANSI code page (CP_ACP); characters it lacks become "?".
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// The path as the W file functions take it: made absolute and normalised, and in the "\\?\"
// form when it is too long for the classic limit, so that long paths work whatever the
// system's long-path setting. A path already in that form is kept.
std::wstring ExtendedPath(const std::string& path);

// The system's message for an error code, without the trailing line break.
std::string SystemMessage(DWORD error);

// Throws zet::Error "<what> <subject>: <system message>".
[[noreturn]] void ThrowWin32Error(const std::string& what, const std::string& subject, DWORD error);
[[noreturn]] inline void ThrowLastError(const std::string& what, const std::string& subject) {
  ThrowWin32Error(what, subject, GetLastError());
}

}  // namespace zet::platform::win32
