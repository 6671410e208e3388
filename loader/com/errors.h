#pragma once

// The one place where a failure inside the server becomes an HRESULT for its caller. Every
// entry point of the DLL runs its body through Guarded, so no exception leaves the DLL.

#include "win32/windows_api.h"

namespace zet::com::server {

// Converts the exception being handled (call only inside a catch block) into an HRESULT and
// leaves its text as the thread's IErrorInfo, with `source` (a ProgID) and `iid`.
HRESULT ReportCurrentException(REFIID iid, const wchar_t* source) noexcept;

// Runs `body` (returning an HRESULT); an exception it throws becomes the HRESULT.
template <class Body>
HRESULT Guarded(REFIID iid, const wchar_t* source, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return ReportCurrentException(iid, source);
  }
}

// A refusal of the server's own, with its text, for Guarded to report.
[[noreturn]] void Refuse(HRESULT hr, const char* message);

}  // namespace zet::com::server
