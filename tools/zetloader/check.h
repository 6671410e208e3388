#pragma once

// `zetloader check`: what the loader finds in an installation, read exactly as the loader reads
// it, and the problems an administrator should fix before deploying the installation.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/app_config.h"
#include "tools/zetloader/registration_report.h"

namespace zet::platform {
class Platform;
}

namespace zet::tools {

inline constexpr int kCheckClean = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckUsage = 2;  // also: the installation root cannot be read

struct CheckWarning {
  std::string kind;  // a stable name for scripts, e.g. "unknown-key"
  std::string text;  // for people; names the file and line where there is one
  std::string file;  // the file concerned, "" when none
  int line = 0;      // 1-based, as an editor counts lines; 0 when none
};

// A folder with a configuration file for the host version, in discovery order.
struct CheckedFolder {
  std::string folder;
  std::string config_file;                       // its path
  std::map<std::string, int> key_lines;          // key -> the line whose value the reader keeps
  std::shared_ptr<catalogue::AppConfig> record;  // as ReadAppConfig returns it; null for none
  bool loader_itself = false;                    // its check box is always ticked
  std::vector<CheckWarning> warnings;
};

struct CheckedUpdateProfile {
  std::string name;
  std::string parameter_file;
  std::vector<CheckWarning> warnings;
};

// The installation as a host of one version reads it.
struct InstallationCheck {
  std::string root;
  std::string host_version;  // as given, e.g. "16" or "16.2"
  std::string config_file_name;
  std::vector<CheckedFolder> folders;
  std::vector<CheckWarning> warnings;  // about the installation as a whole

  std::size_t WarningCount() const;
};

// The installation for every host version asked about, and its update profiles.
struct CheckReport {
  std::string root;
  std::vector<InstallationCheck> versions;
  std::string update_folder;  // where the update profiles are looked for
  std::vector<CheckedUpdateProfile> update_profiles;
  std::string updater;  // the program the dialog's "Update" starts
  bool updater_present = false;
  bool registration_read = false;   // --registry
  RegistrationReport registration;  // the workstation's registered classes (Windows)
  std::vector<CheckWarning> warnings;

  std::size_t WarningCount() const;
};

// True for a version text whose part before the first "." is a number ("16", "17", "16.2").
bool IsHostVersion(const std::string& version);

// Checks the installation above the platform's module folder for a host of `host_version`
// (the loader's development override of the root, which needs the running host, is not applied).
// The host's major version picks the configuration files as in InitLoader. Throws zet::Error when
// the root cannot be derived or is no readable folder.
InstallationCheck CheckInstallation(platform::Platform& platform, const std::string& host_version);

// The major versions for which some folder below the root has a configuration file
// (ZETLoad<N>.cfg), in numeric order.
std::vector<std::string> ConfiguredHostVersions(platform::Platform& platform,
                                                const std::string& root);

// CheckInstallation for each version (none: every configured one), the update profiles and the
// updater, and the registered classes with their warnings when `registration` is given.
CheckReport CheckInstallationReport(platform::Platform& platform,
                                    const std::vector<std::string>& host_versions,
                                    std::optional<RegistrationReport> registration = std::nullopt);

// One block per version and folder, warnings prefixed "warning:", then the update profiles and
// a summary.
void PrintCheck(const CheckReport& report, std::ostream& out);
nlohmann::json CheckJson(const CheckReport& report);
nlohmann::json CheckJson(const InstallationCheck& check);

// Checks and prints (text or JSON) to `out`, errors to `notes`; returns the exit status:
// kCheckClean, kCheckWarnings, or kCheckUsage for a bad version or an unreadable root. With
// `registration`, the registered classes are reported and checked too.
int RunCheck(platform::Platform& platform, const std::vector<std::string>& host_versions, bool json,
             std::ostream& out, std::ostream& notes,
             const RegistrationReport* registration = nullptr);

struct CheckOptions {
  std::string module_dir;                  // native; empty: the program's own folder
  std::string root;                        // native; the installation root, in place of module_dir
  std::vector<std::string> host_versions;  // none: every configured version
  bool json = false;
  bool registry = false;  // report the workstation's registered classes
};

// The loader's folder of an installation root given directly: its ZETLoader folder.
inline constexpr const char* kLoaderFolderName = "ZETLoader";

// RunCheck on this system's platform.
int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace zet::tools
