#pragma once

// The platform port on Windows, over the Win32 API.
//
// Texts are UTF-8 inside and UTF-16 at the W calls, so names outside the ANSI code page work;
// the ANSI conversions use the system's ANSI code page. Paths longer than the classic limit
// go through the "\\?\" form. The registry is the system's own: every write is durable at once.
// Module facts come from the module that holds this code (the DLL when linked into one) and
// its VERSIONINFO resource.
//
// This header includes no <windows.h>; clients of the port stay free of it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/platform.h"

namespace zet::platform::win32 {

struct Win32PlatformOptions {
  // Folder reported as the module's folder instead of the module's own (a command-line
  // client pointed at an installation); made absolute.
  std::optional<std::string> module_folder;
  // File name (without extension) reported instead of the module's own: a program that stands
  // in for the loader's module.
  std::optional<std::string> module_file_name;
};

// One StartProcess call as seen by an observer, reported after the attempt.
struct ProgramStart {
  std::string program;                 // as the core passed it
  std::vector<std::string> arguments;  // as the core passed them (none for an argument text)
  // Of the core's words (JoinCommandLine) or its argument text (CommandLineWithText); empty
  // when none can carry them.
  std::string command_line;
  std::string application;  // the program file handed to the system (found on PATH for a bare name)
  int window_style = 0;
  std::string error;  // empty when the program was started
};

class Win32Platform : public Platform {
 public:
  explicit Win32Platform(Win32PlatformOptions options = {});
  ~Win32Platform() override;

  // When set, message boxes go to the handler instead of the screen (headless clients).
  void SetMessageBoxHandler(
      std::function<void(const std::string& text, const std::string& title)> handler);
  void SetProgramStartObserver(std::function<void(const ProgramStart&)> observer);

  // Listings with FindFirstFileExW: the system's wildcard matching, sorted without regard to
  // letter case (then by the exact name) as the POSIX adapter lists.
  std::vector<DirectoryEntry> ListDirectory(const std::string& pattern) override;
  PathKind GetPathKind(const std::string& path) override;
  // GetFileAttributesExW: kind and time with one request.
  PathFacts LookUpPath(const std::string& path) override;
  LocalTime ModificationTime(const std::string& path) override;
  std::string ReadFile(const std::string& path, std::size_t max_bytes) override;
  // A temporary file in the same folder, flushed, then put in place with ReplaceFileW (which
  // keeps the file's attributes and security) or, for a new file, MoveFileExW. A target that
  // another program holds open keeps its old content and the call throws.
  void WriteFile(const std::string& path, const std::string& bytes) override;
  // FILE_APPEND_DATA: one write per call, at the end whatever others append meanwhile. Only a
  // file on disk is written (a device or pipe is refused); a file that would pass `rotate_at`
  // is moved to its name + ".old" first, unless another writer has moved it already.
  void AppendFile(const std::string& path, const std::string& bytes,
                  std::size_t rotate_at) override;

  std::string AnsiToUtf8(const std::string& ansi) override;
  std::string Utf8ToAnsi(const std::string& utf8) override;

  // REG_SZ and REG_EXPAND_SZ values, the latter as stored (not expanded); a value of another
  // type reads as missing. The process's own registry view (a 32-bit process on 64-bit Windows
  // sees HKLM\Software through its redirection, as any 32-bit program does).
  std::optional<std::string> RegistryRead(RegistryRoot root, const std::string& key,
                                          const std::string& name) override;
  void RegistryWrite(RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& value) override;
  std::optional<std::vector<RegistryNamedValue>> RegistryReadValues(
      RegistryRoot root, const std::string& key) override;
  // The key opened (or created) once for all of them.
  void RegistryWriteDefaults(RegistryRoot root, const std::string& key,
                             const std::vector<RegistryNamedValue>& values) override;
  std::optional<std::vector<std::string>> RegistrySubKeys(RegistryRoot root,
                                                          const std::string& key) override;
  // Whether HKEY_LOCAL_MACHINE\Software\Classes opens for writing: an elevated administrator's
  // process may, a standard user's (or an administrator's without elevation) may not.
  bool MayWriteMachineClasses() override;

  // CreateProcessW with the command line JoinCommandLine writes and STARTF_USESHOWWINDOW. The
  // program is named to the system by its full path: one without a folder is looked up in the
  // absolute folders of PATH only, never in the current folder (the host's drawing folder). A
  // console program gets no console, so its output never mixes with this process's own.
  std::unique_ptr<Process> StartProcess(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        int window_style) override;
  std::unique_ptr<Process> StartProcessWithArgumentText(const std::string& program,
                                                        const std::string& argument_text,
                                                        int window_style) override;
  void Sleep(int milliseconds) override;
  // The tick count: milliseconds since the system started.
  std::int64_t MonotonicMilliseconds() override;
  void PumpMessages() override;

  ModuleFacts Module() override;
  std::string ComputerName() override;
  // The system folder's regsvr32.exe (for a 32-bit process on 64-bit Windows the system
  // redirects it to the 32-bit tool, the one that registers 32-bit DLLs).
  std::string RegistrationToolPath() override;
  // MessageBoxW with an OK button, owned by the calling thread's active window if it has one.
  void MessageBox(const std::string& text, const std::string& title) override;

 private:
  ModuleFacts ReadModuleFacts() const;
  // Starts start.program with the command line that `command_line_for` writes for a program
  // path, tells the observer and throws when the program did not start.
  std::unique_ptr<Process> Start(
      ProgramStart start, const std::function<std::string(const std::string&)>& command_line_for);

  std::optional<std::string> module_folder_;
  std::optional<std::string> module_file_name_;
  std::mutex module_facts_mutex_;
  std::optional<ModuleFacts> module_facts_;  // read at the first question
  std::function<void(const std::string&, const std::string&)> message_box_handler_;
  std::function<void(const ProgramStart&)> program_start_observer_;
};

// The program's arguments in UTF-8, from the wide command line (the narrow argv of a Windows
// program is in the ANSI code page and loses what it cannot hold).
std::vector<std::string> CommandLineArguments();

// Lets a console show this process's UTF-8 output as such.
void UseUtf8Console();

}  // namespace zet::platform::win32
