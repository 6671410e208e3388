// A host that fails on any one member the start-up calls, one member at a time, on the sample
// installation read from disk: the start-up ends with 1025 and the host's message, or guards
// the failure and ends with 0; it never crashes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fakes/zetloader_program.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "platform/posix/posix_platform.h"

namespace zet::loader {
namespace {

namespace fs = std::filesystem;

class HostFaultTest : public testing::ScratchInstallation {
 protected:
  void SetUp() override {
    ScratchInstallation::SetUp();
    std::ifstream sample(fs::path(ZET_SOURCE_DIR) / "examples/host.json");
    sample_.assign(std::istreambuf_iterator<char>(sample), {});
    std::string root = (scratch / "install").string();
    std::replace(root.begin(), root.end(), '/', '\\');
    root = ReplaceAll(root, "\\", "\\\\");
    sample_ = ReplaceAll(sample_, "%INSTALL%", root);
  }
  static std::string ReplaceAll(std::string text, const std::string& what,
                                const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
      text.replace(at, what.size(), with);
    }
    return text;
  }

  struct Outcome {
    std::int16_t result = -1;
    std::string message;
    std::set<std::string> members;
  };
  // A first start-up on a fresh state folder, the host failing on `failing` (if set).
  Outcome Run(const std::string& failing, bool show_form) {
    fs::remove_all(scratch / "state");
    platform::posix::PosixPlatform platform(
        {(scratch / "install/ZETLoader").string(), (scratch / "state").string()});
    auto state = host::sim::ParseStateText(sample_, "host.json");
    if (!failing.empty()) state.fail = {failing};
    host::sim::Host host(state, platform);
    Outcome outcome;
    host.OnCall([&](const host::sim::Call& call) { outcome.members.insert(call.member); });
    Application loader(platform, nullptr);
    outcome.result = loader.InitLoader(host.Document(), outcome.message, show_form);
    return outcome;
  }

  std::string sample_;
};

TEST_F(HostFaultTest, EveryMemberFailingAloneGives1025WithItsMessageOrAGuarded0) {
  for (const bool show_form : {false, true}) {
    const auto clean = Run("", show_form);
    ASSERT_EQ(clean.result, kResultDone) << clean.message;
    ASSERT_GT(clean.members.size(), 10u);
    for (const auto& member : clean.members) {
      SCOPED_TRACE(member + (show_form ? " with the dialog" : ""));
      const auto outcome = Run(member, show_form);
      if (outcome.result == kResultDone) {
        EXPECT_EQ(outcome.message, "");
      } else {
        EXPECT_EQ(outcome.result, kResultFailed);
        EXPECT_EQ(outcome.message, "Simulated failure of " + member);
      }
    }
  }
}

}  // namespace
}  // namespace zet::loader
