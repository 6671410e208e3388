/*
 * Resolves the name of a trace file, appends time-stamped lines to it through the platform port
 * and remembers for each thread which trace is in force. The path goes from the settings through
 * ConfiguredFile into a Trace, where an empty path means off. TraceScope puts that trace into the
 * thread's pointer and CurrentTrace hands it out. The first failed write empties the path, after
 * which Line returns at once.
 */
#include "support/trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <utility>

#include "ports/platform.h"
#include "support/control_state.h"
#include "support/error.h"

namespace zet {
namespace {

// Not owned: a Trace must outlive the TraceScope that put it here.
thread_local Trace* current_trace = nullptr;

std::string TimeText(const platform::LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

// Blanks are kept, line ends inside a text would split its line.
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

// "%NAME%" replaced by the variable's value where it is set.
std::string ExpandVariables(const std::string& text) {
  std::string expanded;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find('%', at);
    const auto close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) break;
    const char* value = std::getenv(text.substr(open + 1, close - open - 1).c_str());
    if (close > open + 1 && value != nullptr) {
      expanded += text.substr(at, open - at) + value;
      at = close + 1;
    } else {
      // The closing percent sign is not consumed, because it may open the next name: with A unset,
      // "%A%TEMP%" first yields "%A", and TEMP is then still found.
      expanded += text.substr(at, close - at);
      at = close;
    }
  }
  return expanded + text.substr(at);
}

}  // namespace

std::string Trace::ConfiguredFile(platform::Platform& platform) {
  try {
    // A variable that is set but empty counts as not set, so the registry is asked.
    if (const char* variable = std::getenv(kTraceVariable); variable != nullptr && *variable) {
      return ExpandVariables(variable);
    }
    const auto setting = platform.RegistryRead(platform::RegistryRoot::CurrentUser,
                                               SettingsKey("ZETLOADER", "Settings"), kTraceSetting);
    return setting ? ExpandVariables(*setting) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

Trace::Trace(platform::Platform& platform, std::string path)
    : platform_(platform), path_(std::move(path)) {}

void Trace::Line(const std::string& text) {
  if (!on()) return;
  try {
    platform_.AppendFile(path_, TimeText(platform_.LocalNow()) + " " + OneLine(text) + "\r\n",
                         kTraceLimit);
  } catch (const std::exception& error) {
    // A trace that cannot be written must not end the start-up. It says so once, on standard
    // error and where an administrator looks (zetloader trace show).
    std::cerr << "ZET_Loader: no trace: " << error.what() << std::endl;
    try {
      platform_.RegistryWrite(platform::RegistryRoot::CurrentUser,
                              SettingsKey("ZETLOADER", "Settings"), kTraceFailureSetting,
                              TimeText(platform_.LocalNow()) + " " + path_ + ": " + error.what());
    } catch (const std::exception&) {
      // Nowhere left to say it.
    }
    // Cleared last, since the note above still names the path.
    path_.clear();
  }
}

Trace* CurrentTrace() { return current_trace; }

TraceScope::TraceScope(Trace& trace) : outer_(current_trace) {
  // A trace that is off is stored as null, which also hides an outer trace until this scope ends.
  current_trace = trace.on() ? &trace : nullptr;
}

// Scopes must end in reverse order and on the thread that began them, or the wrong pointer comes
// back.
TraceScope::~TraceScope() { current_trace = outer_; }

// The port's defaults, which only the trace needs.
void platform::Platform::AppendFile(const std::string& path, const std::string& bytes,
                                    std::size_t rotate_at) {
  std::string content;
  switch (GetPathKind(path)) {
    case PathKind::File:
      content = ReadFile(path, kStateFileLimit);
      break;
    case PathKind::Folder:
      throw Error("Cannot write " + path + ": a folder");
    case PathKind::Missing:
      break;
  }
  // With a bound of 100, 90 bytes held and 11 new ones make 101 and move the old content away; 10
  // new ones still fit. An empty file takes even a text longer than the bound.
  if (!content.empty() && content.size() + bytes.size() > rotate_at) {
    WriteFile(path + ".old", content);
    content.clear();
  }
  WriteFile(path, content + bytes);
}

platform::LocalTime platform::Platform::LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Where the conversion fails, the zeroed fields stay and read as 1900-01-00 00:00:00.
  if (const std::tm* converted = std::localtime(&now)) local = *converted;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace zet
