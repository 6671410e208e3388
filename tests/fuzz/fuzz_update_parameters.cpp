// The update parameter file: its first item, split into the updater's arguments.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fakes/fake_platform.h"
#include "fuzz_support.h"
#include "support/command_line.h"
#include "update/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zet::testing::FakePlatform platform;
  platform.module.folder = "C:\\Z\\ZETLoader";
  platform.AddFile("C:\\Z\\ZET_Update\\ZET_Update.exe");
  platform.AddFile("C:\\Z\\ZETLoader\\P_ZETUpdateParam.txt",
                   std::string(reinterpret_cast<const char*>(data), size));
  const auto started = zet::update::StartUpdate(platform, "P");
  zet::fuzz::Check(started == !platform.started.empty(), "start reported wrongly");
  if (started) {
    const auto& start = platform.started.front();
    auto words = zet::SplitCommandLine(start.command_line);
    zet::fuzz::Check(!words.empty() && words.front() == start.program, "program changed");
    words.erase(words.begin());
    zet::fuzz::Check(words == start.arguments, "the command line does not carry the arguments");
  }
  return 0;
}
