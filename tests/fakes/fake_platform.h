#pragma once

// An in-memory platform for tests: files and folders (paths compare without regard to letter
// case, listings in the port's order), a registry, scripted processes with a fake clock,
// recorded message boxes.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ports/platform.h"

namespace zet::testing {

struct RecordedMessageBox {
  std::string text;
  std::string title;
};

struct StartedProcess {
  std::string program;
  std::vector<std::string> arguments;  // for an argument text: the words read from it
  std::string command_line;            // JoinCommandLine of the two, or CommandLineWithText
  int window_style = 0;
};

// How a scripted program behaves once started.
struct ProcessScript {
  bool start_fails = false;    // StartProcess throws
  bool observe_fails = false;  // ExitCode throws
  std::int32_t exit_code = 0;
  std::int64_t runs_ms = 0;  // fake-clock milliseconds until it ends
};

class FakePlatform : public platform::Platform {
 public:
  FakePlatform();

  // Set-up.
  void AddFolder(const std::string& path, bool hidden = false);
  // Adds the parent folders as needed.
  void AddFile(const std::string& path, const std::string& bytes = "",
               platform::LocalTime modified = {2024, 5, 6, 14, 5, 59}, bool hidden = false);
  void Remove(const std::string& path);
  bool HasFile(const std::string& path) const;
  std::string FileContent(const std::string& path) const;
  std::set<std::string> fail_reads;   // upper-cased paths whose ReadFile throws
  std::set<std::string> fail_writes;  // upper-cased paths whose WriteFile throws
  std::set<std::string> fail_times;   // upper-cased paths whose ModificationTime throws
  bool fail_listing = false;

  // Registry: "KEY\PATH" -> value; helpers for tests.
  void SetRegistryValue(const std::string& key, const std::string& name, const std::string& value,
                        platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);
  std::optional<std::string> RegistryValue(
      const std::string& key, const std::string& name,
      platform::RegistryRoot root = platform::RegistryRoot::CurrentUser) const;
  bool fail_registry_writes = false;
  bool fail_registry_reads = false;
  int registry_writes = 0;

  int registry_saves = 0;
  bool fail_registry_saves = false;
  // What MayWriteMachineClasses answers: false plays a standard user.
  bool may_write_machine_classes = true;

  // Processes: the script for the next start (default: ends at once with exit code 0), chosen
  // by the joined command line.
  std::function<ProcessScript(const std::string& command_line)> process_script;
  std::vector<StartedProcess> started;
  std::int64_t clock_ms = 1000;  // the monotonic clock; Sleep and Wait advance it
  platform::LocalTime now = {2024, 5, 6, 12, 0, 0};  // LocalNow
  int pumps = 0;
  int sleeps = 0;

  platform::ModuleFacts module;
  std::string computer_name = "ws1";
  std::vector<RecordedMessageBox> message_boxes;

  // platform::Platform
  std::vector<platform::DirectoryEntry> ListDirectory(const std::string& pattern) override;
  platform::PathKind GetPathKind(const std::string& path) override;
  platform::LocalTime ModificationTime(const std::string& path) override;
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override;
  void WriteFile(const std::string& path, const std::string& bytes) override;
  std::string AnsiToUtf8(const std::string& ansi) override { return ansi; }
  std::string Utf8ToAnsi(const std::string& utf8) override { return utf8; }
  std::optional<std::string> RegistryRead(platform::RegistryRoot root, const std::string& key,
                                          const std::string& name) override;
  void RegistryWrite(platform::RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value) override;
  // Names come upper-cased: the fake keeps no other spelling.
  std::optional<std::vector<platform::RegistryNamedValue>> RegistryReadValues(
      platform::RegistryRoot root, const std::string& key) override;
  std::optional<std::vector<std::string>> RegistrySubKeys(platform::RegistryRoot root,
                                                          const std::string& key) override;
  void SaveRegistry() override;
  bool MayWriteMachineClasses() override { return may_write_machine_classes; }
  std::unique_ptr<platform::Process> StartProcess(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  int window_style) override;
  std::unique_ptr<platform::Process> StartProcessWithArgumentText(const std::string& program,
                                                                  const std::string& argument_text,
                                                                  int window_style) override;
  void Sleep(int milliseconds) override;
  std::int64_t MonotonicMilliseconds() override { return clock_ms; }
  platform::LocalTime LocalNow() override { return now; }
  void PumpMessages() override { ++pumps; }
  platform::ModuleFacts Module() override { return module; }
  std::string ComputerName() override { return computer_name; }
  void MessageBox(const std::string& text, const std::string& title) override {
    message_boxes.push_back({text, title});
  }

 private:
  struct Entry {
    std::string path;  // as added
    bool is_folder = false;
    bool hidden = false;
    std::string bytes;
    platform::LocalTime modified;
  };
  struct Key {
    std::string path;                           // as created
    std::map<std::string, std::string> values;  // upper-cased name -> value
    std::vector<std::string> names;             // as first written, in that order
  };
  // The port's file operations hold it: its read-only questions may come from several threads.
  // A copy of the platform (a saved state) gets a lock of its own.
  struct FilesMutex : std::mutex {
    FilesMutex() = default;
    FilesMutex(const FilesMutex&) : std::mutex() {}
    FilesMutex& operator=(const FilesMutex&) { return *this; }
  };
  mutable FilesMutex files_mutex_;
  std::vector<Entry> entries_;                                // insertion order
  std::unordered_map<std::string, std::size_t> entry_index_;  // upper-cased path -> entry
  std::vector<std::pair<platform::RegistryRoot, Key>> keys_;
  std::map<std::pair<platform::RegistryRoot, std::string>, std::size_t> key_index_;
  void AddEntry(Entry entry);
  Entry* Find(const std::string& path);
  const Entry* Find(const std::string& path) const;
  Key* FindKey(platform::RegistryRoot root, const std::string& key);
  std::unique_ptr<platform::Process> Start(StartedProcess start);
  const Key* FindKey(platform::RegistryRoot root, const std::string& key) const;
};

}  // namespace zet::testing
