#pragma once

// The system's text for an error code, and failed Win32 calls as zet::Error with that text.

#include <string>

#include "win32/windows_api.h"

namespace zet::win32 {

// The system's message for a Win32 error code or an HRESULT as FormatMessage gives it, without
// trailing line breaks and blanks; empty when the system has none.
std::wstring SystemText(DWORD code);

// The system's message for a Win32 error code without its closing full stop, followed by the
// code: "Access is denied (5)"; "system error <code>" when the system has none.
std::string SystemMessage(DWORD error);

// Throws zet::Error "<what> <subject>: <system message>".
[[noreturn]] void ThrowWin32Error(const std::string& what, const std::string& subject, DWORD error);
[[noreturn]] inline void ThrowLastError(const std::string& what, const std::string& subject) {
  ThrowWin32Error(what, subject, GetLastError());
}

}  // namespace zet::win32
