#pragma once

// Decorators on the two ports that count what the core asks of them: file-system and registry
// operations on the platform, member calls on the host (walked groups and projects included).
// Everything is passed on unchanged. The file-system questions may be counted from several
// threads at once, as the port allows.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/host.h"
#include "ports/platform.h"

namespace zet::testing {

struct PortCounts {
  long file_system = 0;  // listings, path tests, times, reads, writes
  long registry = 0;     // reads, writes, sub-key listings, saves
  long host = 0;         // every member call on the host's objects
};

class CountingPlatform : public platform::Platform {
 public:
  CountingPlatform(platform::Platform& inner, PortCounts& counts)
      : inner_(inner), counts_(counts) {}

  std::vector<platform::DirectoryEntry> ListDirectory(const std::string& pattern) override;
  platform::PathKind GetPathKind(const std::string& path) override;
  platform::PathFacts LookUpPath(const std::string& path) override;
  platform::LocalTime ModificationTime(const std::string& path) override;
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override;
  void WriteFile(const std::string& path, const std::string& bytes) override;
  void AppendFile(const std::string& path, const std::string& bytes,
                  std::size_t rotate_at) override;
  std::string AnsiToUtf8(const std::string& ansi) override;
  std::string Utf8ToAnsi(const std::string& utf8) override;
  std::optional<std::string> RegistryRead(platform::RegistryRoot root, const std::string& key,
                                          const std::string& name) override;
  void RegistryWrite(platform::RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value) override;
  void RegistryWriteDefault(platform::RegistryRoot root, const std::string& key,
                            const std::string& name, const std::string& value) override;
  std::optional<std::vector<platform::RegistryNamedValue>> RegistryReadValues(
      platform::RegistryRoot root, const std::string& key) override;
  void RegistryWriteDefaults(platform::RegistryRoot root, const std::string& key,
                             const std::vector<platform::RegistryNamedValue>& values) override;
  std::optional<std::vector<std::string>> RegistrySubKeys(platform::RegistryRoot root,
                                                          const std::string& key) override;
  void SaveRegistry() override;
  bool MayWriteMachineClasses() override;
  std::unique_ptr<platform::Process> StartProcess(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  int window_style) override;
  std::unique_ptr<platform::Process> StartProcessWithArgumentText(const std::string& program,
                                                                  const std::string& argument_text,
                                                                  int window_style) override;
  void Sleep(int milliseconds) override;
  std::int64_t MonotonicMilliseconds() override;
  void PumpMessages() override;
  platform::ModuleFacts Module() override;
  std::string ComputerName() override;
  std::string RegistrationToolPath() override;
  void MessageBox(const std::string& text, const std::string& title) override;

 private:
  // Every file-system count, so that questions counted on other threads are not lost.
  void CountFileSystem();

  platform::Platform& inner_;
  PortCounts& counts_;
  std::mutex file_system_mutex_;
};

// The document and the application it hands out, both counting into `counts`.
std::shared_ptr<host::Document> CountingDocument(std::shared_ptr<host::Document> inner,
                                                 PortCounts& counts);

}  // namespace zet::testing
