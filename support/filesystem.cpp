/*
 * Answers questions about paths, moves text files through the platform's code page conversion and
 * compares folder names. The existence tests, path facts and machine name turn a standard
 * exception from the platform into a plain answer, while reading and writing text let it through.
 * The date stamp builds on the path facts, so one look-up settles both existence and time.
 */
#include "support/filesystem.h"

#include <cstdio>

#include "ports/platform.h"
#include "support/text.h"

namespace zet {

// Two platform calls make up the answer: a failure to get the kind reaches the caller, while a
// failed time still leaves the kind as File.
platform::PathFacts platform::Platform::LookUpPath(const std::string& path) {
  PathFacts facts;
  facts.kind = GetPathKind(path);
  if (facts.kind == PathKind::File) {
    try {
      facts.modified = ModificationTime(path);
    } catch (const std::exception&) {
      // A time that cannot be read is told as none.
    }
  }
  return facts;
}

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

platform::PathFacts PathFactsOf(platform::Platform& platform, const std::string& path) {
  try {
    if (!path.empty()) return platform.LookUpPath(path);
  } catch (const std::exception&) {
    // Told as missing, as FileExists tells it.
  }
  return {};
}

std::string DateStamp(const platform::LocalTime& time) {
  char stamp[32];
  // Zero-padded fields from year down to minute let stamps sort as text in time order: 5 March
  // 2024, 07:09 gives 202403050709.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", time.year, time.month, time.day,
                time.hour, time.minute);
  return stamp;
}

std::string GetFileDateStamp(platform::Platform& platform, const std::string& path) {
  const auto facts = PathFactsOf(platform, path);
  if (facts.kind != platform::PathKind::File || !facts.modified) return {};
  return DateStamp(*facts.modified);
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
  // The text is converted before the write begins, so a failed conversion leaves the file
  // untouched.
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
    // An empty entry would otherwise take the form of a lone backslash and match an empty folder
    // name.
    if (!entry.empty() && FolderComparisonForm(entry) == wanted) return true;
  }
  return false;
}

}  // namespace zet
