#include "catalogue/discovery.h"

#include <algorithm>
#include <utility>

#include "catalogue/app_config.h"
#include "ports/platform.h"
#include "support/filesystem.h"
#include "support/questions_ahead.h"
#include "support/text.h"

namespace zet::catalogue {

AppConfColl DiscoverApplications(platform::Platform& platform, const std::string& root,
                                 const std::string& config_file_name, QuestionsAhead* ahead) {
  const auto folders = CandidateFolders(platform, root);
  // The reads are asked a window ahead of the one read, not all at once: a local disk shows
  // after a few reads that asking ahead does not pay, and the rest are then read directly.
  std::size_t asked = 0;
  const auto ask_ahead_of = [&](std::size_t next) {
    if (ahead == nullptr) return;
    const auto end = std::min(folders.size(), next + ahead->Lookahead());
    for (asked = std::max(asked, next); asked < end; ++asked) {
      ahead->AskReadFile(ConfigFilePath(folders[asked], config_file_name),
                         platform::kSettingsFileLimit);
    }
  };
  AppConfColl records;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    ask_ahead_of(i);
    if (auto record = ReadAppConfig(platform, folders[i], config_file_name)) {
      records.push_back(std::move(record));
    }
  }
  return records;
}

std::vector<std::string> CandidateFolders(platform::Platform& platform, const std::string& root) {
  // "*" lists every name, as "*.*" does on Windows, on every platform alike; the platform lists
  // in the order the dialog and the load sequence keep.
  const auto listed = platform.ListDirectory(root + "\\*");
  std::vector<std::string> folders;
  folders.reserve(listed.size());
  for (const auto& entry : listed) {
    // A blank name is no folder a configuration can live in (Windows cannot even create one).
    if (entry.name == "." || entry.name == ".." || TrimmedView(entry.name).empty()) continue;
    // The listing tells folders from files already; a test of its own per name would ask the
    // file system the same question again.
    if (entry.is_folder) folders.push_back(PathIn(root, entry.name));
  }
  return folders;
}

}  // namespace zet::catalogue
