#include "loading/host_operations.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "loading/host_contents.h"
#include "loading/registration_record.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/filesystem.h"
#include "support/questions_ahead.h"
#include "support/run_and_wait.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::loading {
namespace {

// Characters that go into a LISP string literal as they stand.
constexpr auto kAsItStands = [] {
  std::array<bool, 256> plain{};
  for (int code = 0x20; code < 0x100; ++code) plain[code] = code != 0x7F;
  plain['\\'] = false;
  plain['"'] = false;
  return plain;
}();

// Appends the text as it stands between the double quotes of a LISP string literal. Control
// characters go in as octal escapes, so nothing in the text can end the command line early.
// With `forward_slashes` every "\\" goes in as "/" (as LISP takes paths).
void AppendLispStringBody(std::string& out, std::string_view text, bool forward_slashes) {
  // Written through a pointer into room for the longest outcome (an octal escape is four
  // characters), then cut to what was written; runs of plain characters are copied whole.
  const auto start = out.size();
  out.resize(start + 4 * text.size());
  char* at = out.data() + start;
  for (std::size_t from = 0; from < text.size();) {
    auto to = from;
    while (to < text.size() && kAsItStands[static_cast<unsigned char>(text[to])]) ++to;
    std::memcpy(at, text.data() + from, to - from);
    at += to - from;
    if (to == text.size()) break;
    const char c = text[to];
    from = to + 1;
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\' && forward_slashes) {
      *at++ = '/';
    } else if (c == '\\' || c == '"') {
      *at++ = '\\';
      *at++ = c;
    } else if (code < 0x20 || code == 0x7F) {
      *at++ = '\\';
      *at++ = static_cast<char>('0' + (code >> 6));
      *at++ = static_cast<char>('0' + ((code >> 3) & 7));
      *at++ = static_cast<char>('0' + (code & 7));
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

bool IsPlainLispSymbol(const std::string& symbol) {
  for (const char c : symbol) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) return false;
    switch (c) {
      case ' ':
      case '(':
      case ')':
      case '"':
      case '\'':
      case ';':
      case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string CustomisationFileOf(const std::string& menu_path) {
  return CustomisationFileOfUpper(UpperCase(menu_path));
}

std::string CustomisationFileOfUpper(const std::string& upper_menu_path) {
  auto customisation = upper_menu_path;
  ReplaceAllInPlace(customisation, ".MNS", ".CUI");
  return customisation;
}

std::string CustomisationFileAsWritten(const std::string& menu_path) {
  // The letters keep their case one by one (m->c, n->u, s->i), so that a file named as the
  // menu source is found in its own spelling; a file system that resolves case (a share
  // server, Wine) need not list every folder on the path for an upper-cased one.
  auto written = menu_path;
  const auto same_case = [](char from, char lower) {
    return static_cast<char>(from >= 'a' && from <= 'z' ? lower : lower - 'a' + 'A');
  };
  for (std::size_t at = 0; (at = written.find('.', at)) != std::string::npos; ++at) {
    if (at + 4 > written.size()) break;
    const auto letter = [&](std::size_t i, char upper) {
      return written[at + i] == upper || written[at + i] == upper - 'A' + 'a';
    };
    if (letter(1, 'M') && letter(2, 'N') && letter(3, 'S')) {
      written[at + 1] = same_case(written[at + 1], 'c');
      written[at + 2] = same_case(written[at + 2], 'u');
      written[at + 3] = same_case(written[at + 3], 'i');
    }
  }
  // Text whose upper case holds ".MNS" in other letters (a long s, say) names what the
  // upper-cased path names only in that spelling.
  const auto customisation = CustomisationFileOf(menu_path);
  return UpperCase(written) == customisation ? written : customisation;
}

std::string MenuFileToLoad(platform::Platform& platform, const std::string& host_version,
                           const std::string& path) {
  // Release 16.2 prefers a customisation file beside the menu source when there is one. The
  // host is handed the upper-cased path it always got.
  if (StartsWith(host_version, "16.2")) {
    if (FileExists(platform, CustomisationFileAsWritten(path))) return CustomisationFileOf(path);
  }
  return path;
}

std::string MenuUnloadCommand(const std::string& group) {
  // Names may come with their backslashes already doubled; bring them to one form first.
  std::string command = "(command \"_.MenuUnload\" \"";
  AppendLispStringBody(command, ReplaceAll(group, "\\\\", "\\"), false);
  command += "\")\r";
  return command;
}

std::string LispLoadCommand(const std::string& path, const std::string& symbol) {
  // The configuration names what to load; it cannot smuggle other LISP into the command.
  if (!IsPlainLispSymbol(symbol)) return {};
  std::string command;
  command.reserve(4 * path.size() + symbol.size() + 24);  // the most the body can take
  if (!symbol.empty()) command.append("(if (not ").append(symbol).append(") ");
  command.append("(load \"");
  AppendLispStringBody(command, path, true);
  command.append("\")");
  if (!symbol.empty()) command += ')';
  command += '\r';
  return command;
}

std::string DllRegistrationText(DllRegistration need) {
  switch (need) {
    case DllRegistration::Current:
      return "registered already (this machine's record holds the DLL's date)";
    case DllRegistration::NoRecord:
      return "to register: no record for this machine";
    case DllRegistration::StampDiffers:
      return "to register: the recorded date differs from the DLL's";
    case DllRegistration::DateUnreadable:
      return "to register: the DLL's date cannot be read";
    case DllRegistration::Missing:
      return "no such file: the registration fails";
    case DllRegistration::Unquotable:
      return "no command line can carry the path: the registration fails";
  }
  return {};
}

DllRegistration DllRegistrationNeeded(platform::Platform& platform, const std::string& dll_path) {
  // One look-up tells whether the DLL is there and its date.
  const auto facts = PathFactsOf(platform, dll_path);
  if (facts.kind != platform::PathKind::File) return DllRegistration::Missing;
  const auto stamp = facts.modified ? DateStamp(*facts.modified) : std::string();
  const auto recorded = stamp.empty() ? std::string() : ReadRegStamp(platform, dll_path);
  if (!stamp.empty() && stamp == recorded) return DllRegistration::Current;
  // No file name on Windows holds a quote; elsewhere such a path is one that no command line
  // can hand to the tool intact.
  if (dll_path.find('"') != std::string::npos) return DllRegistration::Unquotable;
  // Without a readable date there is nothing to compare: register rather than assume.
  if (stamp.empty()) return DllRegistration::DateUnreadable;
  return recorded.empty() ? DllRegistration::NoRecord : DllRegistration::StampDiffers;
}

void AskDllRegistrationAhead(QuestionsAhead& ahead, const std::string& dll_path) {
  ahead.AskLookUpPath(dll_path);
  ahead.AskReadFile(RegistrationRecordPath(dll_path), platform::kSettingsFileLimit);
}

namespace {

// Whether the menu's group is loaded, as the trace is told.
bool MenuLoadedAlready(HostContents& contents, const std::string& path) {
  const FileKey key(path);
  if (!contents.HasMenuGroup(key)) return false;
  Traced(
      [&] { return "menu " + path + ": already loaded as group " + contents.MenuGroupName(key); });
  return true;
}

void HandMenuToHost(HostContents& contents, const std::string& file_to_load) {
  try {
    contents.acad_app().LoadMenuGroup(file_to_load);
  } catch (const std::exception& error) {
    // A menu the host refuses is the application's problem, not the start-up's.
    Traced([&] { return "MenuGroups.Load " + file_to_load + ": refused: " + error.what(); });
    return;
  }
  Traced([&] { return "MenuGroups.Load " + file_to_load + ": done"; });
  contents.MenuGroupLoaded(FileKey(file_to_load));
}

}  // namespace

void LoadMenuGroup(platform::Platform& platform, HostContents& contents, const std::string& path) {
  if (MenuLoadedAlready(contents, path)) return;
  HandMenuToHost(contents, MenuFileToLoad(platform, contents.Version(), path));
}

void LoadMenuGroupFrom(HostContents& contents, const std::string& path,
                       const std::string& file_to_load) {
  if (MenuLoadedAlready(contents, path)) return;
  HandMenuToHost(contents, file_to_load);
}

void UnloadMenuGroup(HostContents& contents, const std::string& path) {
  const FileKey key(path);
  const auto group = contents.MenuGroupName(key);
  if (group.empty()) {
    Traced([&] { return "menu " + path + ": not loaded, nothing to unload"; });
    return;
  }
  const auto command = MenuUnloadCommand(group);
  try {
    contents.acad_app().SendCommand(command);
  } catch (const std::exception& error) {
    // Nothing to report: the group simply stays loaded.
    Traced([&] { return "SendCommand " + command + ": refused: " + error.what(); });
    return;
  }
  Traced([&] { return "SendCommand " + command + ": sent"; });
  contents.MenuGroupUnloaded(key);
}

void LoadLispFile(host::Application& acad_app, const std::string& path, const std::string& symbol) {
  const auto command = LispLoadCommand(path, symbol);
  if (command.empty()) {
    Traced(
        [&] { return "LISP " + path + ": \"" + symbol + "\" is no plain LISP symbol, skipped"; });
    return;
  }
  try {
    acad_app.SendCommand(command);
  } catch (const std::exception& error) {
    Traced(
        [&] { return "SendCommand " + command + ": failed, the start-up ends: " + error.what(); });
    throw;
  }
  Traced([&] { return "SendCommand " + command + ": sent"; });
}

void LoadDvbProject(HostContents& contents, const std::string& path) {
  const FileKey key(path);
  if (contents.HasProject(key)) {
    Traced([&] { return "project " + path + ": already loaded"; });
    return;
  }
  try {
    contents.acad_app().LoadDVB(path);
  } catch (const std::exception& error) {
    // A project the host refuses is ignored.
    Traced([&] { return "LoadDVB " + path + ": refused: " + error.what(); });
    return;
  }
  Traced([&] { return "LoadDVB " + path + ": done"; });
  contents.ProjectLoaded(key);
}

void UnloadDvbProject(HostContents& contents, const std::string& path) {
  const FileKey key(path);
  if (!contents.HasProject(key)) {
    Traced([&] { return "project " + path + ": not loaded, nothing to unload"; });
    return;
  }
  try {
    contents.acad_app().UnloadDVB(path);
  } catch (const std::exception& error) {
    // A project the host refuses to unload is ignored.
    Traced([&] { return "UnloadDVB " + path + ": refused: " + error.what(); });
    return;
  }
  Traced([&] { return "UnloadDVB " + path + ": done"; });
  contents.ProjectUnloaded(key);
}

namespace {

constexpr const char* kRegistrationFailed = "Fehler bei Registrierung von ";
constexpr const char* kNoRightsForMachine =
    "keine Administratorrechte für die Registrierung auf dem ganzen Rechner";
constexpr const char* kNotForUserEither =
    "und die Registrierung für den angemeldeten Benutzer ist ebenfalls fehlgeschlagen";

// Runs the registration tool with the switches before the DLL: its exit code, or nullopt when
// it could not be started or watched (it has registered nothing then).
std::optional<std::int32_t> RunRegistrationTool(platform::Platform& platform,
                                                std::vector<std::string> arguments,
                                                const std::string& dll_path) {
  const auto tool = platform.RegistrationToolPath();
  arguments.push_back(dll_path);
  const auto exit_code = RunAndWait(platform, tool, arguments, 0, 5.0, 100);
  Traced([&] {
    std::string command = tool;
    for (const auto& argument : arguments) command += " " + argument;
    return command + ": " +
           (exit_code ? "exit code " + std::to_string(*exit_code)
                      : std::string("could not be started or watched"));
  });
  return exit_code;
}

}  // namespace

ComDllRegistration RegisterComDll(platform::Platform& platform, const std::string& dll_path) {
  ComDllRegistration registration;
  try {
    const auto need = DllRegistrationNeeded(platform, dll_path);
    Traced([&] { return "DLL " + dll_path + ": " + DllRegistrationText(need); });
    switch (need) {
      case DllRegistration::Current:
        registration.registered = true;
        return registration;
      case DllRegistration::Missing:
      case DllRegistration::Unquotable:
        return registration;
      default:
        break;
    }
    const auto exit_code = RunRegistrationTool(platform, {"/s"}, dll_path);
    registration.registered = exit_code == 0;
    // The tool's exit code does not tell a refusal of rights from a broken DLL; the platform
    // tells whether this process could have written the machine's classes at all. A tool that
    // did not run, or still runs, has not been refused anything.
    if (exit_code && *exit_code != 0 && *exit_code != platform::kStillActive &&
        !platform.MayWriteMachineClasses()) {
      registration.lacked_rights = true;
      Traced([&] {
        return "DLL " + dll_path +
               ": no rights to register it for the whole machine: registering it for the "
               "current user";
      });
      registration.registered =
          RunRegistrationTool(platform, {"/s", "/n", "/i:user"}, dll_path) == 0;
    }
    if (registration.registered) WriteRegStamp(platform, dll_path);
  } catch (const std::exception& error) {
    Traced([&] { return "DLL " + dll_path + ": registration failed: " + error.what(); });
    registration.registered = false;
  }
  return registration;
}

std::string RegistrationFailureText(const std::string& dll_path,
                                    const ComDllRegistration& registration) {
  auto text = kRegistrationFailed + dll_path;
  if (registration.lacked_rights) {
    text += std::string(": ") + kNoRightsForMachine + ", " + kNotForUserEither;
  }
  return text;
}

}  // namespace zet::loading
