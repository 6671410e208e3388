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

// The loader's folder for a module at `module_path`: the folder that holds it, or for a module
// in the folder "x64" the folder above it. The 64-bit loader lives in ZETLoader\x64 beside the
// 32-bit one in ZETLoader, so that both find the same root, configuration, update profiles and
// updater. "C:\ZET\ZETLoader\x64\ZET_Loader.dll" gives "C:\ZET\ZETLoader".
std::wstring LoaderFolderOf(const std::wstring& module_path);

}  // namespace zet::win32
