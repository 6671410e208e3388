#include "loading/host_operations.h"

#include <cstdio>
#include <exception>

#include "host/host.h"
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

// Loaded menu file names count as the menu source whichever of the three files the host took.
std::string NormalisedMenuFileName(const std::string& file_name) {
  return ReplaceAll(ReplaceAll(UpperCase(file_name), ".MNC", ".MNS"), ".CUI", ".MNS");
}

// The name of the loaded group that came from the menu file, "" when there is none. Every host
// failure reads as "nothing there".
std::string FindMenuGroup(host::Application& acad_app, const std::string& path) {
  const auto wanted = UpperCase(path);
  std::vector<std::unique_ptr<host::MenuGroup>> groups;
  try {
    groups = acad_app.MenuGroups();
  } catch (const std::exception&) {
    return {};
  }
  for (const auto& group : groups) {
    try {
      if (NormalisedMenuFileName(group->MenuFileName()) != wanted) continue;
    } catch (const std::exception&) {
      continue;
    }
    try {
      return group->Name();
    } catch (const std::exception&) {
      return {};
    }
  }
  return {};
}

// True when the host has loaded a project from this file. Every host failure reads as "no".
bool IsDvbProjectLoaded(host::Application& acad_app, const std::string& path) {
  const auto wanted = UpperCase(path);
  std::vector<std::unique_ptr<host::VBProject>> projects;
  try {
    projects = acad_app.VBProjects();
  } catch (const std::exception&) {
    return false;
  }
  for (const auto& project : projects) {
    try {
      if (UpperCase(project->FileName()) == wanted) return true;
    } catch (const std::exception&) {
      // This project cannot tell its file; look at the next one.
    }
  }
  return false;
}

std::string HostVersion(host::Application& acad_app) {
  try {
    return acad_app.Version();
  } catch (const std::exception&) {
    return {};
  }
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
  return ReplaceAll(UpperCase(menu_path), ".MNS", ".CUI");
}

void LoadMenuGroup(platform::Platform& platform, host::Application& acad_app,
                   const std::string& path) {
  if (!FindMenuGroup(acad_app, path).empty()) return;

  std::string file_to_load = path;
  // Release 16.2 prefers a customisation file beside the menu source when there is one.
  if (StartsWith(HostVersion(acad_app), "16.2")) {
    const auto customisation = CustomisationFileOf(path);
    if (FileExists(platform, customisation)) file_to_load = customisation;
  }
  try {
    acad_app.LoadMenuGroup(file_to_load);
  } catch (const std::exception&) {
    // A menu the host refuses is the application's problem, not the start-up's.
  }
}

void UnloadMenuGroup(host::Application& acad_app, const std::string& path) {
  const auto group = FindMenuGroup(acad_app, path);
  if (group.empty()) return;
  // Names may come with their backslashes already doubled; bring them to one form first.
  const auto name = LispStringBody(ReplaceAll(group, "\\\\", "\\"));
  try {
    acad_app.SendCommand("(command \"_.MenuUnload\" \"" + name + "\")\r");
  } catch (const std::exception&) {
    // Nothing to report: the group simply stays loaded.
  }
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
  if (IsDvbProjectLoaded(acad_app, path)) return;
  try {
    acad_app.LoadDVB(path);
  } catch (const std::exception&) {
    // A project the host refuses is ignored.
  }
}

void UnloadDvbProject(host::Application& acad_app, const std::string& path) {
  if (!IsDvbProjectLoaded(acad_app, path)) return;
  try {
    acad_app.UnloadDVB(path);
  } catch (const std::exception&) {
    // A project the host refuses to unload is ignored.
  }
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
