#include "dialog/host_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/registry.h"
#include "support/text.h"

namespace zet::dialog {
namespace {

// A text of one or more digits.
bool IsDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ReleaseKey(const std::string& release) {
  return std::string(kHostReleasesKey) + "\\" + release;
}

// The whole release: the version's number rounded to a whole number, at least two digits, and
// ".0" ("16.2s" -> "R16.0").
std::string WholeReleaseKey(const std::string& version) {
  const double number = std::round(NumericReading(version));
  char digits[64];
  std::snprintf(digits, sizeof digits, "%02.0f", std::fabs(number));
  return ReleaseKey(std::string("R") + (number < 0 ? "-" : "") + digits + ".0");
}

// The running release as the host's own keys name it: major and minor number from the version
// text, the major with at least two digits ("16.2s (LMS Tech)" -> "R16.2", "23" -> "R23.0");
// nullopt when the text does not begin with a number.
std::optional<std::string> RunningReleaseKey(const std::string& version) {
  auto at = version.find_first_not_of(' ');
  auto digits = [&] {
    const auto begin = at;
    while (at < version.size() && version[at] >= '0' && version[at] <= '9') ++at;
    return version.substr(begin, at - begin);
  };
  if (at == std::string::npos) return std::nullopt;
  auto major = digits();
  if (major.empty()) return std::nullopt;
  if (major.size() < 2) major.insert(0, 1, '0');
  std::string minor;
  if (at < version.size() && version[at] == '.') {
    ++at;
    minor = digits();
  }
  return ReleaseKey("R" + major + "." + (minor.empty() ? "0" : minor));
}

}  // namespace

const char* const kHostReleasesKey = "Software\\Autodesk\\AutoCAD";

ReleaseKeyLookup FindProfilesReleaseKey(platform::Platform& platform, const std::string& version) {
  ReleaseKeyLookup lookup;
  for (auto key :
       {RunningReleaseKey(version), std::optional<std::string>(WholeReleaseKey(version))}) {
    if (!key || std::find(lookup.tried.begin(), lookup.tried.end(), *key) != lookup.tried.end()) {
      continue;
    }
    if (RegKeyExists(platform, *key)) {
      lookup.key = key;
      return lookup;
    }
    lookup.tried.push_back(*key);
  }
  return lookup;
}

std::vector<std::string> ProductProfilesKeys(platform::Platform& platform,
                                             const std::string& release_key) {
  std::vector<std::string> keys;
  for (const auto& product : RegEnumSubKeys(platform, release_key)) {
    keys.push_back(release_key);
    keys.back().append("\\").append(product).append("\\Profiles");
  }
  return keys;
}

std::vector<std::string> InstalledHostReleases(platform::Platform& platform) {
  std::vector<std::string> versions;
  for (const auto& release : RegEnumSubKeys(platform, kHostReleasesKey)) {
    const auto dot = release.find('.');
    if (release.size() < 2 || (release[0] != 'R' && release[0] != 'r') ||
        dot == std::string::npos) {
      continue;
    }
    auto major = release.substr(1, dot - 1);
    const auto minor = release.substr(dot + 1);
    if (!IsDigits(major) || !IsDigits(minor)) continue;
    major.erase(0, std::min(major.find_first_not_of('0'), major.size() - 1));
    versions.push_back(major.append(".").append(minor));
  }
  return versions;
}

}  // namespace zet::dialog
