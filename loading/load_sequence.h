#pragma once

// The load sequence: brings the host into the state the activation asks for, application by
// application, in discovery order.

#include <string>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/app_config.h"

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}

namespace zet::loading {

class HostContents;

// Decides every record's activation for the host's active profile first, then unloads each
// deactivated application and loads each activated one. Stops after an application whose DLLs
// could not be registered: later ones may build on it. Catches nothing.
void LoadApps(host::Application& acad_app, platform::Platform& platform,
              const catalogue::AppConfColl& records, catalogue::Activation& activation);

// Takes a deactivated application out of the host: its projects (DVBUNLOAD), then its menus.
void UnloadApp(host::Application& acad_app, const catalogue::AppConfig& record);
void UnloadApp(HostContents& contents, const catalogue::AppConfig& record);
// Loads an activated application: registers its DLLs, then its LISP, VLX, VBA projects and
// menus. False (after a message) when a DLL could not be registered; nothing else is loaded
// then.
bool LoadApp(host::Application& acad_app, platform::Platform& platform,
             const catalogue::AppConfig& record);
// The same against the host's contents as this load sequence knows them.
bool LoadApp(HostContents& contents, platform::Platform& platform,
             const catalogue::AppConfig& record);

// One entry of a list field as the per-kind steps take it. In LISP and VLX lists the entry may
// carry "|" and a symbol after the file name: `file` is the text before the first "|" (empty for
// an entry that starts with "|", which the steps skip) and `symbol` the text up to the second
// one, both trimmed. In other lists `file` is the whole entry, "|" included.
struct ListEntry {
  std::string file;
  std::string symbol;
};
// The entries of a list field in order: split at ";", trimmed, empty ones left out.
std::vector<ListEntry> SplitListField(const std::string& list, bool with_symbols);

}  // namespace zet::loading
