#pragma once

// One application's record, read from its configuration file in the application folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zet::platform {
class Platform;
}

namespace zet::catalogue {

struct AppConfig {
  std::string AppDirName;
  std::int32_t AppID = 0;
  std::string AppName;
  std::string AppDescription;
  std::string AutoLoad;
  std::string BaseAcadApp;
  std::string MenuLoad;
  std::string LispLoad;
  std::string VlxLoad;
  std::string ArxLoad;
  std::string DvbLoad;
  std::string DvbUnLoad;
  std::string DLLRegister;
  std::int16_t FormIndex = 0;  // index of the record's check box in the dialog, 0 for none
};

// The records in discovery order, without keys.
using AppConfColl = std::vector<std::shared_ptr<AppConfig>>;

// The name of the configuration files for a host major version: "ZETLoad" + version + ".cfg".
std::string GetConfigFileName(const std::string& host_major_version);

// Reads `folder` + "\" + `config_file_name`. Returns nullptr when there is no such file, it
// cannot be read, or it names no application (APPNAME missing or blank). Never raises.
std::shared_ptr<AppConfig> ReadAppConfig(platform::Platform& platform, const std::string& folder,
                                         const std::string& config_file_name);

// An APPID value as the reader takes it: a plain decimal number with an optional sign that fits
// 32 bits; anything else is no number (the record keeps its AppID).
std::optional<std::int32_t> ParseAppId(std::string_view text);

// The twelve keys the reader knows, as it compares them (upper case).
inline constexpr const char* kAppConfigKeys[] = {
    "APPNAME", "APPDESCRIPTION", "APPID",   "AUTOLOAD",  "BASEACADAPP", "MENULOAD",
    "LISPLOAD", "VLXLOAD",       "ARXLOAD", "DVBLOAD",   "DVBUNLOAD",   "DLLREGISTER",
};

// True for the twelve keys the reader knows; `key` as the reader compares it (upper case).
bool IsAppConfigKey(std::string_view key);

// True when the application is offered in the dialog's list: its AUTOLOAD reads as a number
// other than 0. Otherwise the text itself decides ("0" never loaded, anything else always).
bool IsOffered(const AppConfig& record);

// True for the loader's own folder: named ZETLOADER or like the loader's module (letter case
// ignored).
bool IsLoaderFolder(const std::string& app_dir_name, const std::string& module_file_name);

}  // namespace zet::catalogue
