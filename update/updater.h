#pragma once

// Update profiles and the start of the external updater (M01_Update).

#include <string>
#include <vector>

namespace zet::platform {
class Platform;
}

namespace zet::update {

struct UpdatePaths {
  std::string applications_base;  // "%ZETAAB%"
  std::string module_folder;
  std::string updater_folder;
};

// The section of the loader's settings that holds the name of the development file server's
// host (empty by default), and that value's name.
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kDevelopmentServerValue = "DevelopmentFileServer";

UpdatePaths GetUpdatePaths(platform::Platform& platform);
// The update profiles: the names of the parameter files in the module folder, in listing order.
std::vector<std::string> UpdateProfileNames(platform::Platform& platform);
// The parameter file of an update profile: the module folder, "\", the profile and
// "_ZETUpdateParam.txt".
std::string UpdateParameterFile(const UpdatePaths& paths, const std::string& profile);
// The first item of a parameter file, the text passed to the updater once "%ZETAAB%" is
// replaced; "" when the file cannot be read.
std::string ReadParameterText(platform::Platform& platform, const std::string& path);
// Starts the updater for the profile; true when it was started. Shows its own messages.
bool StartUpdate(platform::Platform& platform, const std::string& profile);

}  // namespace zet::update
