#pragma once

// Running the built zetloader program on a scratch copy of the sample installation, as a user
// or an administrator runs it. POSIX only.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/scratch_folder.h"

namespace zet::testing {

struct ProgramOutcome {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Copies examples/install to a scratch folder of the running test.
class ScratchInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = scratch_folder_.path();
    std::filesystem::copy(std::filesystem::path(ZET_SOURCE_DIR) / "examples/install",
                          scratch / "install", std::filesystem::copy_options::recursive);
  }

  // Runs zetloader with `args`, its state folder in the scratch folder.
  ProgramOutcome RunZetloader(const std::vector<std::string>& args) const {
    std::string command = "ZETLOADER_STATE_DIR=" + Quote((scratch / "state").string()) + " " +
                          Quote(std::string(ZET_BINARY_DIR) + "/bin/zetloader");
    for (const auto& arg : args) command += " " + Quote(arg);
    command += " 2>" + Quote((scratch / "stderr.txt").string());
    ProgramOutcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) outcome.out += buffer;
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(scratch / "stderr.txt");
    outcome.err.assign(std::istreambuf_iterator<char>(err), {});
    return outcome;
  }

  std::filesystem::path scratch;

 private:
  ScratchFolder scratch_folder_;
  static std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
};

}  // namespace zet::testing

#endif
