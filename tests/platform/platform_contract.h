/*
 * Checks files, text conversion, registry, processes, clocks and module facts through the platform
 * port alone. A test lets its environment place files or folders where the port cannot, asks the
 * port, and compares the answer with fixed values or with what was placed. Most paths go through
 * the environment's Path, so the tests use one backslash form while each platform gets its own
 * root. Process tests start the child and read its report file back through ReadFile. A new test
 * has to be defined with TYPED_TEST_P and also named in the registration list at the end.
 */
#pragma once

// What the platform port promises (ports/platform.h), as one set of typed tests that every
// implementation runs: the POSIX adapter, the Win32 adapter and the in-memory test platform.
// Each is given by an environment class that makes a fresh platform for one test and the few
// things the port itself cannot do: put files and folders in place from outside, with a time
// or hidden; name a scratch registry key; name the test child (child/*.cpp: its words are
// commands, "report FILE" writes its arguments to FILE one a line after a first line of its own,
// "sleep MS", "exit CODE").
//
// Where the implementations legitimately differ, the environment says so, and only there:
//   kAnsiIsUtf8   the test platform does no code page conversion; the adapters convert to and
//                 from the ANSI code page (Windows: the system's, POSIX: Windows-1252).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ports/platform.h"
#include "support/command_line.h"
#include "support/error.h"
#include "support/run_and_wait.h"
#include "support/text.h"

namespace zet::platform::contract {

// Appends in the contract stay far below any rotation.
constexpr std::size_t kNoRotation = std::size_t{1} << 20;

// The numbers are not padded, so the text serves for comparing two times and for readable
// failures, not for sorting.
inline std::string DateText(const LocalTime& time) {
  return std::to_string(time.year) + "-" + std::to_string(time.month) + "-" +
         std::to_string(time.day) + " " + std::to_string(time.hour) + ":" +
         std::to_string(time.minute) + ":" + std::to_string(time.second);
}

// The base class depends on the template parameter, so the tests have to reach these members
// through "this->".
template <typename Environment>
class PlatformContract : public ::testing::Test {
 protected:
  Platform& platform() { return env_.platform(); }
  std::string Path(const std::string& relative) { return env_.Path(relative); }

  // Keeps the order in which the platform lists, so a caller that does not care about it needs an
  // unordered matcher.
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    for (const auto& entry : platform().ListDirectory(Path(pattern))) names.push_back(entry.name);
    return names;
  }
  // Compares the upper-case forms, which places "b.cfg" after "A.CFG" but before "Sub.cfg".
  static std::vector<std::string> SortedWithoutCase(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return UpperCase(a) < UpperCase(b);
    });
    return names;
  }

  // The child's report: its arguments from the third on (the first two are "report FILE", whose
  // path an adapter may have put in its own form).
  std::vector<std::string> ReportedArguments(const std::string& report) {
    // A report of "- -", "report", FILE, "exit", "7" splits into six pieces, the last one empty.
    // Without that piece and the first three, "exit" and "7" remain. Four pieces are the least
    // that can be valid and give an empty list.
    auto lines = Split(platform().ReadFile(report, kSettingsFileLimit), "\n");
    if (lines.size() < 4) return {"(report too short)"};
    lines.pop_back();  // after the last line break
    return {lines.begin() + 3, lines.end()};
  }
  // Gives up after 200 waits of 100 ms, about 20 seconds, so a hanging child fails the exit code
  // check that follows instead of blocking the test run.
  void WaitForEnd(Process& process) {
    for (int i = 0; i < 200 && process.ExitCode() == kStillActive; ++i) process.Wait(100);
  }

  // GoogleTest builds a new fixture for each test, so each test has an environment and a platform
  // of its own.
  Environment env_;
};

// Only declares the suite. The types come from the INSTANTIATE_TYPED_TEST_SUITE_P in the source
// file that includes this header.
TYPED_TEST_SUITE_P(PlatformContract);

// ---- Files

TYPED_TEST_P(PlatformContract, FilesAreWrittenReadReplacedAndAppendedAsBytes) {
  auto& platform = this->platform();
  const auto path = this->Path("data.bin");
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // The last two bytes are not valid UTF-8, so any text conversion on the way would show.
  const std::string bytes("line 1\r\nzero \0 byte\n\xE4\xFF", 22);
  platform.WriteFile(path, bytes);
  EXPECT_EQ(platform.ReadFile(path, kSettingsFileLimit), bytes);

  // Shorter than the 22 bytes before it, so a write that does not truncate would leave a tail
  // behind.
  platform.WriteFile(path, "short");  // replaced as a whole
  EXPECT_EQ(platform.ReadFile(path, kSettingsFileLimit), "short");
  platform.AppendFile(path, " and more", kNoRotation);
  EXPECT_EQ(platform.ReadFile(path, kSettingsFileLimit), "short and more");

  // Appending to a file that does not exist creates it.
  const auto appended = this->Path("new.log");
  platform.AppendFile(appended, "first", kNoRotation);
  EXPECT_EQ(platform.ReadFile(appended, kSettingsFileLimit), "first");

  // An empty file is a valid answer and differs from a missing one, for which ReadFile throws.
  platform.WriteFile(this->Path("empty.txt"), "");
  EXPECT_EQ(platform.ReadFile(this->Path("empty.txt"), kSettingsFileLimit), "");
}

// The limit is inclusive: ten bytes pass with a limit of 10 and throw with 9, rather than being
// cut short.
TYPED_TEST_P(PlatformContract, ReadingAnythingButAFileWithinItsLimitThrows) {
  auto& platform = this->platform();
  this->env_.PutFile("ten.txt", "0123456789");
  this->env_.PutFolder("Sub");
  EXPECT_EQ(platform.ReadFile(this->Path("ten.txt"), 10), "0123456789");
  EXPECT_THROW(platform.ReadFile(this->Path("ten.txt"), 9), Error);
  EXPECT_THROW(platform.ReadFile(this->Path("missing.txt"), 10), Error);
  EXPECT_THROW(platform.ReadFile(this->Path("Sub"), 10), Error);
  // WriteFile does not create the folder it is to write into.
  EXPECT_THROW(platform.WriteFile(this->Path("No Folder\\x.txt"), "x"), Error);
}

TYPED_TEST_P(PlatformContract, PathKindsIgnoreLetterCaseAndNeverThrow) {
  auto& platform = this->platform();
  this->env_.PutFile("Flächen\\ZETLoad16.cfg", "APPNAME=Flächen");
  EXPECT_EQ(platform.GetPathKind(this->Path("Flächen\\ZETLoad16.cfg")), PathKind::File);
  // The folder's umlaut changes case too, so folding ASCII letters alone is not enough.
  EXPECT_EQ(platform.GetPathKind(this->Path("FLÄCHEN\\zetload16.CFG")), PathKind::File);
  EXPECT_EQ(platform.GetPathKind(this->Path("flächen")), PathKind::Folder);
  EXPECT_EQ(platform.GetPathKind(this->Path("Flächen\\missing.cfg")), PathKind::Missing);
  // A missing parent folder and an empty path are ordinary answers here, not errors.
  EXPECT_EQ(platform.GetPathKind(this->Path("Missing\\deeper\\x")), PathKind::Missing);
  EXPECT_EQ(platform.GetPathKind(""), PathKind::Missing);
  // The spelling that GetPathKind accepts has to open the same file in ReadFile.
  EXPECT_EQ(platform.ReadFile(this->Path("FLÄCHEN\\ZETLOAD16.CFG"), 100), "APPNAME=Flächen");
}

TYPED_TEST_P(PlatformContract, ListingsMatchThePatternWithoutCaseAndLeaveHiddenEntriesOut) {
  auto& env = this->env_;
  env.PutFile("Root\\b.cfg", "");
  env.PutFile("Root\\A.CFG", "");
  // Each odd entry guards one rule: "c.cfg.bak" must not match "*.CFG", "x22.lsp" must not match
  // "x?.lsp", and the folder "Sub.cfg" must match "*.CFG", because a pattern does not look at the
  // kind.
  env.PutFile("Root\\c.cfg.bak", "");
  env.PutFile("Root\\x1.lsp", "");
  env.PutFile("Root\\x22.lsp", "");
  env.PutFolder("Root\\Äpfel");
  env.PutFolder("Root\\Sub.cfg");
  const auto hidden = env.PutHiddenFile("Root", "secret.cfg");

  const auto all = this->platform().ListDirectory(this->Path("Root\\*"));
  std::vector<std::string> names;
  for (const auto& entry : all) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.is_folder, entry.name == "Äpfel" || entry.name == "Sub.cfg") << entry.name;
  }
  // The order is that of the upper-case names by byte: "X1" comes before "X22", and "ÄPFEL" comes
  // last because its first UTF-8 byte is above all ASCII letters.
  const std::vector<std::string> sorted = {"A.CFG",  "b.cfg",   "c.cfg.bak", "Sub.cfg",
                                           "x1.lsp", "x22.lsp", "Äpfel"};
  // Compared sorted first, so a failure here means wrong entries, while a failure of the next
  // check alone means a wrong order.
  EXPECT_EQ(this->SortedWithoutCase(names), sorted) << "hidden: " << hidden;
  EXPECT_EQ(names, sorted);  // every platform lists in the port's order

  EXPECT_THAT(this->Names("Root\\*.CFG"),
              ::testing::UnorderedElementsAre("A.CFG", "b.cfg", "Sub.cfg"));
  EXPECT_THAT(this->Names("Root\\x?.lsp"), ::testing::ElementsAre("x1.lsp"));
  EXPECT_THAT(this->Names("Root\\*.dvb"), ::testing::IsEmpty());
  // A folder that does not exist lists as empty and does not throw.
  EXPECT_THAT(this->Names("Missing\\*"), ::testing::IsEmpty());
}

TYPED_TEST_P(PlatformContract, TheModificationTimeIsLocalToTheSecond) {
  // A summer date just before midnight: an answer left in UTC, or moved by an hour for summer
  // time, changes the hour and possibly the day wherever the zone has such an offset.
  const LocalTime stamp{2024, 7, 15, 23, 59, 58};
  this->env_.PutFile("stamp.dll", "MZ", stamp);
  const auto time = this->platform().ModificationTime(this->Path("STAMP.DLL"));
  EXPECT_EQ(time.year, 2024);
  EXPECT_EQ(time.month, 7);
  EXPECT_EQ(time.day, 15);
  EXPECT_EQ(time.hour, 23);
  EXPECT_EQ(time.minute, 59);
  EXPECT_EQ(time.second, 58);
  // With no time to return, this call throws, whereas LookUpPath reports the same situation as a
  // kind.
  EXPECT_THROW(this->platform().ModificationTime(this->Path("missing.dll")), Error);
}

TYPED_TEST_P(PlatformContract, OneLookUpTellsTheKindAndTheTimeOfAFile) {
  auto& platform = this->platform();
  const LocalTime stamp{2024, 7, 15, 23, 59, 58};
  this->env_.PutFile("Bin\\stamp.dll", "MZ", stamp);
  const auto file = platform.LookUpPath(this->Path("BIN\\Stamp.DLL"));
  EXPECT_EQ(file.kind, PathKind::File);
  // Ends the test here if there is no time, since the next line dereferences it.
  ASSERT_TRUE(file.modified.has_value());
  EXPECT_EQ(DateText(*file.modified), DateText(stamp));
  const auto folder = platform.LookUpPath(this->Path("bin"));
  EXPECT_EQ(folder.kind, PathKind::Folder);
  EXPECT_EQ(platform.LookUpPath(this->Path("Bin\\missing.dll")).kind, PathKind::Missing);
  EXPECT_EQ(platform.LookUpPath("").kind, PathKind::Missing);
}

// The read-only questions from many threads at once, in several spellings of each path (a
// platform that resolves letter case keeps what it learns of a folder for the others), each
// thread checking every answer against what one thread alone was told.
TYPED_TEST_P(PlatformContract, TheReadOnlyQuestionsMayComeFromManyThreadsAtOnce) {
  auto& platform = this->platform();
  constexpr int kFolders = 12;
  const LocalTime stamp{2023, 3, 4, 5, 6, 7};
  for (int i = 0; i < kFolders; ++i) {
    const auto folder = "Share\\App" + std::to_string(i);
    this->env_.PutFile(folder + "\\ZETLoad16.cfg", "APPNAME = App" + std::to_string(i), stamp);
    // Only the even folders get this file, so the threads ask for missing paths as well as
    // existing ones.
    if (i % 2 == 0) this->env_.PutFile(folder + "\\App.cui", "<cui/>", stamp);
  }
  struct Expected {
    std::string path;
    PathKind kind;
    std::string bytes;  // for a file
  };
  std::vector<Expected> expected;
  for (int i = 0; i < kFolders; ++i) {
    const auto name = "App" + std::to_string(i);
    // Two spellings of 12 folders with three questions each make 72 entries.
    for (const auto& spelling : {"Share\\" + name, "SHARE\\" + UpperCase(name)}) {
      expected.push_back(
          {this->Path(spelling + "\\ZETLoad16.cfg"), PathKind::File, "APPNAME = " + name});
      // The bytes are compared only when the kind is File, so they do not matter for the odd
      // folders.
      expected.push_back({this->Path(spelling + "\\app.CUI"),
                          i % 2 == 0 ? PathKind::File : PathKind::Missing, "<cui/>"});
      expected.push_back({this->Path(spelling), PathKind::Folder, ""});
    }
  }
  // Taken before the threads start, as the size their own listings have to match.
  const auto listed = platform.ListDirectory(this->Path("Share\\*"));

  std::atomic<int> wrong{0};
  const auto ask = [&](std::size_t offset) {
    for (std::size_t n = 0; n < expected.size(); ++n) {
      // Each thread goes through all entries from a different start: thread 1 begins at entry 5,
      // thread 15 at 75 % 72 = 3. Different questions therefore overlap in time.
      const auto& want = expected[(n + offset) % expected.size()];
      const auto facts = platform.LookUpPath(want.path);
      bool right = platform.GetPathKind(want.path) == want.kind && facts.kind == want.kind;
      if (want.kind == PathKind::File) {
        // Asked only once the kind has proved right, because ReadFile and ModificationTime throw
        // for a missing file and an exception that leaves a thread ends the whole program.
        right = right && platform.ReadFile(want.path, kSettingsFileLimit) == want.bytes &&
                DateText(platform.ModificationTime(want.path)) == DateText(stamp) &&
                facts.modified && DateText(*facts.modified) == DateText(stamp);
      }
      // Mixes a listing of the parent folder in with the look-ups, 11 times in a thread's 72
      // steps.
      if (n % 7 == 0) {
        const auto again = platform.ListDirectory(this->Path("Share\\*"));
        right = right && again.size() == listed.size();
      }
      // Threads only count their errors. The one expectation runs after all of them are joined.
      if (!right) ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 16; ++t) threads.emplace_back(ask, t * 5);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(kFolders));
}

// ---- Text

TYPED_TEST_P(PlatformContract, AnsiConversionsKeepWhatTheCodePageHolds) {
  auto& platform = this->platform();
  EXPECT_EQ(platform.AnsiToUtf8("plain ASCII\r\n"), "plain ASCII\r\n");
  EXPECT_EQ(platform.Utf8ToAnsi("plain ASCII\r\n"), "plain ASCII\r\n");
  const std::string german = "Flächen Maß Übersicht";
  const auto ansi = platform.Utf8ToAnsi(german);
  // The characters ä, ß and Ü take two bytes each in UTF-8 and one in the ANSI code page, so 24
  // bytes become 21. The test platform leaves the text as it is.
  EXPECT_EQ(ansi.size(), TypeParam::kAnsiIsUtf8 ? german.size() : german.size() - 3);
  EXPECT_EQ(platform.AnsiToUtf8(ansi), german);
}

// ---- Registry

TYPED_TEST_P(PlatformContract, RegistryValuesRoundTripWithNamesComparedWithoutCase) {
  auto& platform = this->platform();
  const auto key = this->env_.RegistryKey() + "\\Profiles\\Vorgabe\\General";
  const auto root = RegistryRoot::CurrentUser;
  // A value that was never written is nullopt, which callers can tell from the empty string a
  // stored value may hold.
  EXPECT_EQ(platform.RegistryRead(root, key, "ACAD"), std::nullopt);

  const std::string folders = "C:\\Programme\\Flächen;W:\\Apps;";
  // The write also creates the missing keys on the way down to "General".
  platform.RegistryWrite(root, key, "ACAD", folders);
  EXPECT_EQ(platform.RegistryRead(root, key, "acad"), folders);
  EXPECT_EQ(platform.RegistryRead(root, UpperCase(key), "ACAD"), folders);
  EXPECT_EQ(platform.RegistryRead(root, key, "Missing"), std::nullopt);

  platform.RegistryWrite(root, key, "Acad", "");  // the same value, now empty
  EXPECT_EQ(platform.RegistryRead(root, key, "ACAD"), "");

  // Grows to 5017 bytes, so a read through a small fixed buffer would cut it or fail.
  std::string long_list;
  while (long_list.size() < 5000) long_list += "C:\\Programme\\Müller\\Support;";
  platform.RegistryWrite(root, key, "Long", long_list);
  EXPECT_EQ(platform.RegistryRead(root, key, "LONG"), long_list);
  // Saving must neither throw nor lose what was written before it.
  EXPECT_NO_THROW(platform.SaveRegistry());
  EXPECT_EQ(platform.RegistryRead(root, key, "Long"), long_list);
}

TYPED_TEST_P(PlatformContract, SubKeysAreListedAndAMissingKeyIsTold) {
  auto& platform = this->platform();
  const auto root = RegistryRoot::CurrentUser;
  const auto release = this->env_.RegistryKey() + "\\R16.2";
  EXPECT_EQ(platform.RegistrySubKeys(root, release), std::nullopt);

  // Only the lowest keys are written. The product keys between them and the release come into
  // being on the way and have to be listed, "ACADM-4005:407" once although two profiles lie below
  // it.
  platform.RegistryWrite(root, release + "\\ACAD-4001:407\\Profiles\\Vorgabe", "x", "1");
  platform.RegistryWrite(root, release + "\\ACADM-4005:407\\Profiles\\Müller", "x", "1");
  platform.RegistryWrite(root, release + "\\ACADM-4005:407\\Profiles\\Zweit", "x", "1");
  // The substitute "none" turns a missing key into a readable mismatch instead of an access to an
  // empty optional.
  EXPECT_THAT(platform.RegistrySubKeys(root, release).value_or(std::vector<std::string>{"none"}),
              ::testing::UnorderedElementsAre("ACAD-4001:407", "ACADM-4005:407"));
  EXPECT_THAT(platform.RegistrySubKeys(root, release + "\\acadm-4005:407\\PROFILES")
                  .value_or(std::vector<std::string>{"none"}),
              ::testing::UnorderedElementsAre("Müller", "Zweit"));
  // A key without subkeys exists: an empty list, not a missing key.
  EXPECT_THAT(platform.RegistrySubKeys(root, release + "\\ACAD-4001:407\\Profiles\\Vorgabe"),
              ::testing::Optional(::testing::IsEmpty()));
}

TYPED_TEST_P(PlatformContract, AKeysValuesAreReadAndItsDefaultsWrittenInOneRequest) {
  auto& platform = this->platform();
  const auto root = RegistryRoot::CurrentUser;
  const auto key = this->env_.RegistryKey() + "\\ZETLOADER\\1";
  EXPECT_EQ(platform.RegistryReadValues(root, key), std::nullopt);

  // Stores two values in a key that does not exist yet, so this request has to create the key as
  // well.
  platform.RegistryWriteDefaults(root, key, {{"Profile(P)_App(ÜBERSICHT)", "1"}, {"Zweit", "0"}});
  platform.RegistryWrite(root, key, "zweit", "");  // the same value, now empty
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& value : platform.RegistryReadValues(root, UpperCase(key))
                               .value_or(std::vector<RegistryNamedValue>{{"none", ""}})) {
    // Names are compared in upper case, since the contract does not fix which spelling comes back
    // after a value was written as both "Zweit" and "zweit".
    found.emplace_back(UpperCase(value.name), value.value);
  }
  EXPECT_THAT(found, ::testing::UnorderedElementsAre(
                         std::pair<std::string, std::string>{"PROFILE(P)_APP(ÜBERSICHT)", "1"},
                         std::pair<std::string, std::string>{"ZWEIT", ""}));
  EXPECT_NO_THROW(platform.SaveRegistry());
  EXPECT_EQ(platform.RegistryRead(root, key, "Profile(P)_App(Übersicht)"), "1");
  // A key without values exists: an empty list, not a missing key.
  platform.RegistryWrite(root, key + "\\Leer\\Unter", "x", "1");
  // "Leer" exists only because "Unter" was written below it, so it has a subkey but no values.
  EXPECT_THAT(platform.RegistryReadValues(root, key + "\\Leer"),
              ::testing::Optional(::testing::IsEmpty()));
}

// ---- Processes

TYPED_TEST_P(PlatformContract, AProgramGetsItsArgumentsWordForWordAndEndsWithItsExitCode) {
  const auto report = this->Path("report.txt");
  // Each word is one that careless quoting would damage: a blank, characters beyond ASCII, inner
  // quotes, a backslash at the end that could escape a closing quote, an empty word and a leading
  // tab.
  const std::vector<std::string> words = {"with blank", "Flächen €", "say \"hi\"",
                                          "trailing\\", "",          "\ttab"};
  // The child reads its words in pairs and skips pairs it does not know, so the test words can
  // follow its commands without being taken for any.
  std::vector<std::string> arguments = {"report", report, "exit", "7"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  auto process = this->platform().StartProcess(this->env_.Child(), arguments, 0);
  this->WaitForEnd(*process);
  EXPECT_EQ(process->ExitCode(), 7);
  EXPECT_EQ(process->ExitCode(), 7);  // stays readable after the program is gone
  std::vector<std::string> expected = {"exit", "7"};
  expected.insert(expected.end(), words.begin(), words.end());
  EXPECT_EQ(this->ReportedArguments(report), expected);
}

TYPED_TEST_P(PlatformContract, AnArgumentTextReachesTheProgramAsTheWordsItHolds) {
  const auto report = this->Path("report.txt");
  // Here the caller has done the quoting and the text must not be quoted again. It mixes quotes
  // that open inside a word, two backslashes before a closing quote, a double blank, a tab and an
  // empty word.
  const std::string text = "report \"" + report + "\" exit 3 -s\"C:\\A B\\\\\"  -z\"a b\"\tx \"\"";
  auto process = this->platform().StartProcessWithArgumentText(this->env_.Child(), text, 4);
  this->WaitForEnd(*process);
  EXPECT_EQ(process->ExitCode(), 3);
  auto expected = SplitArguments(text);
  // Drops "report" and its file, as ReportedArguments does, so that both lists begin at "exit".
  expected.erase(expected.begin(), expected.begin() + 2);
  EXPECT_EQ(this->ReportedArguments(report), expected);
  // The length of 3 keeps the zero byte in the string. A command line ends at such a byte, so the
  // text has to be refused rather than silently cut to "a".
  EXPECT_THROW(
      this->platform().StartProcessWithArgumentText(this->env_.Child(), std::string("a\0b", 3), 0),
      Error);
}

TYPED_TEST_P(PlatformContract, ARunningProgramIsStillActiveUntilItEnds) {
  // The 400 ms leave time for the first check to find the child still running.
  auto process =
      this->platform().StartProcess(this->env_.Child(), {"sleep", "400", "exit", "2"}, 0);
  EXPECT_EQ(process->ExitCode(), kStillActive);
  this->WaitForEnd(*process);
  EXPECT_EQ(process->ExitCode(), 2);
}

// A failed start has to be an exception from the call itself, not a process with an odd exit code.
// A quote in the program's name is refused because it could not be told from the quotes around the
// name.
TYPED_TEST_P(PlatformContract, ProgramsThatNoCommandLineCarriesOrThatAreMissingAreRefused) {
  auto& platform = this->platform();
  EXPECT_THROW(platform.StartProcess(this->Path("missing.exe"), {}, 0), Error);
  EXPECT_THROW(platform.StartProcess("zet-no-such-program", {}, 0), Error);
  EXPECT_THROW(platform.StartProcess("", {}, 0), Error);
  EXPECT_THROW(platform.StartProcess("say\"hi\".exe", {}, 0), Error);
  EXPECT_THROW(platform.StartProcessWithArgumentText(this->Path("missing.exe"), "x", 0), Error);
}

// The registration of a DLL waits for the tool this way at every start-up: a program that ends
// at once is seen ending with its exit code every time, never as still running.
TYPED_TEST_P(PlatformContract, RunAndWaitSeesAProgramThatEndsAtOnceEndFiftyTimesInARow) {
  int wrong = 0;
  for (int run = 0; run < 50; ++run) {
    const auto exit_code =
        RunAndWait(this->platform(), this->env_.Child(), {"exit", "0"}, 0, 5.0, 100);
    // The result is an optional, and an empty one also differs from 0, so a program that did not
    // start counts as wrong too. ADD_FAILURE goes on with the next run, which shows how often it
    // happens.
    if (exit_code != 0) {
      ++wrong;
      ADD_FAILURE() << "run " << run << ": "
                    << (exit_code ? std::to_string(*exit_code) : std::string("not started"));
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ---- Clocks, module and machine

TYPED_TEST_P(PlatformContract, TheMonotonicClockNeverGoesBackAndCountsSleeps) {
  auto& platform = this->platform();
  auto previous = platform.MonotonicMilliseconds();
  for (int i = 0; i < 100000; ++i) {
    const auto now = platform.MonotonicMilliseconds();
    // ASSERT ends the test at the first step back; up to 100000 failures would otherwise be
    // printed.
    ASSERT_GE(now, previous) << "reading " << i;
    previous = now;
  }
  // Of the 60 ms slept, one clock step of 16 ms may go uncounted, which leaves 44, so the bound of
  // 40 holds on a coarse clock too.
  const auto before = platform.MonotonicMilliseconds();
  platform.Sleep(60);
  // The tick count advances in steps of about 16 ms.
  EXPECT_GE(platform.MonotonicMilliseconds() - before, 40);
  platform.Sleep(0);
  platform.Sleep(-5);  // nothing to sleep
}

TYPED_TEST_P(PlatformContract, TheLocalDateIsADateAndTheModuleAndMachineAreNamed) {
  auto& platform = this->platform();
  const auto now = platform.LocalNow();
  EXPECT_GE(now.year, 2024);
  // Second 60 is allowed, for a leap second.
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31 && now.hour >= 0 &&
              now.hour < 24 && now.minute >= 0 && now.minute < 60 && now.second >= 0 &&
              now.second < 61);

  const auto module = platform.Module();
  EXPECT_FALSE(module.folder.empty());
  // The folder comes without a trailing backslash and the file name without an extension, so code
  // that builds paths from them has to add both.
  EXPECT_NE(module.folder.back(), '\\');
  EXPECT_FALSE(module.file_name.empty());
  EXPECT_EQ(module.file_name.find('.'), std::string::npos) << module.file_name;
  // These values are the same for all implementations, the test platform included, so a new
  // version number has to be changed here as well.
  EXPECT_EQ(module.product_name, "ZETLoader");
  EXPECT_EQ(module.major, 1);
  EXPECT_EQ(module.minor, 1);
  EXPECT_EQ(module.revision, 131);
  EXPECT_FALSE(module.legal_notice.empty());

  EXPECT_FALSE(platform.ComputerName().empty());
  EXPECT_FALSE(platform.RegistrationToolPath().empty());
  platform.PumpMessages();  // nothing waiting: returns
}

// GoogleTest compares this list with the tests defined above, so a test added, renamed or removed
// there has to be changed here too.
REGISTER_TYPED_TEST_SUITE_P(
    PlatformContract, FilesAreWrittenReadReplacedAndAppendedAsBytes,
    ReadingAnythingButAFileWithinItsLimitThrows, PathKindsIgnoreLetterCaseAndNeverThrow,
    ListingsMatchThePatternWithoutCaseAndLeaveHiddenEntriesOut,
    TheModificationTimeIsLocalToTheSecond, AnsiConversionsKeepWhatTheCodePageHolds,
    RegistryValuesRoundTripWithNamesComparedWithoutCase, SubKeysAreListedAndAMissingKeyIsTold,
    AKeysValuesAreReadAndItsDefaultsWrittenInOneRequest, OneLookUpTellsTheKindAndTheTimeOfAFile,
    TheReadOnlyQuestionsMayComeFromManyThreadsAtOnce,
    AProgramGetsItsArgumentsWordForWordAndEndsWithItsExitCode,
    AnArgumentTextReachesTheProgramAsTheWordsItHolds, ARunningProgramIsStillActiveUntilItEnds,
    ProgramsThatNoCommandLineCarriesOrThatAreMissingAreRefused,
    RunAndWaitSeesAProgramThatEndsAtOnceEndFiftyTimesInARow,
    TheMonotonicClockNeverGoesBackAndCountsSleeps,
    TheLocalDateIsADateAndTheModuleAndMachineAreNamed);

}  // namespace zet::platform::contract
