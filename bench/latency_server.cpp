// What the benchmark's build of ZET_Loader.dll plugs into the core instead of the server's own
// adapters: the same Win32 platform and dialog window, the platform behind the latency decorator
// with the milliseconds the environment variable ZET_BENCH_LATENCY_MS names when the object is
// created (none without it). Only the latency benchmark registers this build.

#include <cstdlib>
#include <string>
#include <utility>

#include "dialog/f_main.h"
#include "dialog/win32/dialog_window.h"
#include "latency_platform.h"
#include "loader/com/adapters.h"
#include "platform/win32/win32_platform.h"
#include "win32/windows_api.h"

namespace zet::com::server {
namespace {

double LatencyFromEnvironment() {
  wchar_t text[32] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZET_BENCH_LATENCY_MS", text, 32);
  return length == 0 || length >= 32 ? 0 : std::wcstod(text, nullptr);
}

// The server's platform and the latency in front of it, owned together.
class SlowPlatform : public bench::LatencyPlatform {
 public:
  SlowPlatform(std::unique_ptr<platform::win32::Win32Platform> inner, double milliseconds)
      : LatencyPlatform(*inner, latency_), latency_(milliseconds), inner_(std::move(inner)) {}

 private:
  bench::Latency latency_;
  std::unique_ptr<platform::win32::Win32Platform> inner_;
};

}  // namespace

std::unique_ptr<platform::Platform> MakePlatform(ProgramStartSink on_program_start) {
  auto platform = std::make_unique<platform::win32::Win32Platform>();
  platform->SetProgramStartObserver(
      [sink = std::move(on_program_start)](const platform::win32::ProgramStart& start) {
        sink(start.program, start.command_line, start.window_style, start.error);
      });
  return std::make_unique<SlowPlatform>(std::move(platform), LatencyFromEnvironment());
}

std::unique_ptr<dialog::DialogView> MakeDialogView(platform::Platform& /*platform*/) {
  return std::make_unique<dialog::win32::DialogWindow>();
}

}  // namespace zet::com::server
