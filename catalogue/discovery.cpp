#include "catalogue/discovery.h"

#include <algorithm>
#include <utility>

#include "catalogue/app_config.h"
#include "ports/platform.h"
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
  // Each name is upper-cased once, not at every comparison.
  std::vector<std::pair<std::string, platform::DirectoryEntry>> keyed;
  auto listed = platform.ListDirectory(root + "\\*");
  keyed.reserve(listed.size());
  for (auto& entry : listed) keyed.emplace_back(UpperCase(entry.name), std::move(entry));
  const auto in_order = [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  };
  // The adapters list in this order already; only another platform's listing needs the sort.
  if (!std::is_sorted(keyed.begin(), keyed.end(), in_order)) {
    std::stable_sort(keyed.begin(), keyed.end(), in_order);
  }

  std::vector<std::string> folders;
  folders.reserve(keyed.size());
  for (const auto& [key, entry] : keyed) {
    // A blank name is no folder a configuration can live in (Windows cannot even create one).
    if (entry.name == "." || entry.name == ".." || TrimmedView(entry.name).empty()) continue;
    // The listing tells folders from files already; a test of its own per name would ask the
    // file system the same question again.
    if (entry.is_folder) folders.push_back(PathIn(root, entry.name));
  }
  return folders;
}

}  // namespace zet::catalogue
