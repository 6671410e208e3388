#pragma once

// Module-level state of the loader (M01_Declarations). Written and read on the host's thread only.

#include <string>

namespace zet {

// The host's major version: the text of its Version before the first ".". Empty until the
// first start-up has read it.
const std::string& HostMajorVersion();
void SetHostMajorVersion(std::string version);

// "ZETLoad" + HostMajorVersion + ".cfg".
std::string GetConfigFileName();

}  // namespace zet
