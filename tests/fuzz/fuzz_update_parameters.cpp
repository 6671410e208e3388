// The update parameter file: its first item, passed on to the updater as it stands.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fakes/fake_platform.h"
#include "fuzz_support.h"
#include "support/text.h"
#include "update/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zet::testing::FakePlatform platform;
  platform.module.folder = "C:\\Z\\ZETLoader";
  platform.AddFile("C:\\Z\\ZET_Update\\ZET_Update.exe");
  platform.AddFile("C:\\Z\\ZETLoader\\P_ZETUpdateParam.txt",
                   std::string(reinterpret_cast<const char*>(data), size));
  const auto started = zet::update::StartUpdate(platform, "P");
  // Holds for both results, and guarantees that front() below has an element when the start is
  // reported.
  zet::fuzz::Check(started == !platform.started.empty(), "start reported wrongly");
  if (started) {
    const auto& start = platform.started.front();
    // The expected text comes from the same reader, so the check covers the placeholder and the
    // joining, not the parsing. If "/d %ZETAAB%x" is read, "/d C:\Z\x" is expected.
    const auto parameters = zet::ReplaceAll(
        zet::update::ReadParameterText(platform, "C:\\Z\\ZETLoader\\P_ZETUpdateParam.txt"),
        "%ZETAAB%", "C:\\Z\\");
    zet::fuzz::Check(start.program == "C:\\Z\\ZET_Update\\ZET_Update.exe", "program changed");
    // The space after the program is required even when the parameter text is empty.
    zet::fuzz::Check(start.command_line == "C:\\Z\\ZET_Update\\ZET_Update.exe " + parameters,
                     "the parameter text does not follow the program as the file holds it");
  }
  return 0;
}
