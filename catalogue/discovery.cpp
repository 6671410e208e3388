#include "catalogue/discovery.h"

#include <algorithm>
#include <utility>

#include "catalogue/app_config.h"
#include "platform/platform.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::catalogue {

AppConfColl DiscoverApplications(platform::Platform& platform, const std::string& root,
                                 const std::string& config_file_name) {
  AppConfColl records;
  for (const auto& folder : CandidateFolders(platform, root)) {
    if (auto record = ReadAppConfig(platform, folder, config_file_name)) {
      records.push_back(std::move(record));
    }
  }
  return records;
}

std::vector<std::string> CandidateFolders(platform::Platform& platform, const std::string& root) {
  // The usual Windows file system lists by name without regard to case; sorting here gives
  // every platform that order, so the dialog and the load order are the same everywhere.
  // "*" lists every name, as "*.*" does on Windows, on every adapter alike.
  auto entries = platform.ListDirectory(root + "\\*");
  std::stable_sort(entries.begin(), entries.end(),
                   [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
                     const auto upper_a = UpperCase(a.name);
                     const auto upper_b = UpperCase(b.name);
                     return upper_a != upper_b ? upper_a < upper_b : a.name < b.name;
                   });

  std::vector<std::string> folders;
  for (const auto& entry : entries) {
    // A blank name is no folder a configuration can live in (Windows cannot even create one).
    if (entry.name == "." || entry.name == ".." || Trim(entry.name).empty()) continue;
    std::string path = root + "\\" + entry.name;
    if (FolderExists(platform, path)) folders.push_back(std::move(path));
  }
  return folders;
}

}  // namespace zet::catalogue
