#include "loading/host_operations.h"

#include <cstdio>
#include <exception>

#include "host/host.h"
#include "loading/host_contents.h"
#include "loading/registration_record.h"
#include "platform/platform.h"
#include "support/filesystem.h"
#include "support/run_and_wait.h"
#include "support/text.h"

namespace zet::loading {
namespace {

// The text between the double quotes of a LISP string literal. Control characters go in as
// octal escapes, so nothing in the text can end the command line early.
std::string LispStringBody(const std::string& text) {
  std::string body;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      body += '\\';
      body += c;
    } else if (code < 0x20 || code == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(code));
      body += escape;
    } else {
      body += c;
    }
  }
  return body;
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
  return ReplaceAll(upper_menu_path, ".MNS", ".CUI");
}

void LoadMenuGroup(platform::Platform& platform, host::Application& acad_app,
                   const std::string& path) {
  HostContents contents(acad_app);
  LoadMenuGroup(platform, contents, path);
}

void LoadMenuGroup(platform::Platform& platform, HostContents& contents, const std::string& path) {
  const auto upper = UpperCase(path);
  if (contents.HasMenuGroup(upper)) return;

  std::string file_to_load = path;
  // Release 16.2 prefers a customisation file beside the menu source when there is one.
  if (StartsWith(contents.Version(), "16.2")) {
    auto customisation = CustomisationFileOfUpper(upper);
    if (FileExists(platform, customisation)) file_to_load = std::move(customisation);
  }
  try {
    contents.acad_app().LoadMenuGroup(file_to_load);
  } catch (const std::exception&) {
    // A menu the host refuses is the application's problem, not the start-up's.
    return;
  }
  contents.MenuGroupLoaded(file_to_load);
}

void UnloadMenuGroup(host::Application& acad_app, const std::string& path) {
  HostContents contents(acad_app);
  UnloadMenuGroup(contents, path);
}

void UnloadMenuGroup(HostContents& contents, const std::string& path) {
  const auto upper = UpperCase(path);
  const auto group = contents.MenuGroupName(upper);
  if (group.empty()) return;
  // Names may come with their backslashes already doubled; bring them to one form first.
  const auto name = LispStringBody(ReplaceAll(group, "\\\\", "\\"));
  try {
    contents.acad_app().SendCommand("(command \"_.MenuUnload\" \"" + name + "\")\r");
  } catch (const std::exception&) {
    // Nothing to report: the group simply stays loaded.
    return;
  }
  contents.MenuGroupUnloaded(upper);
}

void LoadLispFile(host::Application& acad_app, const std::string& path, const std::string& symbol) {
  // The configuration names what to load; it cannot smuggle other LISP into the command.
  if (!IsPlainLispSymbol(symbol)) return;
  const auto lisp_path = LispStringBody(ReplaceAll(path, "\\", "/"));
  const auto load = "(load \"" + lisp_path + "\")";
  const auto command = symbol.empty() ? load : "(if (not " + symbol + ") " + load + ")";
  acad_app.SendCommand(command + "\r");
}

void LoadDvbProject(host::Application& acad_app, const std::string& path) {
  HostContents contents(acad_app);
  LoadDvbProject(contents, path);
}

void LoadDvbProject(HostContents& contents, const std::string& path) {
  const auto upper = UpperCase(path);
  if (contents.HasProject(upper)) return;
  try {
    contents.acad_app().LoadDVB(path);
  } catch (const std::exception&) {
    // A project the host refuses is ignored.
    return;
  }
  contents.ProjectLoaded(upper);
}

void UnloadDvbProject(host::Application& acad_app, const std::string& path) {
  HostContents contents(acad_app);
  UnloadDvbProject(contents, path);
}

void UnloadDvbProject(HostContents& contents, const std::string& path) {
  const auto upper = UpperCase(path);
  if (!contents.HasProject(upper)) return;
  try {
    contents.acad_app().UnloadDVB(path);
  } catch (const std::exception&) {
    // A project the host refuses to unload is ignored.
    return;
  }
  contents.ProjectUnloaded(upper);
}

bool RegisterComDll(platform::Platform& platform, const std::string& dll_path) {
  try {
    if (!FileExists(platform, dll_path)) return false;
    const auto stamp = GetFileDateStamp(platform, dll_path);
    // Without a readable date there is nothing to compare: register rather than assume.
    if (!stamp.empty() && stamp == ReadRegStamp(platform, dll_path)) return true;

    // No file name on Windows holds a quote; elsewhere such a path is one that no command line
    // can hand to the tool intact.
    if (dll_path.find('"') != std::string::npos) return false;
    // A tool that cannot be started or watched has registered nothing.
    const auto exit_code =
        RunAndWait(platform, platform.RegistrationToolPath(), {"/s", dll_path}, 0, 5.0, 100);
    if (!exit_code || *exit_code != 0) return false;
    WriteRegStamp(platform, dll_path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zet::loading
