#pragma once

// What a start-up stands on, read once at its beginning and handed to every stage: where the
// installation is, which host it serves and what the user has set. InitLoader and the tools
// that tell what it would do (plan, activation, check) read it through the same functions, so
// none of them derives the root or the configuration name by rules of its own.

#include <optional>
#include <string>
#include <vector>

#include "catalogue/activation.h"

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}

namespace zet::catalogue {

struct StartUpFacts {
  std::string root;                   // the installation root, as InitLoader derives it
  std::string module_file_name;       // the loader's module file name without its extension
  std::string host_version;           // the host's Version text
  std::string config_file_name;       // ZETLoad<major>.cfg of that version
  std::vector<std::string> profiles;  // the host's profiles in its order, as it spells them
  std::string active_profile;
  // The "load at every start" setting as it was stored before this start-up; nullopt when
  // nothing was stored.
  std::optional<std::string> reload_stored;

  // Whether the setting has the load sequence run without the dialog: nothing stored, or a
  // value that reads as the number 1.
  bool LoadsAtEveryStart() const;
};

// The installation root for the platform's module: the text of the module folder before its
// last "\". On a development tree the first entry of the host's support path that ends with
// ACADAPPSBASE takes its place; without a host (null) that override is not applied. Throws when
// the module folder has no "\".
std::string InstallationRoot(platform::Platform& platform, host::Application* acad_app);

// The root part of a module folder: the text before its last "\". Throws when there is none.
std::string RootOfModuleFolder(const std::string& module_folder);

// Reads the facts in this order: the root, the host's version, its profiles and the active
// one, the stored "load at every start" setting. Host and store failures pass to the caller.
StartUpFacts ReadStartUp(platform::Platform& platform, host::Application& acad_app,
                         StoreDefaults store_defaults);

}  // namespace zet::catalogue
