// The start-up with one file-system question in flight and with many: on a generated
// installation on disk (with a DLL that is registered already, a configuration that is a
// folder, a menu whose customisation file exists and one without), both give the same host
// calls, messages, trace, stored values and platform operations, run after run.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/counting_ports.h"
#include "fakes/generated_installation.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "platform/posix/posix_platform.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void PutFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Observed {
  int result = 0;
  std::string message;
  std::vector<std::string> host_calls;  // member and arguments, in call order
  std::vector<std::string> message_boxes;
  std::vector<std::string> trace;  // without the date and time
  std::string registry;
  std::string host_state;
  PortCounts counts;
};

class QuestionsInFlight : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("zet-in-flight-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    root_ = base_ / "install";
    WriteGeneratedInstallation(root_, 120);
    // A configuration that cannot be read (a folder of that name): no application there.
    fs::remove(root_ / "App0007" / "ZETLoad16.cfg");
    fs::create_directories(root_ / "App0007" / "ZETLoad16.cfg");
    // The last application registers a DLL whose record holds this machine's stamp.
    const auto dll = root_ / "App0120" / "tools.dll";
    PutFile(dll, "MZ");
    std::ofstream(root_ / "App0120" / "ZETLoad16.cfg", std::ios::app)
        << "DLLREGISTER = tools.dll\r\n";
    platform::posix::PosixPlatform platform({(root_ / "ZETLoader").string(), ""});
    const auto windows_dll = "\\" + ReplaceAll(dll.string().substr(1), "/", "\\");
    PutFile(dll.string() + ".zetreg",
            GetMachineName(platform) + ":" + GetFileDateStamp(platform, windows_dll) + "\r\n");
  }
  void TearDown() override { fs::remove_all(base_); }

  // One start-up of the installation with its own state folder, host file and trace.
  Observed StartUp(const std::string& run, std::size_t in_flight) {
    Observed seen;
    const auto state = base_ / ("state-" + run);
    const auto host_file = base_ / ("host-" + run + ".json");
    const auto trace_file = base_ / ("trace-" + run + ".txt");
    fs::remove(trace_file);
    ::setenv("ZETLOADER_TRACE", trace_file.c_str(), 1);
    platform::posix::PosixPlatform platform({(root_ / "ZETLoader").string(), state.string()});
    platform.SetMessageBoxObserver([&](const std::string& text, const std::string& title) {
      seen.message_boxes.push_back(title + ": " + text);
    });
    CountingPlatform counting(platform, seen.counts);
    host::sim::Host host(host::sim::LoadStateFile(platform, host_file.string()), platform);
    {
      loader::Application loader(counting);
      loader.questions_in_flight = in_flight;
      seen.result = loader.InitLoader(CountingDocument(host.Document(), seen.counts), seen.message);
    }
    ::unsetenv("ZETLOADER_TRACE");
    for (const auto& call : host.transcript()) {
      seen.host_calls.push_back(call.object + " " + call.member + " " + call.args.dump());
    }
    host::sim::SaveStateFile(platform, host_file.string(), host.state());
    seen.host_state = FileText(host_file);
    seen.registry = FileText(state / "registry.reg");
    std::istringstream lines(FileText(trace_file));
    for (std::string line; std::getline(lines, line);) {
      seen.trace.push_back(line.size() > 20 ? line.substr(20) : line);  // "yyyy-mm-dd hh:mm:ss "
    }
    return seen;
  }

  fs::path base_;
  fs::path root_;
};

void ExpectSame(const Observed& one, const Observed& many) {
  EXPECT_EQ(one.result, many.result);
  EXPECT_EQ(one.message, many.message);
  EXPECT_EQ(one.host_calls, many.host_calls);
  EXPECT_EQ(one.message_boxes, many.message_boxes);
  EXPECT_EQ(one.trace, many.trace);
  EXPECT_EQ(one.registry, many.registry);
  EXPECT_EQ(one.host_state, many.host_state);
  EXPECT_EQ(one.counts.file_system, many.counts.file_system);
  EXPECT_EQ(one.counts.registry, many.counts.registry);
  EXPECT_EQ(one.counts.host, many.counts.host);
}

TEST_F(QuestionsInFlight, OneAndThirtyTwoGiveTheSameStartUpRunAfterRun) {
  const auto first_one = StartUp("one", 1);
  const auto first_many = StartUp("many", 32);
  ExpectSame(first_one, first_many);
  // What the runs did: every application but the one without a readable configuration
  // loaded, half of them from their customisation files, the DLL found registered.
  EXPECT_EQ(first_one.result, 0);
  EXPECT_TRUE(first_one.message_boxes.empty());
  const auto loads_of = [](const Observed& seen, const std::string& ending) {
    int count = 0;
    for (const auto& call : seen.host_calls) {
      count += call.find("MenuGroups.Load") != std::string::npos &&
               call.find(ending) != std::string::npos;
    }
    return count;
  };
  EXPECT_EQ(loads_of(first_one, ".CUI"), 60);
  EXPECT_EQ(loads_of(first_one, ".mns"), 59);
  const auto traced = [](const Observed& seen, const std::string& text) {
    for (const auto& line : seen.trace) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(traced(first_one, "App0007: no ZETLoad16.cfg, no application"));
  EXPECT_TRUE(traced(first_one, "tools.dll: registered already"));

  // The second run starts from the state the first left, the third after a menu went away.
  ExpectSame(StartUp("one", 1), StartUp("many", 32));
  fs::remove(root_ / "App0002" / "App0002.cui");
  fs::remove(root_ / "App0002" / "App0002.mns");
  const auto third_one = StartUp("one", 1);
  ExpectSame(third_one, StartUp("many", 32));
  EXPECT_EQ(third_one.result, 0);
}

}  // namespace
}  // namespace zet::testing
