#pragma once

// The start-up's order, walked once for InitLoader and once for a plan of it: its own acts on
// the host (the system variable, the support path, the command-line prompt) and its stages
// (discovery with the dialog, the load sequence) are steps, which the start-up performs and a
// plan only notes. So the plan cannot tell another order than the start-up runs.

#include <cstdint>
#include <string>

#include "catalogue/start_up_facts.h"

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}

namespace zet::loader {

class StartUpSteps {
 public:
  virtual ~StartUpSteps() = default;
  virtual void SetVariable(const std::string& name, std::int16_t value) = 0;
  virtual void AddSupportPath(const std::string& folder) = 0;
  // Discovery, the dialog's set-up, and the dialog shown when the caller asks for it.
  virtual void PresentApplications(bool show_dialog) = 0;
  virtual void Prompt(const std::string& text) = 0;
  virtual void LoadApplications() = 0;
};

// InitLoader's order on the facts read for it. The load sequence runs after the dialog was
// shown, or without it when the stored setting says "load at every start".
void WalkStartUp(const catalogue::StartUpFacts& facts, bool show_form, StartUpSteps& steps);

// What adding a folder to the host's support path finds to do.
struct SupportPathCheck {
  enum class Need { Add, NoFolder, Unreadable, HoldsIt } need = Need::Add;
  std::string support_path;  // the host's support path as read (Add, HoldsIt)
  std::string error;         // why it could not be read (Unreadable)
};
// Looks without writing: the folder must exist and be missing from the support path. Catches
// the host's failure to read it.
SupportPathCheck CheckSupportPath(platform::Platform& platform, host::Application& acad_app,
                                  const std::string& folder);

}  // namespace zet::loader
