// The Win32 adapter's file side, on a scratch folder (under Wine in the cross builds).

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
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

// Tests prepare the scratch folder with the inherited helpers, act through platform_ and compare
// what it reports. Stored asks Windows directly, so it also shows what ListDirectory leaves out.
class Win32FilesTest : public ScratchFolder {
 protected:
  // A folder gets a trailing backslash and the order of ListDirectory is kept, so one expected
  // list checks names, kinds and sorting together.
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
    // A folder that cannot be searched looks like an empty one here, so a caller should expect at
    // least one name.
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first entry, so the body must run before
    // FindNextFileW is asked for another.
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &found));
    // Search handles are closed with FindClose, not with CloseHandle.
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
  // The read-only attribute, unlike the hidden and system ones, must not take a file off the list.
  Put("readonly.cfg", "", FILE_ATTRIBUTE_READONLY);
  Put("notes.txt", "");
  MakeFolder("Zebra");
  MakeFolder("apps");

  EXPECT_THAT(Names("*.cfg"), ElementsAre("A.cfg", "b.cfg", "c.CFG", "readonly.cfg"));
  EXPECT_THAT(Names("?.cfg"), ElementsAre("A.cfg", "b.cfg", "c.CFG"));
  // Folders stand among the files instead of in a group. Sorted by bytes, "Zebra" would come
  // before "apps", as capitals precede small letters.
  EXPECT_THAT(Names("*"), ElementsAre("A.cfg", "apps\\", "b.cfg", "c.CFG", "notes.txt",
                                      "readonly.cfg", "Zebra\\"));
  EXPECT_THAT(Names("*.lsp"), IsEmpty());
  // A folder that does not exist gives an empty list, not an Error.
  EXPECT_THAT(Names("missing\\*"), IsEmpty());
}

TEST_F(Win32FilesTest, NamesOutsideTheAnsiCodePageKeepTheirCharacters) {
  // Windows-1252 holds Ä, ß and €, not the CJK letter.
  const std::vector<std::string> names = {"Ä.cfg", "ß.cfg", "€.cfg", "中.cfg"};
  MakeFolder("Flächen");
  // Each file holds its own name, so the reads below prove that a name opened the very file it was
  // written to.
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
  // Six names of 50 letters and five separators make 305 characters, past the classic limit of 260
  // even without the scratch folder's path. The path grows by one level per round, so each parent
  // exists before its child is made.
  for (int level = 0; level < 6; ++level) {
    relative += (relative.empty() ? "" : "\\") + std::string(50, static_cast<char>('a' + level));
    MakeFolder(relative);
  }
  const auto file = relative + "\\ZETLoad16.cfg";
  // Without this length the checks below could pass and say nothing about long paths.
  ASSERT_GT(Path(file).size(), 300u);

  platform_.WriteFile(Path(file), "APPNAME=Lang");
  // The first write creates the file and this one replaces it, so both ways are tried with a long
  // path.
  platform_.WriteFile(Path(file), "APPNAME=Länger");
  EXPECT_EQ(platform_.GetPathKind(Path(file)), PathKind::File);
  EXPECT_EQ(platform_.GetPathKind(Path(relative)), PathKind::Folder);
  EXPECT_EQ(platform_.ReadFile(Path(file), 100), "APPNAME=Länger");
  EXPECT_THAT(Names(relative + "\\*.cfg"), ElementsAre("ZETLoad16.cfg"));
  // The file was written a moment ago, so a plausible year is enough here; exact times have a test
  // of their own.
  EXPECT_GE(platform_.ModificationTime(Path(file)).year, 2020);
}

TEST_F(Win32FilesTest, AReplaceThatALockedTargetRefusesKeepsTheOldContent) {
  Put("state.reg", "old");
  {
    // A reader that shares neither writing nor deleting, as many programs open files.
    const HANDLE reader = CreateFileW(Wide("state.reg").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The write must come while the reader's handle is open, since the sharing mode binds other
    // openers just that long.
    EXPECT_THROW(platform_.WriteFile(Path("state.reg"), "new"), Error);
    CloseHandle(reader);
  }
  EXPECT_EQ(platform_.ReadFile(Path("state.reg"), 100), "old");
  // Stored is used because Names would not show a leftover with the hidden attribute.
  EXPECT_THAT(Stored(""), ElementsAre("state.reg"));  // no temporary file left behind

  // With the reader closed, the same write succeeds, so the earlier failure came from the lock.
  platform_.WriteFile(Path("state.reg"), "new");
  EXPECT_EQ(platform_.ReadFile(Path("state.reg"), 100), "new");
  EXPECT_THAT(Stored(""), ElementsAre("state.reg"));
}

TEST_F(Win32FilesTest, AReplaceKeepsTheFilesAttributesAndANewFileIsCreated) {
  // A replacement that is a newly made file starts with attributes of its own, so the hidden one
  // has to be carried over.
  Put("kept.cfg", "old", FILE_ATTRIBUTE_HIDDEN);
  platform_.WriteFile(Path("kept.cfg"), "new");
  EXPECT_TRUE(GetFileAttributesW(Wide("kept.cfg").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(platform_.ReadFile(Path("kept.cfg"), 100), "new");

  // The length is passed because the string would otherwise end at the zero byte; content has to
  // go through as bytes, not as zero-terminated text.
  platform_.WriteFile(Path("new.cfg"), std::string("a\0b", 3));
  EXPECT_EQ(platform_.ReadFile(Path("new.cfg"), 100), std::string("a\0b", 3));
  // Writing creates a file but not the folder above it.
  EXPECT_THROW(platform_.WriteFile(Path("missing\\new.cfg"), "x"), Error);
}

TEST_F(Win32FilesTest, OnlyRegularFilesWithinTheLimitAreRead) {
  Put("ten.txt", "0123456789");
  MakeFolder("folder");
  EXPECT_EQ(platform_.ReadFile(Path("ten.txt"), 10), "0123456789");
  // The limit is inclusive: ten bytes pass with a limit of 10, and with 9 the read throws instead
  // of returning a shortened text.
  EXPECT_THROW(platform_.ReadFile(Path("ten.txt"), 9), Error);
  EXPECT_THROW(platform_.ReadFile(Path("folder"), 100), Error);
  EXPECT_THROW(platform_.ReadFile(Path("missing.txt"), 100), Error);
  // NUL is a device that can be opened and reads as empty, so without a refusal it would pass for
  // an empty file.
  EXPECT_THROW(platform_.ReadFile("NUL", 100), Error);
}

// Trace lines: appended in place by every writer, the file moved to the one older file past its
// bound; a pipe is refused, not replaced.
TEST_F(Win32FilesTest, AppendsGoToTheEndOfOneFileUntilItBecomesTheOlderOne) {
  // Every thread has a Win32Platform of its own, so no state within one object can put the appends
  // in order; they have to be kept apart at the file itself.
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([this, i] {
      Win32Platform own;
      for (int line = 0; line < 25; ++line)
        own.AppendFile(Path("t.log"), "w" + std::to_string(i) + "\r\n", 1 << 20);
    });
  }
  // All writers must have finished before the file is read and counted.
  for (auto& writer : writers) writer.join();
  const auto text = platform_.ReadFile(Path("t.log"), 1 << 20);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 * 25);
  // A line such as "w3\r\n" has 4 bytes, so 8 writers with 25 lines each make 800. An append that
  // overwrote another would leave fewer. The bound of 1 << 20 is far off, so the file is not moved
  // during this part.
  EXPECT_EQ(text.size(), 8u * 25u * 4u);

  // The bound is 803. The 800 bytes present are within it, but 806 with the new line are not, so
  // the file has to move before the line is written. The old file then holds exactly the former
  // text.
  platform_.AppendFile(Path("t.log"), "past\r\n", text.size() + 3);
  EXPECT_EQ(platform_.ReadFile(Path("t.log.old"), 1 << 20), text);
  EXPECT_EQ(platform_.ReadFile(Path("t.log"), 1 << 20), "past\r\n");

  // The process id keeps the pipe names of test programs running at the same time apart.
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\zet-append-" + std::to_wstring(GetCurrentProcessId());
  // An inbound pipe lets a client open it for writing, so the refusal cannot be left to the open
  // failing.
  const HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1,
                                       4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_THROW(platform_.AppendFile(Narrow(pipe_name), "x\r\n", 1 << 20), Error);
  CloseHandle(pipe);
}

TEST_F(Win32FilesTest, PathKindsTellFilesFromFoldersAndNeverThrow) {
  Put("file.txt", "");
  MakeFolder("folder");
  EXPECT_EQ(platform_.GetPathKind(Path("file.txt")), PathKind::File);
  EXPECT_EQ(platform_.GetPathKind(Path("folder")), PathKind::Folder);
  EXPECT_EQ(platform_.GetPathKind(Path("missing")), PathKind::Missing);
  EXPECT_EQ(platform_.GetPathKind(""), PathKind::Missing);
  // A file in the place of a parent folder counts as Missing, the same as a name that is not
  // there.
  EXPECT_EQ(platform_.GetPathKind(Path("file.txt\\below")), PathKind::Missing);
}

TEST_F(Win32FilesTest, TheModificationTimeIsTheLocalTimeWithSeconds) {
  Put("stamp.dvb", "");
  // 23:59:59 local time on a summer and a winter day, so that either offset of a zone with
  // daylight saving time is met.
  for (const WORD month : {WORD{7}, WORD{1}}) {
    // One second before midnight, an offset that is too large by even an hour changes the day as
    // well as the hour.
    SYSTEMTIME local{};
    local.wYear = 2024;
    local.wMonth = month;
    local.wDay = 15;
    local.wHour = 23;
    local.wMinute = 59;
    local.wSecond = 59;
    SYSTEMTIME utc{};
    // The null zone means the machine's current one, with the daylight saving rule for the given
    // date. File times are stored in UTC, hence the conversion before SetFileTime.
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME written{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &written));
    const HANDLE file = CreateFileW(Wide("stamp.dvb").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    // The handle was opened without any sharing, so it is closed before the adapter looks at the
    // file.
    CloseHandle(file);

    const auto time = platform_.ModificationTime(Path("stamp.dvb"));
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, month);
    EXPECT_EQ(time.day, 15);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
    EXPECT_EQ(time.second, 59);
  }
  // There is no time to return for a missing file, so this throws where GetPathKind would answer
  // Missing.
  EXPECT_THROW(platform_.ModificationTime(Path("missing.dvb")), Error);
}

TEST(Win32TextTest, FileTextsUseTheAnsiCodePage) {
  Win32Platform platform;
  // The ANSI code page is a setting of the machine, and the expected bytes below hold for 1252
  // alone.
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not Windows-1252";
  // The literal is split after \xE4 because the "c" of "chen" would be read as a further hex
  // digit.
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
