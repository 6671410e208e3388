/*
 * Walks the start-up through an abstract set of steps and tells whether a folder has yet to join
 * the host's support path. WalkStartUp keeps no state and catches nothing, so a step that throws
 * ends the walk there. CheckSupportPath asks the host only once the folder is known to exist, and
 * its answer stays Add unless a test settles it otherwise.
 */
#include "loader/start_up.h"

#include <exception>

#include "catalogue/activation.h"
#include "ports/host.h"
#include "support/filesystem.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::loader {

void WalkStartUp(const catalogue::StartUpFacts& facts, bool show_form, StartUpSteps& steps) {
  steps.SetVariable("ACADLSPASDOC", 1);
  steps.AddSupportPath(facts.root + "\\SHX");
  steps.PresentApplications(show_form);
  const bool runs = show_form || facts.LoadsAtEveryStart();
  Traced([&] {
    return std::string("load sequence: ") + (runs ? "runs" : "skipped") + " (" +
           catalogue::kReloadKey + " = " + facts.reload_stored.value_or("1") +
           (show_form ? ", dialog shown)" : ")");
  });
  // Variable, support path and discovery are done by now even when loading is skipped.
  if (!runs) return;
  steps.Prompt("\r\n" + facts.module_file_name + " loading ZET-Applications\r\n");
  steps.LoadApplications();
}

SupportPathCheck CheckSupportPath(platform::Platform& platform, host::Application& acad_app,
                                  const std::string& folder) {
  SupportPathCheck check;
  if (Trim(folder).empty() || !FolderExists(platform, folder)) {
    check.need = SupportPathCheck::Need::NoFolder;
    return check;
  }
  try {
    check.support_path = acad_app.SupportPath();
  } catch (const std::exception& error) {
    check.need = SupportPathCheck::Need::Unreadable;
    check.error = error.what();
    return check;
  }
  if (FolderListHolds(check.support_path, folder)) check.need = SupportPathCheck::Need::HoldsIt;
  return check;
}

}  // namespace zet::loader
