#pragma once

// What the load sequence would do on a host for a profile, found by the sequence itself with
// steps that only look: nothing is stored, loaded, unloaded, registered or started.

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

struct PlannedStep {
  std::string action;  // "load", "unload", "leave", "register", "skip", "fail"
  std::string kind;    // "dll", "lisp", "vlx", "project", "menu"
  std::string path;    // the entry joined to the application folder
  std::string reason;  // why, for people; "" where the action says it all
  // The host member that acts ("MenuGroups.Load", "ActiveDocument.SendCommand", "LoadDVB",
  // "UnloadDVB") or "start" for the registration tool; "" when nothing is called.
  std::string call;
  std::vector<std::string> args;
};

struct PlannedApp {
  std::string name;
  std::string folder;
  bool activated = false;
  std::string why;
  std::vector<PlannedStep> steps;
};

// The sequence for `profile` with the stored activation as it stands. A registration is planned
// to succeed (a failing one would end the sequence after its application); a DLL that cannot
// be registered at all ends the plan as it ends the sequence.
std::vector<PlannedApp> PlanLoadApps(host::Application& acad_app, platform::Platform& platform,
                                     const catalogue::AppConfColl& records,
                                     catalogue::ActivationTable& activation,
                                     const std::string& profile, const std::string& host_version);

}  // namespace zet::loading
