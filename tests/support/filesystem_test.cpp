/*
 * Checks the small file and machine helpers against a fake platform: telling files from folders,
 * turning a modification time into a sortable stamp, and normalizing the computer name.
 */
#include "support/filesystem.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace zet {
namespace {

TEST(ExistenceTests, TellFilesAndFoldersApart) {
  testing::FakePlatform platform;
  platform.AddFile("C:\\Apps\\a.txt");
  EXPECT_TRUE(FileExists(platform, "C:\\Apps\\a.txt"));
  EXPECT_FALSE(FolderExists(platform, "C:\\Apps\\a.txt"));
  // Adding the file also created its parent folder in the fake.
  EXPECT_TRUE(FolderExists(platform, "C:\\Apps"));
  EXPECT_FALSE(FileExists(platform, "C:\\Apps"));
  EXPECT_FALSE(FileExists(platform, ""));
  EXPECT_FALSE(FolderExists(platform, ""));
  EXPECT_FALSE(FileExists(platform, "C:\\Apps\\missing.txt"));
}

TEST(GetFileDateStamp, DropsTheSecondsAndPadsEveryPart) {
  testing::FakePlatform platform;
  platform.AddFile("C:\\a.dll", "", {2024, 12, 31, 23, 59, 59});
  platform.AddFile("C:\\b.dll", "", {2025, 1, 2, 3, 4, 5});
  // Year, month, day, hour and minute in fixed widths make 12 digits; the seconds are cut, not
  // rounded, so 23:59:59 stays 2359.
  EXPECT_EQ(GetFileDateStamp(platform, "C:\\a.dll"), "202412312359");
  EXPECT_EQ(GetFileDateStamp(platform, "C:\\b.dll"), "202501020304");
  // A missing file gives an empty stamp instead of an error, and so does a folder.
  EXPECT_EQ(GetFileDateStamp(platform, "C:\\missing.dll"), "");
  EXPECT_EQ(GetFileDateStamp(platform, "C:\\"), "");
}

TEST(GetMachineName, UpperCasesAndTrims) {
  testing::FakePlatform platform;
  platform.computer_name = " ws-7 ";
  EXPECT_EQ(GetMachineName(platform), "WS-7");
  // Nothing is left after trimming, so the placeholder is returned.
  platform.computer_name = "  ";
  EXPECT_EQ(GetMachineName(platform), "<unknown>");
}

}  // namespace
}  // namespace zet
