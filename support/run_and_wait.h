#pragma once

// Starting a program and waiting for its end (ZET_Shell).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zet::platform {
class Platform;
}

namespace zet {

// Starts the program with its arguments and waits until the program ends or `time_limit` seconds (0
// or less: no limit) have passed, letting the UI run at least once per `poll_interval_ms`. Returns
// the exit code (259 when the time ran out), or nullopt when the program could not be started or
// observed. Time is measured on the platform's monotonic clock.
std::optional<std::int32_t> RunAndWait(platform::Platform& platform, const std::string& program,
                                       const std::vector<std::string>& arguments, int window_style,
                                       double time_limit, std::int32_t poll_interval_ms);

}  // namespace zet
