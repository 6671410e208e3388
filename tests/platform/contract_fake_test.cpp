// The platform contract on the in-memory test platform (on every build).

#include "fakes/fake_platform.h"
#include "platform_contract.h"
#include "support/command_line.h"
#include "support/text.h"

namespace zet::platform::contract {
namespace {

// The test child is played by a process script: the commands of its words are done when it
// starts ("report" writes its file at once, "sleep" becomes the time it runs).
class FakeEnvironment {
 public:
  static constexpr bool kAnsiIsUtf8 = true;

  FakeEnvironment() {
    platform_.AddFolder(kRoot);
    platform_.AddFile(kChild, "MZ");
    platform_.process_script = [this](const std::string& command_line) {
      return PlayChild(SplitCommandLine(command_line));
    };
  }

  Platform& platform() { return platform_; }
  std::string Path(const std::string& relative) const { return kRoot + ("\\" + relative); }
  void PutFile(const std::string& relative, const std::string& bytes,
               LocalTime modified = {2024, 1, 2, 3, 4, 5}) {
    platform_.AddFile(Path(relative), bytes, modified);
  }
  void PutFolder(const std::string& relative) { platform_.AddFolder(Path(relative)); }
  std::string PutHiddenFile(const std::string& folder, const std::string& name) {
    platform_.AddFile(Path(folder + "\\" + name), "", {2024, 1, 2, 3, 4, 5}, true);
    return name;
  }
  std::string RegistryKey() const { return "Software\\ZET_Loader tests"; }
  std::string Child() const { return kChild; }

 private:
  static constexpr const char* kRoot = "C:\\Scratch";
  static constexpr const char* kChild = "C:\\Tools\\zet_test_child.exe";

  testing::ProcessScript PlayChild(const std::vector<std::string>& words) {
    testing::ProcessScript script;
    // As the system would: only an existing program file starts.
    script.start_fails = words.empty() || platform_.GetPathKind(words[0]) != PathKind::File;
    for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
      if (words[i] == "report") {
        std::string text = "0 0\n";
        for (std::size_t arg = 1; arg < words.size(); ++arg) text += words[arg] + "\n";
        platform_.AddFile(words[i + 1], text);
      } else if (words[i] == "sleep") {
        script.runs_ms = std::stoll(words[i + 1]);
      } else if (words[i] == "exit") {
        script.exit_code = std::stoi(words[i + 1]);
      }
    }
    return script;
  }

  testing::FakePlatform platform_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(TestPlatform, PlatformContract, FakeEnvironment);

}  // namespace
}  // namespace zet::platform::contract
