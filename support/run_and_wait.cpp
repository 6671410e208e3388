#include "support/run_and_wait.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "ports/platform.h"

namespace zet {
namespace {

// The time limit in whole milliseconds, 0 for none. Converted once, so that every later
// comparison is between integers and cannot depend on how a floating-point value is held.
std::int64_t LimitMilliseconds(double time_limit) {
  if (!(time_limit > 0)) return 0;  // NaN too: no limit, as for 0
  constexpr double kLongest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
  return std::max<std::int64_t>(
      static_cast<std::int64_t>(std::min(std::ceil(time_limit * 1000.0), kLongest)), 1);
}

// Waits at most one polling interval for the program to end. Process::Wait also returns early
// for a UI message, and at once for a program that has ended with the exit code 259 itself;
// when the program still reads as running, the rest of the interval is slept, so the loop
// never looks more often than once per interval at a program it cannot tell from a running one.
void WaitOneInterval(platform::Platform& platform, platform::Process& process,
                     std::int32_t poll_interval_ms) {
  const std::int64_t before = platform.MonotonicMilliseconds();
  process.Wait(poll_interval_ms);
  if (process.ExitCode() != platform::kStillActive) return;
  const std::int64_t waited_ms = platform.MonotonicMilliseconds() - before;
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
  const std::int64_t limit_ms = LimitMilliseconds(time_limit);

  std::unique_ptr<platform::Process> process;
  try {
    process = platform.StartProcess(program, arguments, window_style);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!process) return std::nullopt;

  try {
    const std::int64_t start = platform.MonotonicMilliseconds();
    for (;;) {
      platform.PumpMessages();
      const std::int32_t exit_code = process->ExitCode();
      // The program is not stopped when the time runs out; it goes on running unobserved.
      if (limit_ms > 0 && platform.MonotonicMilliseconds() - start > limit_ms) return exit_code;
      if (exit_code != platform::kStillActive) return exit_code;
      WaitOneInterval(platform, *process, poll_interval_ms);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zet
