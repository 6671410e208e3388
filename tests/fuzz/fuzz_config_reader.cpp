// The configuration reader on any file text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/app_config.h"
#include "fakes/fake_platform.h"
#include "fuzz_support.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zet::testing::FakePlatform platform;
  platform.AddFile("C:\\Apps\\App\\ZETLoad16.cfg",
                   std::string(reinterpret_cast<const char*>(data), size));
  const auto record = zet::catalogue::ReadAppConfig(platform, "C:\\Apps\\App", "ZETLoad16.cfg");
  // A record always names its application.
  if (record) zet::fuzz::Check(!zet::Trim(record->AppName).empty(), "record without a name");
  return 0;
}
