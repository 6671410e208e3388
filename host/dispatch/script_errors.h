#pragma once

// The texts of the script engines' own error numbers (FACILITY_CONTROL, 0x800A....): a host
// member written in script that raises an error may hand back only the number, without
// EXCEPINFO, as Wine's VBScript does.

#include <string>

#include "win32/windows_api.h"

namespace zet::host::dispatch {

// "Invalid procedure call or argument (0x800A0005)" for 0x800A0005: the engine's standard text
// with the number; empty for a result that is no script error number or one without a known
// text.
std::string ScriptErrorText(HRESULT hr);

}  // namespace zet::host::dispatch
