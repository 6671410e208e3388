// Start-ups through the registered DLL of an installation whose application lists a DLL to
// register: at every start-up the DLL's own platform runs the system's regsvr32 and waits for
// its end. (The 32-bit build once took a finished registration for a running one at random, so
// that the start-up stopped at the application with the message box.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "com_test_support.h"
#include "loader/com/ZETLoader.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

int LinesIn(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

class DllRegisterThroughCom : public RegisteredComScratch {};

TEST_F(DllRegisterThroughCom, FiftyStartUpsInARowRegisterTheApplicationsDllAndLoadIt) {
  Apartment apartment;
  // Flächen is always loaded (no check box), whatever an earlier test stored.
  const std::wstring folder = root + L"\\Flächen";
  const std::wstring tools = folder + L"\\tools.dll";
  ASSERT_TRUE(::CopyFileW(HostPath(ZET_BINARY_DIR "/bin/zet_test_registrable.dll").c_str(),
                          tools.c_str(), FALSE));
  std::ofstream(fs::path(folder + L"\\ZETLoad16.cfg"), std::ios::binary | std::ios::app)
      << "\r\nDLLREGISTER = tools.dll\r\n";
  const fs::path record(tools + L".zetreg");
  const fs::path calls(tools + L".calls");
  // The DLL's trace tells what the registration tool gave back, should a start-up go wrong.
  const fs::path trace(root + L"\\trace.txt");
  // The C runtime's copy of the environment, which the DLL shares, is the one it reads.
  _wputenv_s(L"ZETLOADER_TRACE", trace.wstring().c_str());
  const auto last_trace_lines = [&] {
    std::ifstream in(trace, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    for (auto i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) {
      tail += lines[i] + "\n";
    }
    return tail;
  };

  for (int start_up = 1; start_up <= 50; ++start_up) {
    std::error_code ignored;
    fs::remove(record, ignored);  // no record for this machine: the DLL is registered again
    host::sim::Host host(SampleState(), files());
    const auto run = InitLoaderEarlyBound(host);
    ASSERT_EQ(run.hr, S_OK) << "start-up " << start_up;
    ASSERT_EQ(run.result, 0) << "start-up " << start_up << ": " << run.message;

    ASSERT_EQ(LinesIn(calls), start_up)
        << "start-up " << start_up << ": regsvr32 calls; the trace ends:\n"
        << last_trace_lines();
    ASSERT_TRUE(fs::exists(record)) << "start-up " << start_up << ": no registration record";
    // The sequence went on past the registration: the application's project was loaded.
    bool loaded = false;
    for (const auto& call : host.transcript()) {
      loaded = loaded || (call.member == "LoadDVB" &&
                          call.args.dump().find("Flaechen.dvb") != std::string::npos);
    }
    ASSERT_TRUE(loaded) << "start-up " << start_up << ": Flaechen.dvb not loaded";
  }
  _wputenv_s(L"ZETLOADER_TRACE", L"");
}

}  // namespace
}  // namespace zet::testing
