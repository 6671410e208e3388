#include "update/updater.h"

#include <exception>
#include <vector>

#include "ports/platform.h"
#include "support/control_state.h"
#include "support/filesystem.h"
#include "support/registry.h"
#include "support/text.h"

namespace zet::update {
namespace {

constexpr const char* kMessageTitle = "ZET_Loader";
constexpr const char* kParameterFileSuffix = "_ZETUpdateParam.txt";
constexpr const char* kUpdaterProgram = "ZET_Update.exe";
constexpr const char* kBaseFolderPlaceholder = "%ZETAAB%";

// The fixed installations that a loader running from a development tree updates instead of
// its own folder: the developer's local work tree and the development file server's drive.
constexpr const char* kLocalDevelopmentModuleFolder = "C:\\WORK\\ZETAcadAppsBase\\ZETLoader";
constexpr const char* kLocalDevelopmentBaseFolder = "C:\\WORK\\ZETAcadAppsBase";
constexpr const char* kServerDevelopmentModuleFolder = "W:\\ZETAcadAppsBase\\ZETLoader";
constexpr const char* kServerDevelopmentBaseFolder = "W:\\ZETAcadAppsBase";

std::string ReadSetting(platform::Platform& platform, const char* value_name) {
  return RegReadString(platform, SettingsKey("ZETLOADER", kSettingsSection) + "\\" + value_name,
                       "");
}

// The loader runs from the development file server when its folder is reached through the
// server's network prefix or through the W: drive mapped to it. Without a configured server
// name only the drive letter counts.
bool RunsFromDevelopmentServer(platform::Platform& platform, const std::string& module_folder) {
  const auto server = ReadSetting(platform, kDevelopmentServerValue);
  if (!server.empty() && module_folder.find("\\\\" + server) != std::string::npos) return true;
  return module_folder.find("W:") != std::string::npos;
}

// The first item of an update parameter file: leading blanks skipped; a quoted item runs to
// the next quote (commas included), any other item to the first comma or the end of the line.
std::string FirstItem(const std::string& text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  if (text[begin] == '"') {
    const auto end = text.find('"', begin + 1);
    return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
  }
  const auto end = text.find_first_of(",\r\n", begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

UpdatePaths GetUpdatePaths(platform::Platform& platform) {
  UpdatePaths paths;
  try {
    paths.module_folder = platform.Module().folder;
  } catch (const std::exception&) {
    paths.module_folder.clear();
  }
  paths.applications_base = ReplaceAll(UpperCase(paths.module_folder), "\\ZETLOADER", "\\");

  if (UpperCase(paths.module_folder).find("\\DEVELOPMENT\\") != std::string::npos) {
    if (RunsFromDevelopmentServer(platform, paths.module_folder)) {
      paths.module_folder = kServerDevelopmentModuleFolder;
      paths.applications_base = kServerDevelopmentBaseFolder;
    } else {
      paths.module_folder = kLocalDevelopmentModuleFolder;
      paths.applications_base = kLocalDevelopmentBaseFolder;
    }
  }

  paths.updater_folder = ReplaceAll(UpperCase(paths.module_folder), "\\ZETLOADER", "\\ZET_Update");
  return paths;
}

std::string UpdateParameterFile(const UpdatePaths& paths, const std::string& profile) {
  return paths.module_folder + "\\" + profile + kParameterFileSuffix;
}

// An unreadable parameter file counts as an empty one.
std::string ReadParameterText(platform::Platform& platform, const std::string& path) {
  try {
    return FirstItem(ReadTextFile(platform, path));
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> UpdateProfileNames(platform::Platform& platform) {
  const auto paths = GetUpdatePaths(platform);

  std::vector<platform::DirectoryEntry> entries;
  try {
    entries = platform.ListDirectory(paths.module_folder + "\\*" + kParameterFileSuffix);
  } catch (const std::exception&) {
    entries.clear();
  }

  const std::string suffix = kParameterFileSuffix;
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.is_folder || entry.name.size() < suffix.size()) continue;
    names.push_back(entry.name.substr(0, entry.name.size() - suffix.size()));
  }
  return names;
}

bool StartUpdate(platform::Platform& platform, const std::string& profile) {
  const auto paths = GetUpdatePaths(platform);

  const auto updater = paths.updater_folder + "\\" + kUpdaterProgram;
  if (!FileExists(platform, updater)) {
    platform.MessageBox("ZET_Update ist nicht installiert", kMessageTitle);
    return false;
  }

  const auto parameter_file = UpdateParameterFile(paths, profile);
  if (!FileExists(platform, parameter_file)) return false;

  auto parameters = ReadParameterText(platform, parameter_file);
  if (parameters.empty()) {
    platform.MessageBox("Keine gueltige Parameterdatei fuer Update vorhanden/ausgewaehlt)",
                        kMessageTitle);
    return false;
  }
  parameters = ReplaceAll(parameters, kBaseFolderPlaceholder, paths.applications_base);
  bool started = false;
  try {
    // The updater's own options pass unread, as the file holds them: splitting and quoting them
    // again would change what the updater reads (a folder's closing "\" before a quote, runs of
    // blanks, tabs). Only the program path is quoted where it needs it. The updater runs on its
    // own; nothing waits for it, so its process is not kept. A path that no command line can
    // carry is refused by the platform as a failed start.
    started = platform.StartProcessWithArgumentText(updater, parameters, 4) != nullptr;
  } catch (const std::exception&) {
    started = false;
  }
  if (!started) {
    platform.MessageBox("ZET_Update-Aufruf ist fehlgeschlagen:\r\n" + parameters, kMessageTitle);
  }
  return started;
}

}  // namespace zet::update
