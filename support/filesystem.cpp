#include "support/filesystem.h"

#include <cstdio>

#include "ports/platform.h"
#include "support/text.h"

namespace zet {

bool FileExists(platform::Platform& platform, const std::string& path) {
  try {
    return !path.empty() && platform.GetPathKind(path) == platform::PathKind::File;
  } catch (const std::exception&) {
    return false;
  }
}

bool FolderExists(platform::Platform& platform, const std::string& path) {
  try {
    return !path.empty() && platform.GetPathKind(path) == platform::PathKind::Folder;
  } catch (const std::exception&) {
    return false;
  }
}

std::string GetFileDateStamp(platform::Platform& platform, const std::string& path) {
  try {
    if (!FileExists(platform, path)) return {};
    const auto time = platform.ModificationTime(path);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute);
    return stamp;
  } catch (const std::exception&) {
    return {};
  }
}

std::string PathIn(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("\\").append(name);
  return path;
}

std::string ReadTextFile(platform::Platform& platform, const std::string& path) {
  return platform.AnsiToUtf8(platform.ReadFile(path, platform::kSettingsFileLimit));
}

void WriteTextFile(platform::Platform& platform, const std::string& path, const std::string& text) {
  platform.WriteFile(path, platform.Utf8ToAnsi(text));
}

std::string GetMachineName(platform::Platform& platform) {
  std::string name;
  try {
    name = Trim(UpperCase(platform.ComputerName()));
  } catch (const std::exception&) {
    name.clear();
  }
  return name.empty() ? "<unknown>" : name;
}

namespace {

// Comparison form of a folder path: one trailing backslash, upper case.
std::string FolderComparisonForm(const std::string& folder) {
  return UpperCase(EndsWith(folder, "\\") ? folder : folder + "\\");
}

}  // namespace

bool FolderListHolds(const std::string& folder_list, const std::string& folder) {
  const auto wanted = FolderComparisonForm(folder);
  for (const auto& entry : Split(folder_list, ";")) {
    if (!entry.empty() && FolderComparisonForm(entry) == wanted) return true;
  }
  return false;
}

}  // namespace zet
