#pragma once

// Failed COM calls as exceptions, and the one place where an exception becomes an HRESULT at
// the boundary of our objects (with the IErrorInfo that carries its text).

#include <stdexcept>
#include <string>

#include "win32/windows_api.h"
// After windows.h, which it builds on.
#include <oleauto.h>

namespace zet::com {

// A failed COM or automation call: its HRESULT and, where there is one, the callee's text.
class Error : public std::runtime_error {
 public:
  Error(HRESULT hr, const std::string& message) : std::runtime_error(message), hr_(hr) {}
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

// The system's text for `hr`, or "Automation error 0x8000FFFF" when it has none.
std::string HresultText(HRESULT hr);
// Throws Error with `what` and the system's text when `hr` is a failure.
void Check(HRESULT hr, const char* what);

// What the exception being handled says at a COM boundary: its HRESULT (an Error's own,
// E_OUTOFMEMORY, E_FAIL for any other exception, E_UNEXPECTED for what is none) and its text.
// Call only inside a catch block.
struct Failure {
  HRESULT hr;
  std::wstring description;
};
Failure CurrentFailure() noexcept;

// The exception being handled as the HRESULT to return, its text left as the thread's
// IErrorInfo with `source` (a ProgID) and `iid`. Call only inside a catch block.
HRESULT ToHresult(REFIID iid, const wchar_t* source) noexcept;

// Runs `body` (returning an HRESULT) at an entry point: an exception it throws becomes the
// HRESULT and the thread's error info, so that none leaves the entry point. The thread's error
// info is cleared first, so that a caller never reads the text of an earlier failure.
template <class Body>
HRESULT Guarded(REFIID iid, const wchar_t* source, Body&& body) noexcept {
  ::SetErrorInfo(0, nullptr);
  try {
    return body();
  } catch (...) {
    return ToHresult(iid, source);
  }
}

}  // namespace zet::com
