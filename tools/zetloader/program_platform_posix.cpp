#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"
#include "tools/zetloader/program_platform.h"

namespace zet::tools {

std::unique_ptr<platform::Platform> MakeProgramPlatform(const std::string& module_dir,
                                                        ProgramHooks hooks) {
  auto platform =
      std::make_unique<platform::posix::PosixPlatform>(platform::posix::PosixPlatformOptions{
          module_dir.empty() ? platform::posix::ExecutableFolder() : module_dir,
          std::nullopt,
      });
  // The POSIX platform writes message boxes to standard error itself.
  if (hooks.message_box) platform->SetMessageBoxObserver(std::move(hooks.message_box));
  if (hooks.program_start) {
    platform->SetProgramStartObserver(
        [observer = std::move(hooks.program_start)](const platform::posix::ProgramStart& start) {
          observer({start.program, start.command_line, start.window_style, start.error});
        });
  }
  if (hooks.save_failure) platform->SetSaveFailureObserver(std::move(hooks.save_failure));
  return platform;
}

std::optional<std::string> ReadProgramFile(const std::string& path, std::size_t max_bytes) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
  return platform::posix::ReadWholeFile(path, max_bytes);
}

void WriteProgramFile(const std::string& path, const std::string& bytes) {
  platform::posix::ReplaceFile(path, bytes);
}

std::vector<std::string> PrepareProgram(int argc, char** argv) {
  // A file-size limit makes a write fail with an error we report, instead of ending the program
  // before it has said anything.
  signal(SIGXFSZ, SIG_IGN);
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace zet::tools
