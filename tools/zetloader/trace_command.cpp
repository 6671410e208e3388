#include "tools/zetloader/trace_command.h"

#include <cstdlib>
#include <ostream>

#include "ports/platform.h"
#include "support/control_state.h"
#include "support/trace.h"

namespace zet::tools {
namespace {

constexpr const char* kDefaultTraceFile = "%TEMP%\\zettrace.txt";

std::string SettingsPath() { return "HKEY_CURRENT_USER\\" + SettingsKey("ZETLOADER", "Settings"); }

}  // namespace

int RunTrace(platform::Platform& platform, TraceAction action, const std::string& file,
             std::ostream& out, std::ostream& notes) {
  const auto key = SettingsKey("ZETLOADER", "Settings");
  const auto root = platform::RegistryRoot::CurrentUser;
  if (action != TraceAction::On && !file.empty()) {
    notes << "zetloader trace: a file goes with on, and only with on\n";
    return 2;
  }
  if (action == TraceAction::On) {
    const auto named = file.empty() ? std::string(kDefaultTraceFile) : file;
    platform.RegistryWrite(root, key, kTraceSetting, named);
    platform.RegistryWrite(root, key, kTraceFailureSetting, "");
    platform.SaveRegistry();
    out << "Trace on: " << SettingsPath() << ", value " << kTraceSetting << " = " << named << "\n";
  } else if (action == TraceAction::Off) {
    platform.RegistryWrite(root, key, kTraceSetting, "");
    platform.SaveRegistry();
    out << "Trace off: " << SettingsPath() << ", value " << kTraceSetting << " emptied\n";
  }
  if (action != TraceAction::Show) return 0;

  const char* variable = std::getenv(kTraceVariable);
  const auto setting = platform.RegistryRead(root, key, kTraceSetting);
  if (variable != nullptr && *variable) {
    out << "Trace on: the environment variable " << kTraceVariable << " names " << variable
        << " (it wins over the setting)\n";
  } else if (setting && !setting->empty()) {
    out << "Trace on: " << SettingsPath() << ", value " << kTraceSetting << " = " << *setting
        << "\n";
  } else {
    out << "Trace off: neither " << kTraceVariable << " nor " << SettingsPath() << ", value "
        << kTraceSetting << " names a file\n";
  }
  const auto configured = Trace::ConfiguredFile(platform);
  if (!configured.empty()) out << "File: " << configured << "\n";
  const auto failure = platform.RegistryRead(root, key, kTraceFailureSetting);
  if (failure && !failure->empty()) out << "Last failure: " << *failure << "\n";
  return 0;
}

}  // namespace zet::tools
