#pragma once

// `zetloader trace on|off|show`: the trace file the start-up writes to, set in the registry
// value the loader reads (HKCU\Software\VB and VBA Program Settings\ZETLOADER\Settings, Trace).

#include <iosfwd>
#include <string>

namespace zet::platform {
class Platform;
}

namespace zet::tools {

enum class TraceAction { On, Off, Show };

// on: stores `file` (default: %TEMP%\zettrace.txt, expanded by the loader at each start-up);
// off: clears the value; show: tells where the trace goes and why (the environment variable
// wins over the setting), the file as the loader expands it, and the last failure to write it.
// Returns 0, or 2 for a file given with off or show.
int RunTrace(platform::Platform& platform, TraceAction action, const std::string& file,
             std::ostream& out, std::ostream& notes);

}  // namespace zet::tools
