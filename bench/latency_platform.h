#pragma once

// The platform port as seen from a slow share: a decorator that waits a fixed latency before
// every blocking operation and then passes it on unchanged. The blocking operations are the
// ones the counting decorator counts (fakes/counting_ports.h), so time and counts describe the
// same calls:
//   file system  ListDirectory, GetPathKind, LookUpPath, ModificationTime, ReadFile, WriteFile
//   (AppendFile
//                is the port's default, a read and a write through this decorator)
//   registry     RegistryRead, RegistryReadValues, RegistryWrite, RegistryWriteDefault,
//                RegistryWriteDefaults (one request for its values), RegistrySubKeys, SaveRegistry,
//                MayWriteMachineClasses
// Every call pays, whatever the adapter below caches: each one is a round trip the loader asks
// for. Text conversions, the clock, message pumping, module facts and process starts do not pay.
// POSIX and Windows.

#include <memory>
#include <string>
#include <vector>

#include "ports/platform.h"

namespace zet::bench {

// A fixed wait, slept to an absolute deadline so that a wake-up late by the scheduler does not
// add to the next wait. Safe to call from any thread.
class Latency {
 public:
  explicit Latency(double milliseconds) : nanoseconds_(static_cast<long>(milliseconds * 1e6)) {}
  void Pay() const;
  double milliseconds() const { return static_cast<double>(nanoseconds_) / 1e6; }

 private:
  long nanoseconds_;
};

// Asks the kernel to wake this thread's sleeps on time (timer slack of 1 ns instead of 50 us);
// threads started afterwards inherit it. On Windows: the system timer at 1 ms.
void WakeSleepsOnTime();

class LatencyPlatform : public platform::Platform {
 public:
  LatencyPlatform(platform::Platform& inner, const Latency& latency)
      : inner_(inner), latency_(latency) {}

  std::vector<platform::DirectoryEntry> ListDirectory(const std::string& pattern) override;
  platform::PathKind GetPathKind(const std::string& path) override;
  platform::PathFacts LookUpPath(const std::string& path) override;
  platform::LocalTime ModificationTime(const std::string& path) override;
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override;
  void WriteFile(const std::string& path, const std::string& bytes) override;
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
  void Sleep(int milliseconds) override;
  std::unique_ptr<platform::Process> StartProcessWithArgumentText(const std::string& program,
                                                                  const std::string& argument_text,
                                                                  int window_style) override;
  std::int64_t MonotonicMilliseconds() override;
  platform::LocalTime LocalNow() override;
  void PumpMessages() override;
  platform::ModuleFacts Module() override;
  std::string ComputerName() override;
  std::string RegistrationToolPath() override;
  void MessageBox(const std::string& text, const std::string& title) override;

 private:
  platform::Platform& inner_;
  const Latency& latency_;
};

}  // namespace zet::bench
