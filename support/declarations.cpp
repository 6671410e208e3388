/*
 * Holds one string shared by the whole process; the configuration file name is rebuilt from it on
 * each call.
 */
#include "support/declarations.h"

#include <utility>

namespace zet {
namespace {
std::string host_major_version;
}

const std::string& HostMajorVersion() { return host_major_version; }

void SetHostMajorVersion(std::string version) { host_major_version = std::move(version); }

std::string GetConfigFileName() { return "ZETLoad" + host_major_version + ".cfg"; }

}  // namespace zet
