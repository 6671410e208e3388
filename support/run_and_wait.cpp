#include "support/run_and_wait.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "ports/platform.h"

namespace zet {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Waits at most one polling interval for the program to end. Process::Wait also returns early
// for a UI message, and at once for a program that has ended with the exit code 259 itself;
// when the program still reads as running, the rest of the interval is slept, so the loop
// never looks more often than once per interval at a program it cannot tell from a running one.
void WaitOneInterval(platform::Platform& platform, platform::Process& process,
                     std::int32_t poll_interval_ms) {
  const double before = platform.SecondsSinceMidnight();
  process.Wait(poll_interval_ms);
  if (process.ExitCode() != platform::kStillActive) return;
  const double waited_ms = SecondsSince(platform, before) * 1000.0;
  if (waited_ms < poll_interval_ms) {
    platform.Sleep(static_cast<int>(poll_interval_ms - waited_ms));
  }
}

}  // namespace

std::optional<std::int32_t> RunAndWait(platform::Platform& platform, const std::string& program,
                                       const std::vector<std::string>& arguments, int window_style,
                                       double time_limit, std::int32_t poll_interval_ms) {
  // A negative interval would mean an endless wait to the system.
  poll_interval_ms = std::max<std::int32_t>(poll_interval_ms, 0);

  std::unique_ptr<platform::Process> process;
  try {
    process = platform.StartProcess(program, arguments, window_style);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!process) return std::nullopt;

  try {
    const double start = platform.SecondsSinceMidnight();
    for (;;) {
      platform.PumpMessages();
      const std::int32_t exit_code = process->ExitCode();
      // The program is not stopped when the time runs out; it goes on running unobserved.
      if (time_limit > 0 && SecondsSince(platform, start) > time_limit) return exit_code;
      if (exit_code != platform::kStillActive) return exit_code;
      WaitOneInterval(platform, *process, poll_interval_ms);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

double SecondsSince(platform::Platform& platform, double start) {
  double now = platform.SecondsSinceMidnight();
  if (now < start) now += kSecondsPerDay;
  return now - start;
}

}  // namespace zet
