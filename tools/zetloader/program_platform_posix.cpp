#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "dialog/f_main.h"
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

void WriteProgramOutput(const std::string& path, const std::string& bytes) {
  struct stat target;
  if (stat(path.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) {
    platform::posix::ReplaceFile(path, bytes);  // a new name, or the error a folder gives
    return;
  }
  // Our own output goes in order with what the program has printed (a renamed file would
  // take it from the shell's redirection, a rename over /dev/stdout would replace the link).
  std::cout.flush();
  std::cerr.flush();
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own;
    if (fstat(stream, &own) == 0 && own.st_dev == target.st_dev && own.st_ino == target.st_ino) {
      platform::posix::WriteToStream(stream, path, bytes);
      return;
    }
  }
  if (S_ISREG(target.st_mode)) {
    platform::posix::ReplaceFile(path, bytes);
    return;
  }
  // A FIFO waits for its reader, as a shell's redirection does.
  const platform::posix::UniqueFd stream(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!stream) platform::posix::ThrowSystemError("Cannot write", path, errno);
  platform::posix::WriteToStream(stream.get(), path, bytes);
}

std::vector<std::string> PrepareProgram(int argc, char** argv) {
  // A file-size limit makes a write fail with an error we report, instead of ending the program
  // before it has said anything.
  signal(SIGXFSZ, SIG_IGN);
  return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<dialog::DialogView> MakeDialogWindow() { return nullptr; }

}  // namespace zet::tools
