// The control-state store and the registry routines on the POSIX adapter's registry file.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/scratch_folder.h"
#include "platform/posix/posix_platform.h"
#include "support/control_state.h"
#include "support/registry.h"

namespace zet {
namespace {

// Each test has its own state folder, so the registry file starts out absent and is not shared
// between tests.
class PosixStore : public ::testing::Test {
 protected:
  void SetUp() override { state_folder_ = scratch_.path(); }
  zet::testing::ScratchFolder scratch_;

  // Every call builds a new platform on the same state folder. Two calls in one test therefore act
  // like two program runs that share nothing but the registry file.
  platform::posix::PosixPlatform Platform() {
    return platform::posix::PosixPlatform(platform::posix::PosixPlatformOptions{
        std::string(ZET_SOURCE_DIR) + "/examples/install/ZETLoader", state_folder_.string()});
  }

  std::string RegistryFileText() {
    std::ifstream file(state_folder_ / "registry.reg", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path state_folder_;
};

TEST_F(PosixStore, ChoicesSurviveTheRunInTheProgramSettingsBranch) {
  {
    // The first platform is destroyed at the end of this block, before the file is read. Restoring
    // with nothing stored returns the default and also stores it, which the second run relies on.
    auto platform = Platform();
    EXPECT_EQ(RestoreControlState(platform, "CHK_ReloadMenues_Auto", std::int16_t{1}),
              ControlValue(std::int16_t{1}));
    EXPECT_TRUE(SaveControlState(platform, "Profile(Vorgabe)_App(FLÄCHEN)", std::string("0")));
  }

  const auto text = RegistryFileText();
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\ZETLOADER\\1]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Profile(Vorgabe)_App(FLÄCHEN)\"=\"0\""), std::string::npos) << text;

  auto next_run = Platform();
  // The key is found despite its different letter case, including ä for Ä, and "0" differs from
  // the default, so it must come from the file.
  EXPECT_EQ(RestoreControlState(next_run, "profile(vorgabe)_app(flächen)", std::string("1")),
            ControlValue(std::string("0")));
  // The first run stored "1", which equals the default, so the text found is returned instead of
  // the integer.
  EXPECT_EQ(RestoreControlState(next_run, "CHK_ReloadMenues_Auto", std::int16_t{1}),
            ControlValue(std::string("1")));
}

TEST_F(PosixStore, RegistryRoutinesRoundTrip) {
  auto platform = Platform();
  // The last part of the path, ACAD, is the value name and the parts before it form the key. The
  // leading backslash is optional: the enumeration below leaves it out and finds the same branch.
  const std::string path =
      "\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles\\Vorgabe\\General\\ACAD";

  // Quotes and backslashes have a meaning of their own in a registry file, so this value comes
  // back intact only if they are escaped and restored.
  EXPECT_TRUE(RegWriteString(platform, path, "C:\\Programme\\AutoCAD 2006\\Support;\"Maß\""));

  EXPECT_EQ(RegReadString(platform, path, "default"),
            "C:\\Programme\\AutoCAD 2006\\Support;\"Maß\"");
  EXPECT_EQ(RegEnumSubKeys(platform, "Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles"),
            std::vector<std::string>{"Vorgabe"});
}

}  // namespace
}  // namespace zet

#endif  // _WIN32
