#pragma once

// Finding the applications of an installation: one configuration file per folder below the root.

#include <string>
#include <vector>

#include "catalogue/app_config.h"

namespace zet::platform {
class Platform;
}
namespace zet {
class QuestionsAhead;
}

namespace zet::catalogue {

// The records of the root's application folders, in the order of CandidateFolders; folders
// without a readable configuration naming an application are left out. Throws when the root
// cannot be listed. With `ahead` (the platform itself, seen as what it is), the folders'
// configuration reads are asked ahead, as far as its Lookahead, once the root is listed.
AppConfColl DiscoverApplications(platform::Platform& platform, const std::string& root,
                                 const std::string& config_file_name,
                                 QuestionsAhead* ahead = nullptr);

// The paths (root, "\", name) of the root's sub-folders in the order discovery reads them, the
// platform's listing order (by name without regard to letter case). Throws when the root cannot
// be listed.
std::vector<std::string> CandidateFolders(platform::Platform& platform, const std::string& root);

}  // namespace zet::catalogue
