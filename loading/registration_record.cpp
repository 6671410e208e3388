#include "loading/registration_record.h"

#include <exception>
#include <set>
#include <vector>

#include "ports/platform.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::loading {
namespace {

// Lines end in CR LF when we write them; other programs may have left CR or LF alone.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The machine a record line belongs to: the text before its first ":" (the whole line when it
// holds none).
std::string LineMachine(const std::string& line) { return line.substr(0, line.find(':')); }

std::string ThisMachine(platform::Platform& platform) {
  return UpperCase(GetMachineName(platform));
}

}  // namespace

std::string RegistrationRecordPath(const std::string& dll_path) { return dll_path + ".zetreg"; }

std::string ReadRegStamp(platform::Platform& platform, const std::string& dll_path) {
  try {
    const auto machine = ThisMachine(platform);
    // Only this machine's own line counts: a line of XWS1 must not answer for WS1.
    for (const auto& line : SplitLines(ReadTextFile(platform, RegistrationRecordPath(dll_path)))) {
      if (line.find(':') != std::string::npos && LineMachine(line) == machine) {
        return line.substr(machine.size() + 1);
      }
    }
  } catch (const std::exception&) {
    // An unreadable record reads as no record: the DLL gets registered.
  }
  return {};
}

void WriteRegStamp(platform::Platform& platform, const std::string& dll_path) {
  try {
    const auto machine = ThisMachine(platform);
    if (!FileExists(platform, dll_path)) return;
    const auto record = RegistrationRecordPath(dll_path);

    std::vector<std::string> kept;
    std::set<std::string> machines_seen;
    // A record that exists but cannot be read is left alone rather than replaced by our line
    // only: the other machines' lines would be lost. We register again at the next start.
    if (FileExists(platform, record)) {
      for (const auto& line : SplitLines(ReadTextFile(platform, record))) {
        if (Trim(line).empty()) continue;
        const auto key = UpperCase(LineMachine(line));
        if (!machines_seen.insert(key).second) continue;  // a machine's first line wins
        if (key != machine) kept.push_back(line);
      }
    }
    kept.push_back(machine + ":" + GetFileDateStamp(platform, dll_path));

    std::string text;
    for (const auto& line : kept) text += line + "\r\n";
    WriteTextFile(platform, record, text);
  } catch (const std::exception&) {
    // A record that cannot be written only costs a registration at the next start.
  }
}

}  // namespace zet::loading
