#pragma once

// One application's record, read from its configuration file in the application folder.

#include <cstdint>
#include <memory>
#include <string>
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

// Reads `folder` + "\" + GetConfigFileName(). Returns nullptr when there is no such file, it
// cannot be read, or it names no application (APPNAME missing or blank). Never raises.
std::shared_ptr<AppConfig> ReadAppConfig(platform::Platform& platform, const std::string& folder);

}  // namespace zet::catalogue
