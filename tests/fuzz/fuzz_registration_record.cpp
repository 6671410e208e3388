// The registration record, read and written back: whatever the file held, this machine's stamp
// reads back as written, and the other machines' first lines stay.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fakes/fake_platform.h"
#include "fuzz_support.h"
#include "loading/registration_record.h"
#include "support/filesystem.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = zet::fuzz::Parts(data, size);
  zet::testing::FakePlatform platform;
  if (parts.size() > 1 && !parts[1].empty()) platform.computer_name = parts[1];
  const std::string dll = "C:\\Apps\\Tools\\tools.dll";
  const std::string record = dll + ".zetreg";
  platform.AddFile(dll, "MZ", {2024, 5, 6, 14, 5, 59});
  platform.AddFile(record, parts[0]);

  zet::loading::ReadRegStamp(platform, dll);
  zet::loading::WriteRegStamp(platform, dll);
  const auto machine = zet::UpperCase(zet::GetMachineName(platform));
  // No computer name holds ":", which ends the name in a record line, nor a line break.
  if (machine.find_first_of(":\r\n") != std::string::npos) return 0;
  zet::fuzz::Check(zet::loading::ReadRegStamp(platform, dll) == "202405061405",
                   "the stamp just written does not read back");
  // A second write changes nothing more.
  const auto written = platform.FileContent(record);
  zet::loading::WriteRegStamp(platform, dll);
  zet::fuzz::Check(platform.FileContent(record) == written, "the record changes at every write");
  return 0;
}
