// The Win32 adapter's processes, module facts and machine facts (under Wine in the cross
// builds). The started program is zet_test_child.exe from beside the test program.

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/win32/win32_platform.h"
#include "support/error.h"
#include "support/text.h"
#include "win32_scratch.h"

namespace zet::platform::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

// A null module handle stands for the program that started the process, here the test program. The
// buffer is four times MAX_PATH; a longer path would arrive cut off.
std::string OwnPath() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return Narrow(std::wstring(path));
}

// The result has no trailing backslash, so callers put one before a file name.
std::string OwnFolder() {
  const auto path = OwnPath();
  return path.substr(0, path.find_last_of('\\'));
}

// Each test starts its own copy of the child through platform_. The child leaves what it saw in a
// file of the scratch folder, which Read fetches, while a ProgramStart observer records the
// adapter's side of the same start.
class Win32ProcessTest : public ScratchFolder {
 protected:
  void SetUp() override {
    // The base class goes first because the folder and the copy below are placed in the scratch
    // folder.
    ScratchFolder::SetUp();
    // A copy in a folder with blanks in its name, as under "C:\Program Files".
    MakeFolder("Zet Tools");
    child_ = Path("Zet Tools\\zet child.exe");
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without its child program.
    ASSERT_TRUE(CopyFileW(Widen(OwnFolder() + "\\zet_test_child.exe").c_str(),
                          Widen(child_).c_str(), FALSE));
  }
  std::string Read(const std::string& relative) {
    return platform_.ReadFile(Path(relative), 1 << 20);
  }
  static void WaitForEnd(Process& process) {
    // One Wait is not enough, since it also returns for a message. The loop gives up after at most
    // 100 waits of 100 ms, about ten seconds, without reporting it; the caller's check of the exit
    // code then fails.
    for (int i = 0; i < 100 && process.ExitCode() == kStillActive; ++i) process.Wait(100);
  }

  Win32Platform platform_;
  std::string child_;
};

TEST_F(Win32ProcessTest, AProgramInAFolderWithBlanksGetsItsArgumentsWindowStyleAndExitCode) {
  // The first four arguments steer the child: write a report, then exit with 7. The rest are hard
  // to quote: a blank, characters outside ASCII, inner quotes, a final backslash that could escape
  // a closing quote, and an empty argument that vanishes unless it is written as "".
  const std::vector<std::string> arguments = {"report",     Path("report.txt"), "exit",
                                              "7",          "with blank",       "Flächen €",
                                              "say \"hi\"", "trailing\\",       ""};
  for (const int style : {0, 4}) {
    std::vector<ProgramStart> starts;
    // Each round has its own list and observer, so the count of one below covers this start alone.
    // The observer refers to the list, which therefore has to outlive the start.
    platform_.SetProgramStartObserver([&](const ProgramStart& start) { starts.push_back(start); });
    auto process = platform_.StartProcess(child_, arguments, style);
    WaitForEnd(*process);
    EXPECT_EQ(process->ExitCode(), 7);

    std::vector<std::string> lines = Split(Read("report.txt"), "\n");
    // Nine arguments give eleven pieces: the line with the window style, one line per argument and
    // an empty piece after the last line break.
    ASSERT_EQ(lines.size(), arguments.size() + 2);
    EXPECT_EQ(lines[0], "1 " + std::to_string(style));  // STARTF_USESHOWWINDOW and the style
    lines.erase(lines.begin());
    // Just one piece goes, as the empty line before it is the empty last argument.
    lines.pop_back();  // after the last line break
    EXPECT_EQ(lines, arguments);

    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, child_);
    EXPECT_EQ(starts[0].window_style, style);
    // The program is quoted for the blanks in its path, while a plain word like "report" stays
    // unquoted.
    EXPECT_THAT(starts[0].command_line, StartsWith("\"" + child_ + "\" report "));
    EXPECT_EQ(starts[0].error, "");
  }
}

// The text after the program is the program's command line as it stands: no word of it is
// split, unquoted or quoted again (a "\" before a quote, runs of blanks, tabs, umlauts).
TEST_F(Win32ProcessTest, AnArgumentTextFollowsTheQuotedProgramByteForByte) {
  // The child writes its raw command line to line.txt, so the comparison sees the double blank,
  // the tab and the odd quotes that splitting into arguments would lose.
  const std::string text =
      "cmdline \"" + Path("line.txt") +
      "\" -s\"C:\\PROGRAM FILES (X86)\\ZET\\\"  -z\"a b\"\tx 'Flächen' \\\"\" \"\"";
  std::vector<ProgramStart> starts;
  platform_.SetProgramStartObserver([&](const ProgramStart& start) { starts.push_back(start); });
  auto process = platform_.StartProcessWithArgumentText(child_, text, 4);
  WaitForEnd(*process);
  EXPECT_EQ(process->ExitCode(), 0);
  EXPECT_EQ(Read("line.txt"), "\"" + child_ + "\" " + text);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].command_line, "\"" + child_ + "\" " + text);
  EXPECT_EQ(starts[0].window_style, 4);

  // A command line ends at its first zero byte, so "a\0b" would reach the program as "a"; it is
  // refused instead.
  EXPECT_THROW(platform_.StartProcessWithArgumentText(child_, std::string("a\0b", 3), 0), Error);
}

TEST_F(Win32ProcessTest, TheWaitReturnsWithinTenMillisecondsOfTheProgramsEnd) {
  // The 500 ms of sleep leave time to read the process id and open a second handle before the
  // child ends.
  auto process = platform_.StartProcess(child_, {"pid", Path("pid.txt"), "sleep", "500"}, 0);
  // A watcher of its own on the same process notes when the system reports its end.
  HANDLE watched = nullptr;
  for (int i = 0; i < 200 && !watched; ++i) {
    if (platform_.GetPathKind(Path("pid.txt")) == PathKind::File) {
      // The child may still hold the file open for writing (a sharing violation): try again.
      std::string pid;
      try {
        pid = Read("pid.txt");
      } catch (const std::exception&) {
        pid.clear();
      }
      // The file can exist before the id is in it, so an empty text means another try.
      if (!pid.empty()) {
        // SYNCHRONIZE is the one right that waiting on the handle needs.
        watched = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
      }
    }
    if (!watched) Sleep(5);
  }
  ASSERT_NE(watched, nullptr);
  std::chrono::steady_clock::time_point ended;
  std::thread watcher([&] {
    WaitForSingleObject(watched, 10000);
    ended = std::chrono::steady_clock::now();
  });

  const auto started = std::chrono::steady_clock::now();
  process->Wait(5000);
  const auto returned = std::chrono::steady_clock::now();
  // The join comes before "ended" is read, as the watcher thread writes it without a lock, and
  // before the handle it waits on is closed.
  watcher.join();
  CloseHandle(watched);
  ASSERT_NE(process->ExitCode(), kStillActive);
  // Well under the 5000 ms limit, this shows that the wait ended with the child and not by running
  // out.
  EXPECT_LT(returned - started, std::chrono::seconds(3));
  // Either thread may wake first, so the distance is taken in both directions.
  const auto late = returned > ended ? returned - ended : ended - returned;
  EXPECT_LT(late, std::chrono::milliseconds(10))
      << std::chrono::duration<double, std::milli>(late).count() << " ms";
}

TEST_F(Win32ProcessTest, TheWaitReturnsEarlyForAMessageAndTheMessageLoopTakesIt) {
  auto process = platform_.StartProcess(child_, {"sleep", "1500"}, 0);
  // The message is queued before the wait begins, so Wait has to notice one that is already there.
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
  const auto started = std::chrono::steady_clock::now();
  process->Wait(1000);
  // The child sleeps for 1500 ms and the wait may last 1000, so a return within 500 can come from
  // neither; the message must have caused it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_EQ(process->ExitCode(), kStillActive);

  platform_.PumpMessages();
  MSG message{};
  // PM_NOREMOVE looks without taking, and a null window covers messages posted to the thread, so
  // this shows that PumpMessages emptied the queue.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  WaitForEnd(*process);
  EXPECT_EQ(process->ExitCode(), 0);
}

TEST_F(Win32ProcessTest, ProgramsThatCannotStartAreRefused) {
  std::vector<ProgramStart> starts;
  platform_.SetProgramStartObserver([&](const ProgramStart& start) { starts.push_back(start); });
  EXPECT_THROW(platform_.StartProcess(Path("missing.exe"), {}, 0), Error);
  EXPECT_THROW(platform_.StartProcess("zet-no-such-program", {}, 0), Error);
  // A quote cannot be part of a Windows file name, and it would break the quoting of the program
  // in the command line.
  EXPECT_THROW(platform_.StartProcess("say\"hi\".exe", {}, 0), Error);
  // The observer hears of failed starts too, with the reason in "error", although StartProcess
  // throws.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_NE(starts[0].error, "");
  EXPECT_THAT(starts[1].error, ::testing::HasSubstr("not found on the search path"));
}

TEST_F(Win32ProcessTest, ABareNameIsFoundOnTheSearchPathNotInTheCurrentFolder) {
  // A program of the same name in the current folder must not be the one started.
  wchar_t previous[MAX_PATH * 4] = {};
  GetCurrentDirectoryW(MAX_PATH * 4, previous);
  // Windows' own search for a bare program name normally tries the current folder before the
  // system folder, so this copy would win if the name were handed on unresolved.
  ASSERT_TRUE(CopyFileW(Widen(child_).c_str(), Wide("hostname.exe").c_str(), FALSE));
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(root_).c_str()));
  std::vector<ProgramStart> starts;
  platform_.SetProgramStartObserver([&](const ProgramStart& start) { starts.push_back(start); });
  std::unique_ptr<Process> process;
  // The exception is held back so that the current folder, which belongs to the whole process, is
  // restored before an assertion can leave the test.
  try {
    process = platform_.StartProcess("hostname", {}, 0);
  } catch (const Error&) {
  }
  SetCurrentDirectoryW(previous);
  ASSERT_TRUE(process);
  WaitForEnd(*process);
  ASSERT_EQ(starts.size(), 1u);
  // The command line keeps the name as given; the path that was found is in "application".
  EXPECT_EQ(starts[0].command_line, "hostname");
  EXPECT_THAT(UpperCase(starts[0].application), EndsWith("\\HOSTNAME.EXE"));
  EXPECT_THAT(UpperCase(starts[0].application), Not(StartsWith(UpperCase(root_))));
}

TEST(Win32ModuleTest, ModuleFactsComeFromTheModulesVersionResource) {
  Win32Platform platform;
  const auto facts = platform.Module();
  EXPECT_EQ(UpperCase(facts.folder), UpperCase(OwnFolder()));
  // The file name comes without its extension. The values below are those in the test program's
  // version resource, so the two have to change together.
  EXPECT_EQ(facts.file_name, "test_platform");
  EXPECT_EQ(facts.major, 1);
  EXPECT_EQ(facts.minor, 1);
  EXPECT_EQ(facts.revision, 131);
  EXPECT_EQ(facts.product_name, "ZETLoader");
  EXPECT_EQ(facts.legal_notice, "Copyright (C) 2026 ZET_Loader developers");

  // A given folder replaces the module's own and loses its trailing backslash; the product name
  // still comes from the resource.
  Win32Platform pointed({std::string("C:\\Zet\\Install\\ZETLoader\\"), std::nullopt});
  EXPECT_EQ(pointed.Module().folder, "C:\\Zet\\Install\\ZETLoader");
  EXPECT_EQ(pointed.Module().product_name, "ZETLoader");
  // The two overrides are independent: a given file name leaves the folder as it was found.
  Win32Platform renamed({std::nullopt, std::string("ZET_Loader")});
  EXPECT_EQ(renamed.Module().file_name, "ZET_Loader");
  EXPECT_EQ(renamed.Module().folder, facts.folder);
}

TEST(Win32MachineTest, TheMachineNameAndTheToolFolder) {
  Win32Platform platform;
  wchar_t variable[256] = {};
  // The function returns the length of the value, and 0 if the variable is not set.
  ASSERT_GT(GetEnvironmentVariableW(L"COMPUTERNAME", variable, 256), 0u);
  EXPECT_EQ(UpperCase(platform.ComputerName()), UpperCase(Narrow(std::wstring(variable))));

  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const auto tool = platform.RegistrationToolPath();
  EXPECT_EQ(tool, Narrow(std::wstring(system)) + "\\regsvr32.exe");
  // A rightly built path is not enough; the tool has to be there as well.
  EXPECT_EQ(platform.GetPathKind(tool), PathKind::File);
}

}  // namespace
}  // namespace zet::platform::win32
