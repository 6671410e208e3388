#pragma once

// Failed COM calls as exceptions.

#include <stdexcept>
#include <string>

#include "win32/windows_api.h"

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

}  // namespace zet::com
