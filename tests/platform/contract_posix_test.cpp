// The platform contract on the POSIX adapter, in a scratch folder with a state folder of its own.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "fakes/scratch_folder.h"
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"
#include "platform_contract.h"

namespace zet::platform::contract {
namespace {

class PosixEnvironment {
 public:
  static constexpr bool kAnsiIsUtf8 = false;

  // The platform gets the folder of the test program and a state folder inside the scratch folder,
  // so what it stores goes away with the test.
  PosixEnvironment()
      : platform_({posix::ExecutableFolder(), (scratch_.path() / "state").string()}) {}

  Platform& platform() { return platform_; }
  std::string Path(const std::string& relative) const {
    return posix::ToWindowsPath(Native(relative));
  }
  void PutFile(const std::string& relative, const std::string& bytes,
               LocalTime modified = {2024, 1, 2, 3, 4, 5}) {
    const auto native = Native(relative);
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    // The stream is a temporary, closed at the end of this statement. Were it still open, a later
    // flush would replace the time set below.
    std::ofstream(native, std::ios::binary) << bytes;
    // std::tm counts years from 1900 and months from 0, so January 2024 is 124 and 0. With
    // tm_isdst at -1, mktime works out itself whether summer time applies on that date.
    std::tm local{};
    local.tm_year = modified.year - 1900;
    local.tm_mon = modified.month - 1;
    local.tm_mday = modified.day;
    local.tm_hour = modified.hour;
    local.tm_min = modified.minute;
    local.tm_sec = modified.second;
    local.tm_isdst = -1;
    // The first entry is the access time, the second the modification time.
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, 0), 0) << native;
  }
  void PutFolder(const std::string& relative) {
    std::filesystem::create_directories(Native(relative));
  }
  // A name that begins with a full stop is what POSIX hides.
  std::string PutHiddenFile(const std::string& folder, const std::string& name) {
    PutFile(folder + "\\." + name, "");
    return "." + name;
  }
  std::string RegistryKey() const { return "Software\\ZET_Loader tests"; }
  std::string Child() const {
    return posix::ToWindowsPath(posix::ExecutableFolder() + "/zet_test_child");
  }

 private:
  std::string Native(const std::string& relative) const {
    return (scratch_.path() / posix::ToNativePath(relative)).string();
  }

  // Has to stay above platform_: members are initialised in this order, and platform_ is built
  // from the scratch folder's path.
  zet::testing::ScratchFolder scratch_;
  posix::PosixPlatform platform_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, PlatformContract, PosixEnvironment);

}  // namespace
}  // namespace zet::platform::contract
