#pragma once

// The module (EXE or DLL) a piece of code was linked into, and its file.

#include <string>

#include "win32/windows_api.h"

namespace zet::win32 {

// The module that holds this library's code, which is the module of every caller: the library
// is linked statically into each program and DLL. Throws zet::Error.
HMODULE ThisModule();

// The full path of a loaded module's file, however long. Throws zet::Error.
std::wstring ModulePath(HMODULE module);

}  // namespace zet::win32
