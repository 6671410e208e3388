// Writers killed at any moment: a reader finds the old or the new content, and the next writer
// in the folder leaves no stray file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"

namespace zet::platform::posix {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class KilledWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zet-killed-writer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `write` in a child process and kills it after `delay`; true when it was killed
  // before it finished.
  static bool KillWhileWriting(const std::function<void()>& write,
                               std::chrono::microseconds delay) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        write();
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }

  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
};

// A record file or the host file: both are replaced whole by the platform.
TEST_F(KilledWriterTest, AReplacedFileIsOldOrNewAndTheNextWriteCleansUp) {
  const auto file = root_ + "/tools.dll.zetreg";
  const std::string old_content(4 << 20, 'o');
  const std::string new_content(8 << 20, 'n');
  int killed = 0;
  for (int round = 0; round < 12; ++round) {
    std::ofstream(file, std::ios::binary) << old_content;
    killed += KillWhileWriting([&] { ReplaceFile(file, new_content); },
                               std::chrono::microseconds(500 * round));
    const auto seen = Content(file);
    EXPECT_TRUE(seen == old_content || seen == new_content) << "round " << round;
    ReplaceFile(file, "next run");  // the next writer in the folder
    EXPECT_THAT(Names(root_), ::testing::ElementsAre("tools.dll.zetreg")) << "round " << round;
  }
  EXPECT_GT(killed, 0);  // some rounds did stop a writer in the middle
}

TEST_F(KilledWriterTest, TheRegistryFileIsOldOrNewAndTheNextSaveCleansUp) {
  const auto state = root_ + "/state";
  const std::string key = "Software\\ZET";
  {
    PosixPlatform first({"/opt/zet/ZETLoader", state});
    first.RegistryWrite(RegistryRoot::CurrentUser, key, "Old", "1");
    first.SaveRegistry();
  }
  const auto before = Content(state + "/registry.reg");
  int killed = 0;
  for (int round = 0; round < 12; ++round) {
    killed += KillWhileWriting(
        [&] {
          PosixPlatform writer({"/opt/zet/ZETLoader", state});
          writer.RegistryWrite(RegistryRoot::CurrentUser, key, "Big" + std::to_string(round),
                               std::string(8 << 20, 'x'));
          writer.SaveRegistry();
        },
        std::chrono::microseconds(1000 * round));
    PosixPlatform reader({"/opt/zet/ZETLoader", state});
    EXPECT_EQ(reader.RegistryRead(RegistryRoot::CurrentUser, key, "Old"), "1") << round;
    reader.RegistryWrite(RegistryRoot::CurrentUser, key, "Next", std::to_string(round));
    reader.SaveRegistry();
    EXPECT_THAT(Names(state), ::testing::ElementsAre("registry.reg", "registry.reg.lock")) << round;
  }
  EXPECT_GT(killed, 0);
  EXPECT_THAT(Content(state + "/registry.reg"), HasSubstr("\"Next\"=\"11\""));
  EXPECT_THAT(before, HasSubstr("\"Old\"=\"1\""));
}

}  // namespace
}  // namespace zet::platform::posix
