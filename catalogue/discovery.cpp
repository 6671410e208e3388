#include "catalogue/discovery.h"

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
  if (ahead != nullptr) {
    for (const auto& folder : folders) {
      ahead->AskReadFile(ConfigFilePath(folder, config_file_name), platform::kSettingsFileLimit);
    }
  }
  AppConfColl records;
  for (const auto& folder : folders) {
    if (auto record = ReadAppConfig(platform, folder, config_file_name)) {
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
