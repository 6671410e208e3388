#pragma once

// The start-up's trace, for administrators who must find out why an application did not load:
// one line per decision and per host call, with its outcome and the text of every failure the
// loader otherwise passes over. Off unless a file is named; each line is appended with one
// write, so that start-ups sharing the file keep each other's lines, and a file that would pass
// its bound is renamed to one older file (its name + ".old") and begun afresh.

#include <cstddef>
#include <string>

namespace zet::platform {
class Platform;
}

namespace zet {

// The registry value (in the loader's "Settings" section) and the environment variable that
// name the trace file; the environment variable wins.
inline constexpr const char* kTraceSetting = "Trace";
inline constexpr const char* kTraceVariable = "ZETLOADER_TRACE";
// The value (same section) where a start-up notes why it could not write its trace.
inline constexpr const char* kTraceFailureSetting = "TraceFailure";
// A trace file that would pass this size becomes the older file, and a new one is begun.
inline constexpr std::size_t kTraceLimit = std::size_t{1} << 20;

class Trace {
 public:
  // The file the settings name, "" when the trace is off, with environment variables (%TEMP%)
  // expanded as Windows expands them (an unknown one stays as written). Never raises.
  static std::string ConfiguredFile(platform::Platform& platform);

  // A trace into `path` ("" for none, which is off).
  Trace(platform::Platform& platform, std::string path);

  bool on() const { return !path_.empty(); }
  // Appends the line with the local time in front. A trace that cannot be written goes off,
  // saying so once on standard error and in the settings (kTraceFailureSetting); the start-up
  // never fails for it.
  void Line(const std::string& text);

 private:
  platform::Platform& platform_;
  std::string path_;
};

// The trace of the unit of work running on this thread, null when the trace is off. Set for a
// start-up by a TraceScope.
Trace* CurrentTrace();

class TraceScope {
 public:
  explicit TraceScope(Trace& trace);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  Trace* outer_;
};

// Writes the line `make()` gives (none for "") when the trace is on; with the trace off `make`
// is not called, so building the text costs nothing.
template <typename Make>
void Traced(Make&& make) {
  if (Trace* trace = CurrentTrace()) {
    const std::string text = make();
    if (!text.empty()) trace->Line(text);
  }
}

}  // namespace zet
