#pragma once

// The registration record beside each registered DLL: DLL path + ".zetreg", one line per
// machine, "MACHINE:yyyymmddhhnn" (M01_DllRegister).

#include <string>

namespace zet::platform {
class Platform;
}

namespace zet::loading {

// The record of a DLL: its path + ".zetreg".
std::string RegistrationRecordPath(const std::string& dll_path);
// This machine's recorded stamp, or "".
std::string ReadRegStamp(platform::Platform& platform, const std::string& dll_path);
// Rewrites the record with this machine's current stamp, keeping every other machine's line.
void WriteRegStamp(platform::Platform& platform, const std::string& dll_path);

}  // namespace zet::loading
