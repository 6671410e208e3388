#pragma once

// The platform port on a POSIX system (Linux, macOS).
//
// The core sees Windows-style paths: a POSIX path with "\" for "/" ("\home\ann\install\ZETLoader").
// Every file-system call and program start turns them back, and a path whose exact spelling does
// not exist is resolved component by component without regard to letter case, as on a Windows
// file system. Each folder is listed at most once per unit of work (it ends at a registry save
// and when a program is started), for name resolution and ListDirectory alike: what this process
// writes is seen at once, what others create meanwhile from the next unit of work on. File contents
// and command lines cross the boundary unchanged (bytes); the ANSI conversions use Windows-1252.
// The registry is the file "registry.reg" in the state folder.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/native_files.h"
#include "ports/platform.h"

namespace zet::platform::posix {

class RegistryFile;

// The per-user state folder: $ZETLOADER_STATE_DIR, else $XDG_CONFIG_HOME/zetloader, else
// ~/.config/zetloader (empty and relative variables are ignored). Throws when there is no home.
std::string DefaultStateFolder();

// The folder of the running executable (native path), for clients that have no --module-dir.
// Throws when the system cannot tell.
std::string ExecutableFolder();

struct PosixPlatformOptions {
  // Native folder of the loader's module; made absolute and presented Windows-style.
  std::string module_folder;
  // Native state folder; DefaultStateFolder() (taken when first needed) when not set.
  std::optional<std::string> state_folder;
};

// One StartProcess call as seen by an observer, reported after the attempt.
struct ProgramStart {
  std::string program;                      // as the core passed it
  std::vector<std::string> core_arguments;  // as the core passed them, or read from its text
  std::string command_line;  // the same as a Windows command line; empty when none can carry it
  int window_style = 0;      // ignored on POSIX, reported for the record
  std::vector<std::string> arguments;  // what was handed to the system, program first
  std::string error;                   // empty when the program was started
};

class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(PosixPlatformOptions options);
  ~PosixPlatform() override;

  // Optional client hooks; each may be replaced or cleared at any time.
  void SetMessageBoxObserver(
      std::function<void(const std::string& text, const std::string& title)> observer);
  void SetProgramStartObserver(std::function<void(const ProgramStart&)> observer);
  void SetMessagePump(std::function<void()> pump);
  // Told the reason whenever SaveRegistry fails.
  void SetSaveFailureObserver(std::function<void(const std::string& reason)> observer);

  // The registry file in use (native path).
  std::string RegistryFilePath();

  std::vector<DirectoryEntry> ListDirectory(const std::string& pattern) override;
  PathKind GetPathKind(const std::string& path) override;
  LocalTime ModificationTime(const std::string& path) override;
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override;
  void WriteFile(const std::string& path, const std::string& bytes) override;
  void AppendFile(const std::string& path, const std::string& bytes,
                  std::size_t rotate_at) override;

  std::string AnsiToUtf8(const std::string& ansi) override;
  std::string Utf8ToAnsi(const std::string& utf8) override;

  std::optional<std::string> RegistryRead(RegistryRoot root, const std::string& key,
                                          const std::string& name) override;
  void RegistryWrite(RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value) override;
  void RegistryWriteDefault(RegistryRoot root, const std::string& key, const std::string& name,
                            const std::string& value) override;
  std::optional<std::vector<RegistryNamedValue>> RegistryReadValues(
      RegistryRoot root, const std::string& key) override;
  std::optional<std::vector<std::string>> RegistrySubKeys(RegistryRoot root,
                                                          const std::string& key) override;
  // The machine's keys live in the registry file beside the user's: this process may write
  // them when it may write that file (or create it in its folder).
  bool MayWriteMachineClasses() override;

  // Saves this process's registry writes into the registry file, merged with what other
  // processes saved (see RegistryFile::Save). Writes still unsaved when the object goes away are
  // saved then.
  void SaveRegistry() override;

  // "\" becomes "/" in the program and in every argument that starts with "\". A program named
  // without a folder is looked up in the absolute entries of PATH only. The program's standard
  // input, output and error are the null device. The window style is ignored. A program that
  // ended by a signal reports 128 + the signal number as its exit code.
  std::unique_ptr<Process> StartProcess(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        int window_style) override;
  // The words the Windows rules read from the text, started as by StartProcess.
  std::unique_ptr<Process> StartProcessWithArgumentText(const std::string& program,
                                                        const std::string& argument_text,
                                                        int window_style) override;
  void Sleep(int milliseconds) override;
  // CLOCK_MONOTONIC.
  std::int64_t MonotonicMilliseconds() override;
  void PumpMessages() override;

  ModuleFacts Module() override;
  std::string ComputerName() override;
  // Writes "title: text" to standard error and tells the observer.
  void MessageBox(const std::string& text, const std::string& title) override;

 private:
  class CreatedNames;
  RegistryFile& Registry();
  // Spawns start.program with start.core_arguments unless start.error is set already, tells the
  // observer and throws when the program did not start.
  std::unique_ptr<Process> Spawn(ProgramStart start);
  // The stored spelling of a path (Windows-style, or native when `windows_style` is false).
  std::string NativePath(const std::string& path, bool windows_style = true);

  std::string module_folder_;  // native, absolute, without trailing "/"
  ModuleFacts module_facts_;
  std::optional<std::string> state_folder_;
  std::unique_ptr<RegistryFile> registry_;
  std::function<void(const std::string&, const std::string&)> message_box_observer_;
  std::function<void(const ProgramStart&)> program_start_observer_;
  std::function<void()> message_pump_;
  std::function<void(const std::string&)> save_failure_observer_;
  // Folder listings of name resolution, kept for one unit of work (until SaveRegistry) and
  // forgotten when a program is started.
  std::mutex names_mutex_;
  NameResolver names_;
};

}  // namespace zet::platform::posix
