#pragma once

// A folder of its own for one test below the system's temporary folder, removed with the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace zet::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zet-") + (test ? test->name() : "scratch");
    for (auto& c : name) {
      if (c == '/' || c == '\\') c = '_';  // parameterised tests are named "x/0"
    }
    std::random_device random;
    std::error_code error;
    do {
      path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
    } while (!std::filesystem::create_directories(path_, error) && !error);
    if (error) ADD_FAILURE() << "cannot create " << path_ << ": " << error.message();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zet::testing
