// The Win32 adapter's file side, on a scratch folder (under Wine in the cross builds).

#include <windows.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/win32/win32_platform.h"
#include "support/error.h"
#include "win32_scratch.h"

namespace zet::platform::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Win32FilesTest : public ScratchFolder {
 protected:
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    for (const auto& entry : platform_.ListDirectory(Path(pattern))) {
      names.push_back(entry.name + (entry.is_folder ? "\\" : ""));
    }
    return names;
  }
  // The names stored in a folder, including temporary and hidden ones.
  std::vector<std::string> Stored(const std::string& relative) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((Wide(relative) + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

  Win32Platform platform_;
};

TEST_F(Win32FilesTest, ListingsMatchThePatternLeaveOutHiddenAndSystemAndSortWithoutCase) {
  Put("b.cfg", "");
  Put("A.cfg", "");
  Put("c.CFG", "");
  Put("hidden.cfg", "", FILE_ATTRIBUTE_HIDDEN);
  Put("system.cfg", "", FILE_ATTRIBUTE_SYSTEM);
  Put("readonly.cfg", "", FILE_ATTRIBUTE_READONLY);
  Put("notes.txt", "");
  MakeFolder("Zebra");
  MakeFolder("apps");

  EXPECT_THAT(Names("*.cfg"), ElementsAre("A.cfg", "b.cfg", "c.CFG", "readonly.cfg"));
  EXPECT_THAT(Names("?.cfg"), ElementsAre("A.cfg", "b.cfg", "c.CFG"));
  EXPECT_THAT(Names("*"), ElementsAre("A.cfg", "apps\\", "b.cfg", "c.CFG", "notes.txt",
                                      "readonly.cfg", "Zebra\\"));
  EXPECT_THAT(Names("*.lsp"), IsEmpty());
  EXPECT_THAT(Names("missing\\*"), IsEmpty());
}

TEST_F(Win32FilesTest, NamesOutsideTheAnsiCodePageKeepTheirCharacters) {
  // Windows-1252 holds Ä, ß and €, not the CJK letter.
  const std::vector<std::string> names = {"Ä.cfg", "ß.cfg", "€.cfg", "中.cfg"};
  MakeFolder("Flächen");
  for (const auto& name : names) platform_.WriteFile(Path("Flächen\\" + name), name);

  EXPECT_EQ(platform_.GetPathKind(Path("Flächen")), PathKind::Folder);
  EXPECT_THAT(Names("Flächen\\*.cfg"), ElementsAre("Ä.cfg", "ß.cfg", "€.cfg", "中.cfg"));
  for (const auto& name : names) {
    EXPECT_EQ(platform_.GetPathKind(Path("Flächen\\" + name)), PathKind::File) << name;
    EXPECT_EQ(platform_.ReadFile(Path("Flächen\\" + name), 100), name);
  }
  // Letter case does not matter to the file system, as the loader assumes.
  EXPECT_EQ(platform_.ReadFile(Path("FLÄCHEN\\ä.CFG"), 100), "Ä.cfg");
}

TEST_F(Win32FilesTest, PathsLongerThanTheClassicLimitWork) {
  std::string relative;
  for (int level = 0; level < 6; ++level) {
    relative += (relative.empty() ? "" : "\\") + std::string(50, static_cast<char>('a' + level));
    MakeFolder(relative);
  }
  const auto file = relative + "\\ZETLoad16.cfg";
  ASSERT_GT(Path(file).size(), 300u);

  platform_.WriteFile(Path(file), "APPNAME=Lang");
  platform_.WriteFile(Path(file), "APPNAME=Länger");
  EXPECT_EQ(platform_.GetPathKind(Path(file)), PathKind::File);
  EXPECT_EQ(platform_.GetPathKind(Path(relative)), PathKind::Folder);
  EXPECT_EQ(platform_.ReadFile(Path(file), 100), "APPNAME=Länger");
  EXPECT_THAT(Names(relative + "\\*.cfg"), ElementsAre("ZETLoad16.cfg"));
  EXPECT_GE(platform_.ModificationTime(Path(file)).year, 2020);
}

TEST_F(Win32FilesTest, AReplaceThatALockedTargetRefusesKeepsTheOldContent) {
  Put("state.reg", "old");
  {
    // A reader that shares neither writing nor deleting, as many programs open files.
    const HANDLE reader = CreateFileW(Wide("state.reg").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(platform_.WriteFile(Path("state.reg"), "new"), Error);
    CloseHandle(reader);
  }
  EXPECT_EQ(platform_.ReadFile(Path("state.reg"), 100), "old");
  EXPECT_THAT(Stored(""), ElementsAre("state.reg"));  // no temporary file left behind

  platform_.WriteFile(Path("state.reg"), "new");
  EXPECT_EQ(platform_.ReadFile(Path("state.reg"), 100), "new");
  EXPECT_THAT(Stored(""), ElementsAre("state.reg"));
}

TEST_F(Win32FilesTest, AReplaceKeepsTheFilesAttributesAndANewFileIsCreated) {
  Put("kept.cfg", "old", FILE_ATTRIBUTE_HIDDEN);
  platform_.WriteFile(Path("kept.cfg"), "new");
  EXPECT_TRUE(GetFileAttributesW(Wide("kept.cfg").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(platform_.ReadFile(Path("kept.cfg"), 100), "new");

  platform_.WriteFile(Path("new.cfg"), std::string("a\0b", 3));
  EXPECT_EQ(platform_.ReadFile(Path("new.cfg"), 100), std::string("a\0b", 3));
  EXPECT_THROW(platform_.WriteFile(Path("missing\\new.cfg"), "x"), Error);
}

TEST_F(Win32FilesTest, OnlyRegularFilesWithinTheLimitAreRead) {
  Put("ten.txt", "0123456789");
  MakeFolder("folder");
  EXPECT_EQ(platform_.ReadFile(Path("ten.txt"), 10), "0123456789");
  EXPECT_THROW(platform_.ReadFile(Path("ten.txt"), 9), Error);
  EXPECT_THROW(platform_.ReadFile(Path("folder"), 100), Error);
  EXPECT_THROW(platform_.ReadFile(Path("missing.txt"), 100), Error);
  EXPECT_THROW(platform_.ReadFile("NUL", 100), Error);
}

TEST_F(Win32FilesTest, PathKindsTellFilesFromFoldersAndNeverThrow) {
  Put("file.txt", "");
  MakeFolder("folder");
  EXPECT_EQ(platform_.GetPathKind(Path("file.txt")), PathKind::File);
  EXPECT_EQ(platform_.GetPathKind(Path("folder")), PathKind::Folder);
  EXPECT_EQ(platform_.GetPathKind(Path("missing")), PathKind::Missing);
  EXPECT_EQ(platform_.GetPathKind(""), PathKind::Missing);
  EXPECT_EQ(platform_.GetPathKind(Path("file.txt\\below")), PathKind::Missing);
}

TEST_F(Win32FilesTest, TheModificationTimeIsTheLocalTimeWithSeconds) {
  Put("stamp.dvb", "");
  // 23:59:59 local time on a summer and a winter day, so that either offset of a zone with
  // daylight saving time is met.
  for (const WORD month : {WORD{7}, WORD{1}}) {
    SYSTEMTIME local{};
    local.wYear = 2024;
    local.wMonth = month;
    local.wDay = 15;
    local.wHour = 23;
    local.wMinute = 59;
    local.wSecond = 59;
    SYSTEMTIME utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME written{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &written));
    const HANDLE file = CreateFileW(Wide("stamp.dvb").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);

    const auto time = platform_.ModificationTime(Path("stamp.dvb"));
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, month);
    EXPECT_EQ(time.day, 15);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
    EXPECT_EQ(time.second, 59);
  }
  EXPECT_THROW(platform_.ModificationTime(Path("missing.dvb")), Error);
}

TEST(Win32TextTest, FileTextsUseTheAnsiCodePage) {
  Win32Platform platform;
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not Windows-1252";
  EXPECT_EQ(platform.Utf8ToAnsi("Flächen ß €"),
            "Fl\xE4"
            "chen \xDF \x80");
  EXPECT_EQ(platform.AnsiToUtf8("Fl\xE4"
                                "chen \xDF \x80"),
            "Flächen ß €");
  EXPECT_EQ(platform.Utf8ToAnsi("中"), "?");  // not in the code page
  EXPECT_EQ(platform.Utf8ToAnsi(""), "");
}

}  // namespace
}  // namespace zet::platform::win32
