#pragma once

// The order in which every platform lists a folder (Platform::ListDirectory): without regard to
// letter case (the core's upper-casing), names that differ only in case by their exact spelling.
// It does not depend on the file system's own order, which differs between systems.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ports/platform.h"
#include "support/text.h"

namespace zet::platform {

inline void SortAsListed(std::vector<DirectoryEntry>& entries) {
  std::vector<std::pair<std::string, DirectoryEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& entry : entries) keyed.emplace_back(UpperCase(entry.name), std::move(entry));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  entries.clear();
  for (auto& keyed_entry : keyed) entries.push_back(std::move(keyed_entry.second));
}

}  // namespace zet::platform
