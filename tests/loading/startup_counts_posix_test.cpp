// What one more application costs a whole start-up on disk: file-system and registry operations
// on the platform port, member calls on the host port. Installations of 4 and 8 applications
// (each naming two LISP files, a VLX, a project and a menu) are started twice each; the
// difference, per added application, is the loader's cost per application. Each cost is a
// budget: a change that adds I/O or host calls per application beyond it fails here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/disk_start_up.h"
#include "fakes/generated_installation.h"

namespace zet::testing {
namespace {

struct Runs {
  PortCounts first;   // nothing stored or loaded
  PortCounts second;  // the state the first left
};

Runs StartTwice(const std::filesystem::path& base, int applications) {
  const auto root = base / "install";
  WriteGeneratedInstallation(root, applications);
  Runs runs;
  const auto first = RunStartUpOnDisk(root, base / "state", base / "host.json");
  const auto second = RunStartUpOnDisk(root, base / "state", base / "host.json");
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(second.result, 0);
  runs.first = first.counts;
  runs.second = second.counts;
  return runs;
}

struct PerApplication {
  double file_system;
  double registry;
  double host;
};

PerApplication Added(const PortCounts& small, const PortCounts& large, int added) {
  return {static_cast<double>(large.file_system - small.file_system) / added,
          static_cast<double>(large.registry - small.registry) / added,
          static_cast<double>(large.host - small.host) / added};
}

class StartUpCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("zet-counts-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
  }
  void TearDown() override { std::filesystem::remove_all(base_); }
  std::filesystem::path base_;
};

TEST_F(StartUpCounts, EachApplicationStaysWithinItsBudgetOfOperations) {
  const auto small = StartTwice(base_ / "4", 4);
  const auto large = StartTwice(base_ / "8", 8);

  // First run, per application: the configuration read (the root's listing tells folders from
  // files) and the customisation file test; no registry request of its own (the store's
  // sections are read whole and the defaults stored with one request for all applications);
  // two LISP loads, a VLX load, the project load and the menu load.
  const auto first = Added(small.first, large.first, 4);
  EXPECT_LE(first.file_system, 2);
  EXPECT_EQ(first.registry, 0);
  EXPECT_LE(first.host, 5);
  EXPECT_GE(first.host, 5);  // the five loads themselves: fewer, and something was not loaded

  // Second run: the configuration read, the choice found stored in the sections read whole
  // (nothing written: the default stands there already); the three LISP commands and, read once
  // from the host's collections, the group's menu file and name and the project's file.
  const auto second = Added(small.second, large.second, 4);
  EXPECT_LE(second.file_system, 1);
  EXPECT_EQ(second.registry, 0);
  EXPECT_LE(second.host, 6);
}

}  // namespace
}  // namespace zet::testing
