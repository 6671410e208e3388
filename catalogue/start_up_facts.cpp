#include "catalogue/start_up_facts.h"

#include <cstdint>

#include "catalogue/activation.h"
#include "catalogue/app_config.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/control_state.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::catalogue {
namespace {

bool IsDevelopmentRoot(const std::string& root) {
  const auto upper = UpperCase(root);
  return upper.find("WORK\\DEVELOPMENT\\ACADTOOLS") != std::string::npos ||
         upper.find("WORK\\DEVELO~1\\ACADTO~1") != std::string::npos;
}

}  // namespace

bool StartUpFacts::LoadsAtEveryStart() const {
  // The setting is read as a whole number and kept as the text found when that number is the
  // default 1; the start-up then compares the value read with 1, so "1.5" does not load.
  return !reload_stored || NumericReading(*reload_stored) == 1.0;
}

std::string RootOfModuleFolder(const std::string& module_folder) {
  const auto last_backslash = module_folder.rfind('\\');
  if (last_backslash == std::string::npos) {
    throw Error("Invalid procedure call or argument");
  }
  return module_folder.substr(0, last_backslash);
}

std::string InstallationRoot(platform::Platform& platform, host::Application* acad_app) {
  auto root = RootOfModuleFolder(platform.Module().folder);
  if (acad_app == nullptr || !IsDevelopmentRoot(root)) return root;
  for (const auto& entry : Split(acad_app->SupportPath(), ";")) {
    if (EndsWith(UpperCase(entry), "ACADAPPSBASE")) return entry;
  }
  return root;
}

StartUpFacts ReadStartUp(platform::Platform& platform, host::Application& acad_app,
                         StoreDefaults store_defaults) {
  StartUpFacts facts;
  facts.module_file_name = platform.Module().file_name;
  facts.root = InstallationRoot(platform, &acad_app);
  facts.host_version = acad_app.Version();
  facts.config_file_name = GetConfigFileName(GetField(facts.host_version, 0, "."));
  facts.profiles = acad_app.GetAllProfileNames();
  facts.active_profile = acad_app.ActiveProfile();
  facts.reload_stored = FindControlState(platform, kReloadKey);
  // The store's own read writes the default back where the rules say (and refuses a stored
  // number no 16-bit integer holds).
  if (store_defaults == StoreDefaults::Yes) {
    RestoreControlState(platform, kReloadKey, std::int16_t{1});
  }
  return facts;
}

}  // namespace zet::catalogue
