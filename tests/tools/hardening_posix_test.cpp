// The command-line program on bad files, faults and concurrent starts, as a user meets them:
// nothing hangs, no choice is lost, no tool gets in the way of the output.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/zetloader_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class HardeningTest : public zet::testing::ScratchInstallation {
 protected:
  void SetUp() override {
    ScratchInstallation::SetUp();
    WriteHost(scratch / "host.json", "Vorgabe");
  }

  void WriteHost(const fs::path& path, const std::string& profile) const {
    std::ofstream(path) << json({{"Version", "16.2s (LMS Tech)"},
                                 {"Profiles", {profile}},
                                 {"ActiveProfile", profile}})
                               .dump();
  }

  // The program through the shell, with `prefix` before it (limits, environment) and a time
  // limit, so that a hang fails the test instead of stopping the suite.
  // With `merge_errors` standard error goes to the same pipe (a pipe knows no file-size limit).
  zet::testing::ProgramOutcome Shell(const std::string& prefix, const std::string& args,
                                     int seconds = 60, bool merge_errors = false) const {
    const std::string command =
        prefix + " ZETLOADER_STATE_DIR='" + (scratch / "state").string() + "' timeout " +
        std::to_string(seconds) + " '" + ZET_BINARY_DIR + "/bin/zetloader' run --module-dir '" +
        (scratch / "install/ZETLoader").string() + "' " + args +
        (merge_errors ? " 2>&1" : " 2>'" + (scratch / "stderr.txt").string() + "'");
    auto outcome = Piped("sh -c \"" + command + "\"");
    if (!merge_errors) outcome.err = ReadAll(scratch / "stderr.txt");
    return outcome;
  }
  // A shell script, its standard output and error together.
  static zet::testing::ProgramOutcome RunScript(const fs::path& script) {
    return Piped("sh '" + script.string() + "' 2>&1");
  }
  // The command's standard output and exit status.
  static zet::testing::ProgramOutcome Piped(const std::string& command) {
    zet::testing::ProgramOutcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, got);
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }
  std::string HostArgs() const {
    return "--host '" + (scratch / "host.json").string() + "' --json";
  }
};

// Ten drawings opened at once: every start-up stores the defaults of its own profile, and the
// values that were there before stay.
TEST_F(HardeningTest, TenConcurrentStartUpsLoseNoValue) {
  fs::create_directories(scratch / "state");
  std::string seeded = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Seed]\n";
  for (int i = 0; i < 50; ++i)
    seeded += "\"S" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
  std::ofstream(scratch / "state/registry.reg") << seeded;

  std::string script;
  for (int i = 0; i < 10; ++i) {
    const auto host = scratch / ("host" + std::to_string(i) + ".json");
    WriteHost(host, "P" + std::to_string(i));
    script += "ZETLOADER_STATE_DIR='" + (scratch / "state").string() + "' timeout 60 '" +
              ZET_BINARY_DIR + "/bin/zetloader' run --no-save --module-dir '" +
              (scratch / "install/ZETLoader").string() + "' --host '" + host.string() +
              "' >/dev/null 2>&1 & ";
  }
  ASSERT_EQ(std::system(("sh -c \"" + script + "wait\"").c_str()), 0);

  const auto text = ReadAll(scratch / "state/registry.reg");
  for (int i = 0; i < 50; ++i) {
    EXPECT_THAT(text, HasSubstr("\"S" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n"));
  }
  for (int i = 0; i < 10; ++i) {
    const auto profile = "Profile(P" + std::to_string(i) + ")_App(";
    EXPECT_THAT(text, HasSubstr(profile + "BEMASSUNG)\"=\"1\"")) << i;
    EXPECT_THAT(text, HasSubstr(profile + "ZETLOADER)\"=\"1\"")) << i;
  }
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(scratch / "state")) {
    const auto name = entry.path().filename().string();
    if (name != "registry.reg" && name != "registry.reg.lock") stray.push_back(name);
  }
  EXPECT_THAT(stray, ::testing::IsEmpty());
}

// Two drawings opened at once, the user ticking a box in one of them: the tick survives the
// other start-up's save, and both write the one host file.
TEST_F(HardeningTest, AUsersChoiceSurvivesAConcurrentStartUp) {
  for (int round = 0; round < 5; ++round) {
    fs::remove_all(scratch / "state");
    WriteHost(scratch / "host.json", "Vorgabe");
    const std::string run =
        "ZETLOADER_STATE_DIR='" + (scratch / "state").string() + "' timeout 60 '" + ZET_BINARY_DIR +
        "/bin/zetloader' run --module-dir '" + (scratch / "install/ZETLoader").string() +
        "' --host '" + (scratch / "host.json").string() + "'";
    const std::string script =
        run + " >/dev/null 2>&1 & " + run +
        " --show-form --ui 'click:CHK_AutoLoadVorlage(1)' --ui click:CMD_Exit"
        " >/dev/null 2>&1; s=$?; wait $! && exit $s";
    ASSERT_EQ(std::system(("sh -c \"" + script + "\"").c_str()), 0) << round;
    EXPECT_THAT(ReadAll(scratch / "state/registry.reg"),
                HasSubstr("\"Profile(Vorgabe)_App(BEMASSUNG)\"=\"0\""))
        << round;
    json host;
    EXPECT_NO_THROW(host = json::parse(ReadAll(scratch / "host.json"))) << round;
  }
}

// An administrator's `activation set` while drawings open: the start-ups' defaults never
// replace the explicit choice, whichever process saves first.
TEST_F(HardeningTest, AnExplicitChoiceSurvivesConcurrentStartUpsInEveryRound) {
  const auto program = std::string(ZET_BINARY_DIR) + "/bin/zetloader";
  const auto state = (scratch / "state").string();
  const auto common = " --module-dir '" + (scratch / "install/ZETLoader").string() + "' --host '" +
                      (scratch / "host.json").string() + "'";
  std::ofstream(scratch / "rounds.sh")
      << "export ZETLOADER_STATE_DIR='" << state << "'\n"
      << "lost=0\n"
      << "for round in $(seq 1 100); do\n"
      << "  rm -rf '" << state << "'\n"
      << "  timeout 60 '" << program << "' run --no-save" << common << " >/dev/null 2>&1 &\n"
      << "  timeout 60 '" << program << "' run --no-save" << common << " >/dev/null 2>&1 &\n"
      << "  said=$(timeout 60 '" << program << "' activation set off --app Bemassung --profile "
      << "Vorgabe" << common << " 2>&1); status=$?\n"
      << "  wait\n"
      << "  case \"$said\" in *'off (stored \"0\")'*) ;; *) status=9 ;; esac\n"
      << "  grep -q '\"Profile(Vorgabe)_App(BEMASSUNG)\"=\"0\"' '" << state
      << "/registry.reg' || status=8\n"
      << "  [ $status = 0 ] || { lost=$((lost+1)); echo \"round $round: $status $said\"; }\n"
      << "done\n"
      << "exit $lost\n";
  const auto outcome = RunScript(scratch / "rounds.sh");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
}

// A process that holds the settings' lock and never lets go: each command waits for it once,
// says that nothing was saved, and `activation set` exits non-zero; the dialog tells the user
// once and takes every further action at once.
TEST_F(HardeningTest, AHungHolderOfTheLockCostsOneWaitAndNothingIsReportedAsStored) {
  fs::create_directories(scratch / "state");
  const auto lock_path = scratch / "state/registry.reg.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::sleep(120);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{holder};

  auto start = Clock::now();
  const auto set = RunZetloader(
      {"activation", "set", "off", "--app", "Bemassung", "--profile", "Vorgabe", "--module-dir",
       (scratch / "install/ZETLoader").string(), "--host", (scratch / "host.json").string()});
  auto took = Clock::now() - start;
  EXPECT_EQ(set.status, 1) << set.out << set.err;
  EXPECT_EQ(set.out, "Profiles from the host file " + (scratch / "host.json").string() +
                         "\n\"Vorgabe\" Bemassung: stays on (nothing stored), off (stored "
                         "\"0\") could not be saved\n");
  EXPECT_THAT(set.err, HasSubstr("zetloader: the settings could not be saved: Cannot lock"));
  EXPECT_THAT(set.err, HasSubstr("nothing was changed"));
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(19));  // one wait of 10 s, not one more at the end

  start = Clock::now();
  const auto run = Shell("", HostArgs() +
                                 " --show-form --ui 'click:CHK_AutoLoadVorlage(1)' --ui "
                                 "'click:CHK_AutoLoadVorlage(1)' --ui click:CMD_Exit");
  took = Clock::now() - start;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(took, std::chrono::seconds(19));
  const std::string told = "Die Auswahl konnte nicht gespeichert werden";
  const auto first = run.out.find(told);
  EXPECT_NE(first, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(told, first + 1), std::string::npos) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\"result\":0"));
  EXPECT_THAT(run.err, HasSubstr("zetloader: the settings could not be saved: Cannot lock"));
  EXPECT_FALSE(fs::exists(scratch / "state/registry.reg"));
}

TEST_F(HardeningTest, ASettingsSaveThatFailsIsReportedAndTheResultStays) {
  std::ofstream(scratch / "state") << "a file where the state folder belongs";
  const auto outcome = Shell("", HostArgs());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("{\"message\":\"\",\"result\":0}"));
  EXPECT_THAT(outcome.err, HasSubstr("zetloader: the settings could not be saved: "));
}

// A file-size limit used to end the program by SIGXFSZ, transcript and all.
TEST_F(HardeningTest, AFileSizeLimitIsAWriteErrorWithTheTranscriptKept) {
  const auto outcome = Shell("ulimit -f 0;", HostArgs(), 60, true);  // no byte may be written
  EXPECT_EQ(outcome.status, 2) << outcome.out;
  EXPECT_THAT(outcome.out, HasSubstr("\"result\":0"));
  EXPECT_THAT(outcome.out, HasSubstr("zetloader: the settings could not be saved: "));
  EXPECT_THAT(outcome.out, HasSubstr("zetloader: Cannot write"));
  EXPECT_THAT(outcome.out, HasSubstr("File too large"));
}

// FIFOs as files of every kind the start-up reads: each counts as missing, nothing waits.
TEST_F(HardeningTest, FifosInPlaceOfFilesNeitherHangNorStopTheStartUp) {
  fs::create_directories(scratch / "state");
  for (const auto& file : {"state/registry.reg", "install/Bemassung/ZETLoad16.cfg"}) {
    fs::remove(scratch / file);
    ASSERT_EQ(mkfifo((scratch / file).c_str(), 0600), 0) << file;
  }
  const auto start = Clock::now();
  const auto outcome = Shell("", HostArgs(), 20);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, Not(HasSubstr("Bemassung")));

  fs::remove(scratch / "host.json");
  ASSERT_EQ(mkfifo((scratch / "host.json").c_str(), 0600), 0);
  const auto refused = Shell("", HostArgs(), 20);
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, HasSubstr("Cannot read"));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
}

// Start-ups that share one trace file: each line is appended whole, none is lost.
TEST_F(HardeningTest, TenConcurrentStartUpsWithOneTraceKeepEveryLine) {
  const auto program = std::string(ZET_BINARY_DIR) + "/bin/zetloader";
  const auto run = [&](const fs::path& trace) {
    return "ZETLOADER_TRACE='" + trace.string() + "' ZETLOADER_STATE_DIR='" +
           (scratch / "state").string() + "' timeout 60 '" + program +
           "' run --no-save --module-dir '" + (scratch / "install/ZETLoader").string() +
           "' --host '" + (scratch / "host.json").string() + "' >/dev/null 2>&1";
  };
  const auto lines_of = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  ASSERT_EQ(std::system(("sh -c \"" + run(scratch / "alone.log") + "\"").c_str()), 0);
  const auto alone = lines_of(ReadAll(scratch / "alone.log"));
  ASSERT_GT(alone, 5);

  std::string script;
  for (int i = 0; i < 10; ++i) script += run(scratch / "shared.log") + " & ";
  ASSERT_EQ(std::system(("sh -c \"" + script + "wait\"").c_str()), 0);
  const auto shared = ReadAll(scratch / "shared.log");
  EXPECT_EQ(lines_of(shared), 10 * alone);
  const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\\r\\n]*\\r");
  std::istringstream lines(shared);
  for (std::string text; std::getline(lines, text);)
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// The trace and the dialog's report named by a FIFO, a link to one or a link to standard output:
// a report is written into the stream, the trace (a regular file or nothing) goes off saying so
// once; neither replaces the FIFO or a link.
TEST_F(HardeningTest, FifosAndLinksToStreamsAreWrittenIntoOrRefusedButNeverReplaced) {
  const auto fifo = scratch / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, scratch / "to-fifo");
  fs::create_symlink("/dev/stdout", scratch / "to-stdout");
  const auto unchanged = [&] {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(fs::read_symlink(scratch / "to-fifo"), fifo);
    EXPECT_EQ(fs::read_symlink(scratch / "to-stdout"), "/dev/stdout");
  };
  for (const auto* name : {"fifo", "to-fifo", "to-stdout"}) {
    const auto outcome =
        Shell("ZETLOADER_TRACE='" + (scratch / name).string() + "'", HostArgs() + " --no-save", 20);
    EXPECT_EQ(outcome.status, 0) << name << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("{\"message\":\"\",\"result\":0}")) << name;
    const std::string told = "ZET_Loader: no trace: Cannot write " + (scratch / name).string();
    const auto at = outcome.err.find(told);
    EXPECT_NE(at, std::string::npos) << name << outcome.err;
    EXPECT_EQ(outcome.err.find("no trace", at + told.size()), std::string::npos) << outcome.err;
    unchanged();
  }
  for (const auto* name : {"fifo", "to-fifo"}) {
    const auto report = scratch / (std::string(name) + ".json");
    const auto outcome = Shell(
        "cat '" + fifo.string() + "' > '" + report.string() + "' & ",
        HostArgs() + " --no-save --dialog-json '" + (scratch / name).string() + "'; wait", 20);
    EXPECT_EQ(outcome.status, 0) << name << outcome.err;
    EXPECT_TRUE(json::parse(ReadAll(report)).contains("controls")) << name;
    unchanged();
  }
  const auto outcome = Shell(
      "", HostArgs() + " --no-save --dialog-json '" + (scratch / "to-stdout").string() + "'", 20);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("\"controls\""));
  EXPECT_THAT(outcome.out, HasSubstr("{\"message\":\"\",\"result\":0}"));
  EXPECT_EQ(outcome.err, "");
  unchanged();
}

// A registration tool that floods its output and then outlives the time limit.
TEST_F(HardeningTest, ARegistrationToolsOutputStaysOutOfTheTranscript) {
  const auto tools = scratch / "tools";
  fs::create_directories(tools);
  const auto pid_file = scratch / "tool.pid";
  std::ofstream(tools / "regsvr32.exe")
      << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\n"
      << "head -c 10000000 /dev/zero | tr '\\0' x\nhead -c 1000000 /dev/zero | tr '\\0' y >&2\n"
      << "exec sleep 30\n";
  fs::permissions(tools / "regsvr32.exe", fs::perms::owner_all);
  std::ofstream(scratch / "install/Bemassung/bem.dll") << "MZ";
  std::ofstream(scratch / "install/Bemassung/ZETLoad16.cfg", std::ios::app)
      << "\r\nDLLREGISTER = bem.dll\r\n";

  const auto start = Clock::now();
  const auto outcome = Shell("PATH='" + tools.string() + ":'\\$PATH", HostArgs(), 40);
  const auto took = Clock::now() - start;
  if (fs::exists(pid_file)) {
    const auto pid = std::atoi(ReadAll(pid_file).c_str());
    if (pid > 0) ::kill(pid, SIGKILL);  // the tool we started, still sleeping
  }
  // The tool reached its limit of 5 s; the program ended then, its output closed.
  EXPECT_LT(took, std::chrono::seconds(20));
  // A tool still running at the limit has not registered the DLL: the sequence ends there.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("Fehler bei Registrierung"));
  EXPECT_LT(outcome.out.size(), 10000u);
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(json::accept(line)) << line;
  EXPECT_THAT(outcome.out, HasSubstr("regsvr32.exe /s"));
  EXPECT_THAT(outcome.err, Not(HasSubstr("yyyy")));
}

// A folder named by a Windows tool in Windows-1252 bytes.
TEST_F(HardeningTest, AFolderNameInWindows1252IsLoadedAndTheHostFileWritten) {
  fs::create_directories(scratch / "install/Gr\xFCn");
  std::ofstream(scratch / "install/Gr\xFCn/ZETLoad16.cfg")
      << "APPNAME = Gr\xFCn\r\nLISPLOAD = gr\xFCn.lsp\r\n";
  std::ofstream(scratch / "install/Gr\xFCn/gr\xFCn.lsp") << "(princ)";
  const auto outcome = Shell("", HostArgs());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("Grün/grün.lsp"));
  json host;
  EXPECT_NO_THROW(host = json::parse(ReadAll(scratch / "host.json")));
}

}  // namespace
