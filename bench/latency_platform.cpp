/*
 * Simulates slow storage by sleeping before an operation and then handing it to the wrapped
 * platform, whose result or exception reaches the caller unchanged. Latency::Pay has one body for
 * Windows and one for POSIX; both fix a deadline on a clock that wall-time changes don't move and
 * sleep until it has passed. The decorator holds references to the wrapped platform and the
 * latency, so both must outlive it. The wait precedes the call, so a failed or empty answer costs
 * as much as a good one.
 */
#include "latency_platform.h"

#ifdef _WIN32
#include "win32/windows_api.h"
// After <windows.h>:
#include <mmsystem.h>
// The port's member, not the W function's macro.
#undef MessageBox
#else
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#endif

namespace zet::bench {

#ifdef _WIN32
namespace {

// NtDelayExecution waits in units of 100 ns (Sleep only in whole milliseconds); a relative
// wait is negative.
using DelayExecution = LONG(NTAPI*)(BOOLEAN alertable, const LARGE_INTEGER* interval);

// Looked up once, at the first call, and kept for the process. Null when the export is not found,
// so Pay tests it before calling.
DelayExecution Delay() {
  static const auto delay = reinterpret_cast<DelayExecution>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
  return delay;
}

long long Now100ns() {
  static const auto frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  // Computed in double because count * 10,000,000 would overflow a 64-bit integer: with a 10 MHz
  // counter, after about 25.6 hours of counting. Only differences between two results have a
  // meaning.
  return static_cast<long long>(static_cast<double>(count.QuadPart) * 1e7 /
                                static_cast<double>(frequency));
}

}  // namespace

void Latency::Pay() const {
  if (nanoseconds_ <= 0) return;
  // From here on the unit is 100 ns: 1.5 ms is 1,500,000 ns, or 15,000 units. A latency under 100
  // ns becomes 0 and the loop never waits.
  const long long until = Now100ns() + nanoseconds_ / 100;
  // The remainder is measured anew in each round, so a wait that ends early is followed by another
  // for what is left.
  for (long long left; (left = until - Now100ns()) > 0;) {
    LARGE_INTEGER interval;
    interval.QuadPart = -left;
    if (Delay() != nullptr) {
      Delay()(FALSE, &interval);
    } else {
      // Rounded up to whole milliseconds: 15,000 units give Sleep(2). Rounding down would make the
      // last fraction Sleep(0) and spin until the deadline.
      Sleep(static_cast<DWORD>((left + 9999) / 10000));
    }
  }
}

// The system's timer at its finest (1 ms on Windows; Wine's waits are finer already).
void WakeSleepsOnTime() { timeBeginPeriod(1); }
#else
void Latency::Pay() const {
  if (nanoseconds_ <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  // The sum can exceed one second, but tv_nsec must stay below 1,000,000,000 or the sleep is
  // refused. 900,000,000 + 250,000,000 carries one second and leaves 150,000,000.
  const long total = until.tv_nsec + nanoseconds_;
  until.tv_sec += total / 1000000000L;
  until.tv_nsec = total % 1000000000L;
  // clock_nanosleep returns its error instead of setting errno. After a signal the same absolute
  // deadline is reused, so interruptions don't lengthen the wait; any other result ends the loop.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// 1 is the smallest usable slack, since 0 would restore the thread's default.
void WakeSleepsOnTime() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }
#endif

std::vector<platform::DirectoryEntry> LatencyPlatform::ListDirectory(const std::string& pattern) {
  latency_.Pay();
  return inner_.ListDirectory(pattern);
}
platform::PathKind LatencyPlatform::GetPathKind(const std::string& path) {
  latency_.Pay();
  return inner_.GetPathKind(path);
}
platform::PathFacts LatencyPlatform::LookUpPath(const std::string& path) {
  latency_.Pay();
  return inner_.LookUpPath(path);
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
// One wait however many values are passed, even for an empty list.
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
bool LatencyPlatform::MayWriteMachineClasses() {
  latency_.Pay();
  return inner_.MayWriteMachineClasses();
}
// The process object comes straight from the wrapped platform, so calls on it don't pass through
// this decorator.
std::unique_ptr<platform::Process> LatencyPlatform::StartProcess(
    const std::string& program, const std::vector<std::string>& arguments, int window_style) {
  return inner_.StartProcess(program, arguments, window_style);
}
void LatencyPlatform::Sleep(int milliseconds) { inner_.Sleep(milliseconds); }
std::unique_ptr<platform::Process> LatencyPlatform::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  return inner_.StartProcessWithArgumentText(program, argument_text, window_style);
}
// The wrapped platform's clock, so paid waits show in it only if that clock follows real time.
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
