#include "latency_platform.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace zet::bench {

void Latency::Pay() const {
  if (nanoseconds_ <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const long total = until.tv_nsec + nanoseconds_;
  until.tv_sec += total / 1000000000L;
  until.tv_nsec = total % 1000000000L;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void WakeSleepsOnTime() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

std::vector<platform::DirectoryEntry> LatencyPlatform::ListDirectory(const std::string& pattern) {
  latency_.Pay();
  return inner_.ListDirectory(pattern);
}
platform::PathKind LatencyPlatform::GetPathKind(const std::string& path) {
  latency_.Pay();
  return inner_.GetPathKind(path);
}
platform::LocalTime LatencyPlatform::ModificationTime(const std::string& path) {
  latency_.Pay();
  return inner_.ModificationTime(path);
}
std::string LatencyPlatform::ReadFile(const std::string& path, std::size_t max_bytes) {
  latency_.Pay();
  return inner_.ReadFile(path, max_bytes);
}
void LatencyPlatform::WriteFile(const std::string& path, const std::string& bytes) {
  latency_.Pay();
  inner_.WriteFile(path, bytes);
}
std::string LatencyPlatform::AnsiToUtf8(const std::string& ansi) { return inner_.AnsiToUtf8(ansi); }
std::string LatencyPlatform::Utf8ToAnsi(const std::string& utf8) { return inner_.Utf8ToAnsi(utf8); }
std::optional<std::string> LatencyPlatform::RegistryRead(platform::RegistryRoot root,
                                                         const std::string& key,
                                                         const std::string& name) {
  latency_.Pay();
  return inner_.RegistryRead(root, key, name);
}
void LatencyPlatform::RegistryWrite(platform::RegistryRoot root, const std::string& key,
                                    const std::string& name, const std::string& value) {
  latency_.Pay();
  inner_.RegistryWrite(root, key, name, value);
}
void LatencyPlatform::RegistryWriteDefault(platform::RegistryRoot root, const std::string& key,
                                           const std::string& name, const std::string& value) {
  latency_.Pay();
  inner_.RegistryWriteDefault(root, key, name, value);
}
std::optional<std::vector<platform::RegistryNamedValue>> LatencyPlatform::RegistryReadValues(
    platform::RegistryRoot root, const std::string& key) {
  latency_.Pay();
  return inner_.RegistryReadValues(root, key);
}
void LatencyPlatform::RegistryWriteDefaults(
    platform::RegistryRoot root, const std::string& key,
    const std::vector<platform::RegistryNamedValue>& values) {
  latency_.Pay();
  inner_.RegistryWriteDefaults(root, key, values);
}
std::optional<std::vector<std::string>> LatencyPlatform::RegistrySubKeys(
    platform::RegistryRoot root, const std::string& key) {
  latency_.Pay();
  return inner_.RegistrySubKeys(root, key);
}
void LatencyPlatform::SaveRegistry() {
  latency_.Pay();
  inner_.SaveRegistry();
}
std::unique_ptr<platform::Process> LatencyPlatform::StartProcess(
    const std::string& program, const std::vector<std::string>& arguments, int window_style) {
  return inner_.StartProcess(program, arguments, window_style);
}
void LatencyPlatform::Sleep(int milliseconds) { inner_.Sleep(milliseconds); }
std::unique_ptr<platform::Process> LatencyPlatform::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  return inner_.StartProcessWithArgumentText(program, argument_text, window_style);
}
std::int64_t LatencyPlatform::MonotonicMilliseconds() { return inner_.MonotonicMilliseconds(); }
platform::LocalTime LatencyPlatform::LocalNow() { return inner_.LocalNow(); }
void LatencyPlatform::PumpMessages() { inner_.PumpMessages(); }
platform::ModuleFacts LatencyPlatform::Module() { return inner_.Module(); }
std::string LatencyPlatform::ComputerName() { return inner_.ComputerName(); }
std::string LatencyPlatform::RegistrationToolPath() { return inner_.RegistrationToolPath(); }
void LatencyPlatform::MessageBox(const std::string& text, const std::string& title) {
  inner_.MessageBox(text, title);
}

}  // namespace zet::bench
