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
namespace zet {
class QuestionsAhead;
}

namespace zet::loading {

class HostContents;

// What the load sequence does with one entry of a list field. The start-up's steps act on the
// host; a plan's steps note what they would do. The sequence decides which step runs when.
class LoadSteps {
 public:
  virtual ~LoadSteps() = default;
  // An application's turn comes, activated or not.
  virtual void BeginApp(const catalogue::AppConfig& record, bool activated) = 0;
  virtual void UnloadProject(const std::string& path) = 0;
  virtual void UnloadMenu(const std::string& path) = 0;
  // False when the DLL could not be registered: the sequence ends there.
  virtual bool RegisterDll(const std::string& path) = 0;
  virtual void LoadLisp(const std::string& path, const std::string& symbol) = 0;
  virtual void LoadProject(const std::string& path) = 0;
  virtual void LoadMenu(const std::string& path) = 0;
};

// Visits the records in order with their activation (one flag per record): unloads each
// deactivated application (projects of DVBUNLOAD, then menus) and loads each activated one
// (DLLs, LISP, VLX, projects, menus). Stops after an application whose DLLs could not be
// registered: later ones may build on it.
void WalkLoadSequence(const catalogue::AppConfColl& records, const std::vector<bool>& activated,
                      LoadSteps& steps);

// Decides every record's activation for `profile` (the host's active one) first, then unloads
// each deactivated application and loads each activated one on a host of `host_version`. Stops
// after an application whose DLLs could not be registered: later ones may build on it.
// Catches nothing. With `ahead` (the platform itself, seen as what it is), the file-system
// questions of the activated applications are asked ahead once the host's contents are known.
void LoadApps(host::Application& acad_app, platform::Platform& platform,
              const catalogue::AppConfColl& records, catalogue::ActivationTable& activation,
              const std::string& profile, const std::string& host_version,
              QuestionsAhead* ahead = nullptr);

// Takes a deactivated application out of the host: its projects (DVBUNLOAD), then its menus.
void UnloadApp(HostContents& contents, platform::Platform& platform,
               const catalogue::AppConfig& record);
// Loads an activated application: registers its DLLs, then its LISP, VLX, VBA projects and
// menus, against the host's contents as this load sequence knows them. False (after a message)
// when a DLL could not be registered; nothing else is loaded then.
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
