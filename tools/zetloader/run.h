#pragma once

// `zetloader run`: InitLoader against the simulated host, with a transcript of what it did.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/zetloader/ui_script.h"

namespace zet::tools {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct RunOptions {
  std::string module_dir;  // native; empty: the program's own folder
  std::string host_file;   // native; empty: the default host, nothing saved
  bool no_save = false;
  bool show_form = false;
  std::vector<UiEvent> ui_events;
  std::string dialog_json;  // native; empty: no report
  bool json = false;
  // Through the registered ZET_Loader.dll instead of the core in this program (Windows).
  bool com = false;
};

// Runs the start-up, prints the transcript to `out` and notes to `notes`; returns the exit status.
int RunStartUp(const RunOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace zet::tools
