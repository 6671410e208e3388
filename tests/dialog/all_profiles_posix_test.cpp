// The all-profiles button on the POSIX registry file: the host's profile keys as a regedit
// file written by hand, read back by a fresh platform.

#if !defined(_WIN32)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "dialog/dialog_test_support.h"
#include "dialog/f_main.h"
#include "fakes/scratch_folder.h"
#include "platform/posix/posix_platform.h"

namespace zet::dialog::test {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Drives SetLoaderInAllProfiles against a PosixPlatform whose registry is the file registry.reg in
// a scratch folder. A test writes that file, or leaves it out, and does the button's work on one
// platform inside an inner block. The block ends that platform's life first, so the checks that
// follow, on the raw text or through a second platform, see only what reached the disk.
class AllProfilesPosixTest : public ::testing::Test {
 protected:
  AllProfilesPosixTest() {
    folder_ = scratch_.path();
    fs::create_directories(folder_ / "ZETLoader");
    host_.state().version = "16.2s (LMS Tech)";
  }
  zet::testing::ScratchFolder scratch_;

  platform::posix::PosixPlatformOptions Options() const {
    return {(folder_ / "ZETLoader").string(), folder_.string()};
  }
  // The temporary stream closes at the end of the statement, so the text is complete before a
  // platform opens the file. Binary mode keeps the line ends as written.
  void WriteRegistry(const std::string& text) {
    std::ofstream(folder_ / "registry.reg", std::ios::binary) << text;
  }
  std::string RegistryText() const {
    std::ifstream in(folder_ / "registry.reg", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  zet::testing::TestHost host_;
};

TEST_F(AllProfilesPosixTest, FolderListsInTheRegistryFileGetTheRoot) {
  WriteRegistry(
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-201:407\\Profiles\\Vorgabe"
      "\\General]\r\n"
      "\"ACAD\"=\"C:\\\\Acad\\\\Support;C:\\\\Tools\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-201:407\\Profiles\\Müller"
      "\\General]\r\n"
      "\"acad\"=\"w:\\\\apps\\\\;C:\\\\Tools\"\r\n");
  {
    platform::posix::PosixPlatform platform(Options());
    SetLoaderInAllProfiles(platform, host_.state().version, "W:\\Apps");
  }
  // The file holds each backslash doubled, so this compares the escaped form; the reread below
  // compares the plain one.
  EXPECT_THAT(RegistryText(), HasSubstr("\"C:\\\\Acad\\\\Support;C:\\\\Tools;W:\\\\Apps;\""));

  platform::posix::PosixPlatform reread(Options());
  const std::string profiles = "Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-201:407\\Profiles";
  EXPECT_EQ(reread.RegistryRead(platform::RegistryRoot::CurrentUser,
                                profiles + "\\Vorgabe\\General", "ACAD"),
            "C:\\Acad\\Support;C:\\Tools;W:\\Apps;");
  EXPECT_EQ(reread.RegistryRead(platform::RegistryRoot::CurrentUser, profiles + "\\MÜLLER\\General",
                                "ACAD"),
            "w:\\apps\\;C:\\Tools");
}

TEST_F(AllProfilesPosixTest, NoRegistryFileMeansNothingToChange) {
  {
    platform::posix::PosixPlatform platform(Options());
    SetLoaderInAllProfiles(platform, host_.state().version, "W:\\Apps");
  }
  platform::posix::PosixPlatform reread(Options());
  // The press must not create the release key when there was no file.
  EXPECT_FALSE(reread
                   .RegistrySubKeys(platform::RegistryRoot::CurrentUser,
                                    "Software\\Autodesk\\AutoCAD\\R16.0")
                   .has_value());
}

}  // namespace
}  // namespace zet::dialog::test

#endif
