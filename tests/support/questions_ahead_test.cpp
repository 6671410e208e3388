// File-system questions asked ahead: the answers are those the platform gives, exceptions
// included, each taken once; what changes the file system drops the answers asked before it;
// no more questions are in flight than the setting allows.

#include "support/questions_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_platform.h"
#include "support/error.h"

namespace zet {
namespace {

// The test platform, watching its reads: how many, and how many at once at the most.
class WatchedPlatform : public testing::FakePlatform {
 public:
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override {
    const int now = ++inside_;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --inside_;
    ++reads;
    return FakePlatform::ReadFile(path, max_bytes);
  }
  // Waits (up to a generous bound) until `count` reads have been answered.
  void AwaitReads(int count) const {
    for (int i = 0; i < 5000 && reads < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::atomic<int> reads{0};
  std::atomic<int> most{0};

 private:
  std::atomic<int> inside_{0};
};

// The answer as text, an exception as its message, so that answers compare as a whole.
template <typename Ask>
std::string Told(Ask&& ask) {
  try {
    return "answer " + ask();
  } catch (const std::exception& error) {
    return std::string("error ") + error.what();
  }
}

std::string KindText(platform::PathKind kind) {
  return kind == platform::PathKind::File     ? "file"
         : kind == platform::PathKind::Folder ? "folder"
                                              : "missing";
}

class QuestionsAheadTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  QuestionsAheadTest() {
    platform.AddFile("C:\\Share\\A\\ZETLoad16.cfg", "APPNAME = A", {2024, 1, 2, 3, 4, 5});
    platform.AddFile("C:\\Share\\B\\ZETLoad16.cfg", std::string(64, 'x'));
    platform.AddFolder("C:\\Share\\C\\ZETLoad16.cfg");
    platform.fail_reads.insert("C:\\SHARE\\D\\ZETLOAD16.CFG");
    platform.AddFile("C:\\Share\\D\\ZETLoad16.cfg", "locked");
  }
  WatchedPlatform platform;
};

TEST_P(QuestionsAheadTest, EachAnswerIsThePlatformsOwnExceptionsIncluded) {
  const std::vector<std::string> paths = {"C:\\Share\\A\\ZETLoad16.cfg",
                                          "C:\\Share\\B\\ZETLoad16.cfg",   // too large for 32 bytes
                                          "C:\\Share\\C\\ZETLoad16.cfg",   // a folder
                                          "C:\\Share\\D\\ZETLoad16.cfg",   // refused
                                          "C:\\Share\\E\\ZETLoad16.cfg"};  // missing
  std::vector<std::string> direct;
  for (const auto& path : paths) {
    direct.push_back(Told([&] { return platform.ReadFile(path, 32); }));
    direct.push_back(KindText(platform.GetPathKind(path)));
    const auto facts = platform.LookUpPath(path);
    direct.push_back(KindText(facts.kind) + (facts.modified ? " with a time" : ""));
  }
  const int direct_reads = platform.reads;

  QuestionsAhead ahead(platform, GetParam());
  for (const auto& path : paths) {
    ahead.AskReadFile(path, 32);
    ahead.AskPathKind(path);
    ahead.AskLookUpPath(path);
  }
  std::vector<std::string> told;
  for (const auto& path : paths) {
    told.push_back(Told([&] { return ahead.ReadFile(path, 32); }));
    told.push_back(KindText(ahead.GetPathKind(path)));
    const auto facts = ahead.LookUpPath(path);
    told.push_back(KindText(facts.kind) + (facts.modified ? " with a time" : ""));
  }
  EXPECT_EQ(told, direct);
  EXPECT_EQ(direct[0], "answer APPNAME = A");
  EXPECT_EQ(direct[9], "error Permission denied: C:\\Share\\D\\ZETLoad16.cfg");
  // Every read was asked once, ahead; none again when the caller took it.
  EXPECT_EQ(platform.reads, 2 * direct_reads);
}

TEST_P(QuestionsAheadTest, NoMoreQuestionsAreInFlightThanTheSettingAllows) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back("C:\\Share\\N" + std::to_string(i) + "\\ZETLoad16.cfg");
    platform.AddFile(paths.back(), "APPNAME = N" + std::to_string(i));
  }
  QuestionsAhead ahead(platform, GetParam());
  for (const auto& path : paths) ahead.AskReadFile(path, 100);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ahead.ReadFile(paths[i], 100), "APPNAME = N" + std::to_string(i));
  }
  EXPECT_EQ(platform.reads, 40);
  EXPECT_LE(static_cast<std::size_t>(platform.most), GetParam());
}

INSTANTIATE_TEST_SUITE_P(InFlight, QuestionsAheadTest, ::testing::Values(1, 3, 32));

TEST(QuestionsAhead, AQuestionNotAskedAheadOrAskedAgainGoesToThePlatform) {
  WatchedPlatform platform;
  platform.AddFile("C:\\a.cfg", "a");
  platform.AddFile("C:\\b.cfg", "b");
  QuestionsAhead ahead(platform, 4);
  ahead.AskReadFile("C:\\a.cfg", 10);
  EXPECT_EQ(ahead.ReadFile("C:\\a.cfg", 10), "a");
  EXPECT_EQ(platform.reads, 1);
  // Taken once: the second time the platform is asked, as with another limit or another file.
  EXPECT_EQ(ahead.ReadFile("C:\\a.cfg", 10), "a");
  EXPECT_THROW(ahead.ReadFile("C:\\a.cfg", 0), Error);
  EXPECT_EQ(ahead.ReadFile("C:\\b.cfg", 10), "b");
  EXPECT_EQ(platform.reads, 4);
}

struct Change {
  const char* label;
  std::function<void(platform::Platform&)> make;
};

class WhatChangesFiles : public ::testing::TestWithParam<Change> {};

TEST_P(WhatChangesFiles, DropsTheAnswersAskedBeforeIt) {
  WatchedPlatform platform;
  platform.AddFile("C:\\Share\\a.cfg", "old");
  QuestionsAhead ahead(platform, 4);
  // The platform's reads are slow, so that after a few answers the workers ask ahead.
  for (int i = 0; i < 8; ++i) {
    ahead.AskReadFile("C:\\Share\\a.cfg", 10);
    ASSERT_EQ(ahead.ReadFile("C:\\Share\\a.cfg", 10), "old");
  }
  const int before = platform.reads;
  ahead.AskReadFile("C:\\Share\\a.cfg", 10);
  platform.AwaitReads(before + 1);  // answered ahead, with the old text
  ASSERT_EQ(platform.reads, before + 1);
  platform.FakePlatform::WriteFile("C:\\Share\\a.cfg", "new");
  GetParam().make(ahead);
  EXPECT_EQ(ahead.ReadFile("C:\\Share\\a.cfg", 10), "new");
  EXPECT_EQ(platform.reads, before + 2);
}

// A local disk: the caller asks each question itself, and no worker ever reads.
TEST(QuestionsAhead, QuickAnswersAreAskedByTheCallerAlone) {
  testing::FakePlatform platform;
  platform.AddFile("C:\\a.cfg", "a");
  QuestionsAhead ahead(platform, 32);
  ahead.AskReadFile("C:\\a.cfg", 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform.FakePlatform::WriteFile("C:\\a.cfg", "b");
  // Not answered ahead: the caller's read sees the file as it is now.
  EXPECT_EQ(ahead.ReadFile("C:\\a.cfg", 10), "b");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WhatChangesFiles,
    ::testing::Values(
        Change{"Write", [](platform::Platform& p) { p.WriteFile("C:\\Share\\b.cfg", "b"); }},
        Change{"Append", [](platform::Platform& p) { p.AppendFile("C:\\Share\\c.log", "c", 99); }},
        Change{"ProcessStart",
               [](platform::Platform& p) { p.StartProcess("regsvr32.exe", {}, 0); }},
        Change{"RegistrySave", [](platform::Platform& p) { p.SaveRegistry(); }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zet
