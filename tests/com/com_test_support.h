#pragma once

// What the COM server's tests share: a scratch copy of the sample installation with the built
// ZET_Loader.dll in its loader folder, programs run with their output, the simulated host of
// the sample, and registry snapshots. Windows only (run under Wine).

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/com_ptr.h"
#include "com/error.h"
#include "com/excep_info.h"
#include "com/variant.h"
#include "host/sim/sim_host.h"
#include "loader/com/ZETLoader.h"
#include "ports/platform.h"

namespace zet::testing {

// A path of the build machine (ZET_SOURCE_DIR, ZET_BINARY_DIR) as Windows programs under Wine
// see it: on drive Z:.
std::wstring HostPath(const std::string& posix_path);

struct ProgramRun {
  DWORD exit_code = 0xFFFFFFFF;
  std::string output;  // standard output and standard error, CR LF turned into LF
};

// Runs `command_line` and waits for it (at most two minutes).
ProgramRun RunProgram(const std::wstring& command_line);

// The system's regsvr32.exe.
std::wstring Regsvr32();

// Values below a registry key, recursively: "key\\sub|name" -> data (REG_SZ as UTF-8, other
// types as "<type N>"), in the process's own registry view or the one `view` names
// (KEY_WOW64_32KEY, KEY_WOW64_64KEY).
using RegistrySnapshot = std::map<std::string, std::string>;
RegistrySnapshot Snapshot(HKEY root, const std::wstring& key, REGSAM view = 0);
// The names of the keys directly below `key`.
std::vector<std::string> SubKeyNames(HKEY root, const std::wstring& key);

// The sample installation copied to a temporary folder, ZET_Loader.dll in its ZETLoader folder,
// and the sample host's state with "%INSTALL%" replaced by the root. Removed afterwards.
class ComScratch : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring root;       // ...\install
  std::wstring dll;        // ...\install\ZETLoader\ZET_Loader.dll
  std::wstring host_file;  // ...\host.json
  std::string host_json;   // its content

  std::string Utf8(const std::wstring& text) const { return com::Narrow(text); }
  // The sample host's state.
  host::sim::State SampleState() const;
  // The platform the tests' simulated host checks its files with.
  platform::Platform& files();

 private:
  std::wstring scratch_;
  std::unique_ptr<platform::Platform> files_;
};

// ComScratch with its ZET_Loader.dll registered (regsvr32 /s) for the test and unregistered
// afterwards.
class RegisteredComScratch : public ComScratch {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// InitLoader as a host's start-up code calls it early-bound: ZETLoader.Application created by
// its class id (the registered DLL), the simulated host's document passed, the dialog not shown.
struct EarlyBoundStartUp {
  HRESULT hr = E_FAIL;  // of the creation, or of the InitLoader call once created
  short result = -1;
  std::string message;
  com::ComPtr<IApplication> loader;
};
EarlyBoundStartUp InitLoaderEarlyBound(host::sim::Host& host);

// COM initialised for the running test (single-threaded apartment).
class Apartment {
 public:
  Apartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Apartment() { ::CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

}  // namespace zet::testing
