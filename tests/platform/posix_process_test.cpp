// Starting and observing programs through the POSIX adapter.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "fakes/scratch_folder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::platform::posix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so the folder is fresh and an observer or message
// pump installed by one test is gone in the next.
class PosixProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = scratch_.path().string(); }
  zet::testing::ScratchFolder scratch_;

  // The steady clock does not jump when the system time is set, and the fraction is kept, so 19.9
  // ms does not pass for 20.
  static double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  // A file that cannot be opened gives an empty string rather than an exception, so a missing
  // output shows up as a failed comparison.
  static std::string Content(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string root_;
  // The second entry is the state folder of the registry. The tests of this fixture store no
  // registry values, so it need not exist.
  PosixPlatform platform_{{"/opt/zet/ZETLoader", "/nonexistent"}};
};

TEST_F(PosixProcessTest, ReportsTheExitCodeOnceTheProgramEnds) {
  auto process = platform_.StartProcess("sh", {"-c", "exit 3"}, 0);
  const auto start = Clock::now();
  // The 5000 ms are only an upper limit: the next check shows that the wait returns when the
  // program ends.
  process->Wait(5000);
  EXPECT_LT(MillisecondsSince(start), 2000);
  EXPECT_EQ(process->ExitCode(), 3);
  EXPECT_EQ(process->ExitCode(), 3);  // stays readable after the program is gone
}

TEST_F(PosixProcessTest, IsStillActiveWhileRunningAndWaitEndsWithTheProgram) {
  auto process = platform_.StartProcess("sleep", {"0.3"}, 4);
  // The program runs for about 300 ms, long enough for this check and the 20 ms wait below to find
  // it alive.
  EXPECT_EQ(process->ExitCode(), kStillActive);

  auto start = Clock::now();
  // A wait that runs out is no error and leaves the program running, so the same object can be
  // waited on again.
  process->Wait(20);
  EXPECT_GE(MillisecondsSince(start), 20);
  EXPECT_EQ(process->ExitCode(), kStillActive);

  start = Clock::now();
  process->Wait(5000);
  EXPECT_LT(MillisecondsSince(start), 2000);
  EXPECT_EQ(process->ExitCode(), 0);
}

TEST_F(PosixProcessTest, AProgramEndedBySignalReports128PlusTheSignal) {
  // $$ is the shell's own process id, so the started program itself dies by the signal and has no
  // exit code of its own. Signal 9 is reported as 137.
  auto process = platform_.StartProcess("sh", {"-c", "kill -9 $$"}, 0);
  process->Wait(5000);
  EXPECT_EQ(process->ExitCode(), 128 + 9);
}

TEST_F(PosixProcessTest, AProgramThatCannotStartThrows) {
  std::vector<ProgramStart> starts;
  // The observer refers to the local vector, so nothing may be started through this platform once
  // the test body has returned.
  platform_.SetProgramStartObserver([&](const ProgramStart& start) { starts.push_back(start); });

  EXPECT_THROW(platform_.StartProcess("zet-no-such-program-4711", {"/s", "x.dll"}, 0), Error);
  EXPECT_THROW(platform_.StartProcess(ToWindowsPath(root_) + R"(\missing.exe)", {}, 0), Error);
  EXPECT_THROW(platform_.StartProcess("", {}, 0), Error);
  // No command line can carry a program path that holds a quote.
  EXPECT_THROW(platform_.StartProcess(R"(C:\x" -u "y.exe)", {}, 0), Error);

  // The observer hears of failed starts too, one record for each of the four calls. The assertion
  // guards the indexing below.
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(starts[0].command_line, "zet-no-such-program-4711 /s x.dll");
  EXPECT_THAT(starts[0].error, HasSubstr("not found on the search path"));
  // The Windows path is already translated when the start fails, so the record names the native
  // file that was tried.
  EXPECT_EQ(starts[1].arguments, std::vector<std::string>{root_ + "/missing.exe"});
  EXPECT_THAT(starts[3].error, HasSubstr("cannot be written on a command line"));
  EXPECT_TRUE(starts[3].arguments.empty());
}

TEST_F(PosixProcessTest, ArgumentsArriveSplitWithPathsInNativeForm) {
  const auto script = root_ + "/Args.sh";
  // The script writes each argument after the first in brackets on its own line, which keeps
  // blanks and empty arguments visible. The temporary stream closes the file at the end of the
  // statement, before the script is run.
  std::ofstream(script) << "#!/bin/sh\nout=\"$1\"; shift\n"
                           "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n";
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  fs::create_directories(root_ + "/Sub");
  std::vector<ProgramStart> starts;
  platform_.SetProgramStartObserver([&](const ProgramStart& start) { starts.push_back(start); });

  // The core may upper-case paths; the program and path arguments are found as stored.
  const auto folder = ToWindowsPath(root_);
  // This also upper-cases the scratch folder's own path, so every component has to be matched
  // without regard to letter case.
  const auto program = UpperCase(folder + R"(\ARGS.SH)");
  // The list mixes a file that does not exist yet, a blank, a quote, a folder in the wrong case,
  // an option that looks like an absolute path, and an empty argument.
  const std::vector<std::string> arguments{folder + R"(\out.txt)",        "two words", R"(a"b)",
                                           UpperCase(folder + R"(\SUB)"), "/s",        ""};
  auto process = platform_.StartProcess(program, arguments, 0);
  process->Wait(5000);
  ASSERT_EQ(process->ExitCode(), 0);

  // Only the folder argument changes, to its native path with the stored spelling "Sub". The
  // option /s is not taken for a path, and the empty argument still arrives.
  EXPECT_EQ(Content(root_ + "/out.txt"), "[two words]\n[a\"b]\n[" + root_ + "/Sub]\n[/s]\n[]\n");
  ASSERT_EQ(starts.size(), 1u);
  // The recorded command line keeps the caller's Windows paths. Quotes appear only around
  // arguments that are empty or hold a blank or a quote, so a"b becomes "a\"b".
  EXPECT_EQ(starts[0].command_line, program + " " + folder + R"(\out.txt "two words" "a\"b" )" +
                                        UpperCase(folder + R"(\SUB)") + R"( /s "")");
  EXPECT_EQ(starts[0].window_style, 0);
  EXPECT_EQ(starts[0].arguments.front(), script);
  EXPECT_TRUE(starts[0].error.empty());
}

TEST_F(PosixProcessTest, ABareNameIsLookedUpInAbsolutePathEntriesOnly) {
  const auto tool = root_ + "/zet-path-probe-4711";
  std::ofstream(tool) << "#!/bin/sh\nexit 7\n";
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  // The value is copied, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved_path = std::getenv("PATH");
  const auto saved_folder = fs::current_path();
  fs::current_path(root_);

  // Empty and relative entries name the working folder, where the tool lies.
  setenv("PATH", (":.:zet-relative:" + saved_path).c_str(), 1);
  EXPECT_THROW(platform_.StartProcess("zet-path-probe-4711", {}, 0), Error);
  setenv("PATH", (saved_path + ":" + root_).c_str(), 1);
  // The result stays empty if the start throws. Catching the error here lets the search path and
  // working folder, which belong to the whole test process, be restored before the check.
  std::optional<std::int32_t> exit_code;
  try {
    auto process = platform_.StartProcess("zet-path-probe-4711", {}, 0);
    process->Wait(5000);
    exit_code = process->ExitCode();
  } catch (const Error&) {
  }
  setenv("PATH", saved_path.c_str(), 1);
  fs::current_path(saved_folder);
  EXPECT_EQ(exit_code, 7);
}

TEST_F(PosixProcessTest, TheProgramsStandardStreamsAreTheNullDevice) {
  // The -ef test compares device and inode, so it proves that each descriptor is the null device
  // itself. The final echoes show that both output streams still accept writes.
  auto process = platform_.StartProcess(
      "sh",
      {"-c",
       "test /dev/fd/0 -ef /dev/null && test /dev/fd/1 -ef /dev/null && "
       "test /dev/fd/2 -ef /dev/null && echo not shown && echo not shown >&2"},
      0);
  process->Wait(5000);
  EXPECT_EQ(process->ExitCode(), 0);
}

TEST_F(PosixProcessTest, TheProgramOutlivesItsProcessObject) {
  const auto marker = root_ + "/done";
  // The process object is dropped at once, while the shell still sleeps, so the marker can only be
  // written after the object is gone.
  platform_.StartProcess("sh", {"-c", "sleep 0.2; echo done > '" + marker + "'"}, 0).reset();

  const auto start = Clock::now();
  // With no process object left to wait on, the marker is polled, for at most five seconds.
  while (!fs::exists(marker) && MillisecondsSince(start) < 5000) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(PosixProcessTest, ClockSleepAndPump) {
  const auto start = Clock::now();
  platform_.Sleep(30);
  EXPECT_GE(MillisecondsSince(start), 30);

  platform_.PumpMessages();  // nothing installed: nothing happens
  int pumps = 0;
  platform_.SetMessagePump([&] { ++pumps; });
  platform_.PumpMessages();
  EXPECT_EQ(pumps, 1);
}

TEST_F(PosixProcessTest, MessageBoxesGoToStandardErrorAndTheObserver) {
  std::vector<std::pair<std::string, std::string>> boxes;
  platform_.SetMessageBoxObserver(
      [&](const std::string& text, const std::string& title) { boxes.emplace_back(text, title); });
  ::testing::internal::CaptureStderr();
  // The error stream gets the title before the text, while the observer receives the text first.
  platform_.MessageBox("Die Datei fehlt.", "ZET_Loader");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ZET_Loader: Die Datei fehlt.\n");
  EXPECT_THAT(boxes, ElementsAre(std::make_pair(std::string("Die Datei fehlt."),
                                                std::string("ZET_Loader"))));
}

TEST_F(PosixProcessTest, ComputerNameIsTheHostName) {
  // The zeroed array and the byte held back keep the name terminated even if gethostname cuts it
  // short.
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(platform_.ComputerName(), name);
}

}  // namespace
}  // namespace zet::platform::posix
