#pragma once

// Update profiles and the start of the external updater (M01_Update).

#include <string>

namespace zet::platform {
class Platform;
}
namespace zet::dialog {
class ComboBox;
}

namespace zet::update {

struct UpdatePaths {
  std::string applications_base;  // "%ZETAAB%"
  std::string module_folder;
  std::string updater_folder;
};

// The registry value (below the loader's settings key) that names the development file
// server's host, and the one for the intranet update server's address. Empty by default.
inline constexpr const char* kSettingsKey =
    "Software\\VB and VBA Program Settings\\ZETLOADER\\Settings";
inline constexpr const char* kDevelopmentServerValue = "DevelopmentFileServer";
inline constexpr const char* kUpdateServerValue = "UpdateServer";

UpdatePaths GetUpdatePaths(platform::Platform& platform);
// The intranet update server's address from the settings, "" when none is set. The loader
// itself does not use it: the update parameter files carry the address for the updater.
std::string GetUpdateServer(platform::Platform& platform);
// Fills the list with the update profiles; true when at least one was found.
bool FillUpdateProfileList(platform::Platform& platform, dialog::ComboBox& list);
// The parameter file of an update profile: the module folder, "\", the profile and
// "_ZETUpdateParam.txt".
std::string UpdateParameterFile(const UpdatePaths& paths, const std::string& profile);
// The first item of a parameter file, the text passed to the updater once "%ZETAAB%" is
// replaced; "" when the file cannot be read.
std::string ReadParameterText(platform::Platform& platform, const std::string& path);
// Starts the updater for the profile; true when it was started. Shows its own messages.
bool StartUpdate(platform::Platform& platform, const std::string& profile);

}  // namespace zet::update
