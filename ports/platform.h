#pragma once

// The port through which the core reaches everything outside it except the CAD host.
// Paths are Windows-style ("\" separators) and all texts are UTF-8; adapters convert.
// Operations throw zet::Error on failure unless their comment says otherwise.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zet::platform {

struct DirectoryEntry {
  std::string name;
  bool is_folder = false;
};

enum class PathKind { Missing, File, Folder };

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// What one look-up tells of a path: its kind and, for a file, its local modification time
// (nullopt when the time cannot be read).
struct PathFacts {
  PathKind kind = PathKind::Missing;
  std::optional<LocalTime> modified;
};

enum class RegistryRoot { CurrentUser, LocalMachine };

// A registry string value with its name.
struct RegistryNamedValue {
  std::string name;
  std::string value;
};

struct ModuleFacts {
  std::string folder;     // folder of the loader's module, no trailing backslash
  std::string file_name;  // module file name without extension, e.g. ZET_Loader
  int major = 0;
  int minor = 0;
  int revision = 0;
  std::string product_name;  // "ZETLoader"
  std::string legal_notice;
};

// Size limits for ReadFile, by the kind of file: configuration, update parameter and
// registration record files; registry and host state files.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{1} << 20;
inline constexpr std::size_t kStateFileLimit = std::size_t{64} << 20;

// Exit code reported while a process still runs (STILL_ACTIVE).
inline constexpr std::int32_t kStillActive = 259;

// A started program, observed until this object goes away (it does not stop the program).
class Process {
 public:
  virtual ~Process() = default;
  // The exit code, or kStillActive while the program runs. Throws when the process cannot be
  // observed.
  virtual std::int32_t ExitCode() = 0;
  // Blocks for at most `milliseconds`; returns earlier when the program ends or, on platforms
  // with a UI, when a UI message arrives for this thread.
  virtual void Wait(int milliseconds) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Threads: ListDirectory, GetPathKind, LookUpPath, ModificationTime and ReadFile, the
  // questions that only read the file system, may be called from any thread, several at once,
  // and while the thread that owns the platform calls any other operation. Every other
  // operation is called from that one thread only.

  // Files. `pattern` is a folder, "\" and a wildcard name ("*" and "?", letter case ignored).
  // Hidden and system entries, "." and ".." are left out; a missing folder lists nothing.
  // Entries come by name without regard to letter case (the core's upper-casing, UpperCase),
  // names that differ only in case by their exact bytes: the order of the usual Windows file
  // system, whatever the file system's own order is, so that the dialog and the load order are
  // the same everywhere. Every implementation keeps it (SortAsListed does it for a listing).
  virtual std::vector<DirectoryEntry> ListDirectory(const std::string& pattern) = 0;
  // Never throws: an unreadable path is Missing, as is anything neither a regular file nor a
  // folder (a FIFO, a device, a socket).
  virtual PathKind GetPathKind(const std::string& path) = 0;
  virtual LocalTime ModificationTime(const std::string& path) = 0;
  // The kind and time of a path with one request where the system offers it. Never throws. The
  // default asks GetPathKind and, for a file, ModificationTime.
  virtual PathFacts LookUpPath(const std::string& path);
  // The bytes of a regular file. Anything else (missing, a folder, a FIFO, a device, a socket)
  // throws without blocking, as does a file larger than `max_bytes`.
  virtual std::string ReadFile(const std::string& path, std::size_t max_bytes) = 0;
  // Replaces the file as a whole: a reader sees the old or the new content, never a mix.
  virtual void WriteFile(const std::string& path, const std::string& bytes) = 0;
  // Adds the bytes at the end of a regular file, creating it when missing; anything else (a
  // folder, a FIFO, a device) throws and is left as it is. A file that would pass `rotate_at`
  // bytes is first renamed to its name + ".old", replacing an older one. Adapters append in
  // place with one write, so that processes sharing the file keep each other's lines; the
  // default reads and rewrites the file whole.
  virtual void AppendFile(const std::string& path, const std::string& bytes, std::size_t rotate_at);

  // The system's single-byte (ANSI) code page.
  virtual std::string AnsiToUtf8(const std::string& ansi) = 0;
  virtual std::string Utf8ToAnsi(const std::string& utf8) = 0;

  // Registry: string values. Key paths have no leading or trailing backslash; names compare
  // without regard to letter case.
  virtual std::optional<std::string> RegistryRead(RegistryRoot root, const std::string& key,
                                                  const std::string& name) = 0;
  // Creates missing keys. The value is visible to this process at once; it is kept durably by
  // the next SaveRegistry (or at once, where the registry is the system's own).
  virtual void RegistryWrite(RegistryRoot root, const std::string& key, const std::string& name,
                             const std::string& value) = 0;
  // Writes a value that only stands in for a missing one (the default a read stores): where
  // writes are kept by SaveRegistry, it never replaces a value another process stored since
  // this process read it, whereas a RegistryWrite (a person's or a command's choice) always
  // does. The default implementation is RegistryWrite, for registries where a write is final.
  virtual void RegistryWriteDefault(RegistryRoot root, const std::string& key,
                                    const std::string& name, const std::string& value) {
    RegistryWrite(root, key, name, value);
  }
  // Every string value of the key with its name as stored, in one request (values of other
  // kinds are left out); nullopt when the key does not exist.
  virtual std::optional<std::vector<RegistryNamedValue>> RegistryReadValues(
      RegistryRoot root, const std::string& key) = 0;
  // Several defaults of one key in one request, each as RegistryWriteDefault writes it, in
  // order. The default implementation writes them one by one.
  virtual void RegistryWriteDefaults(RegistryRoot root, const std::string& key,
                                     const std::vector<RegistryNamedValue>& values) {
    for (const auto& value : values) RegistryWriteDefault(root, key, value.name, value.value);
  }
  // nullopt when the key does not exist.
  virtual std::optional<std::vector<std::string>> RegistrySubKeys(RegistryRoot root,
                                                                  const std::string& key) = 0;

  // Makes this process's registry writes since the last save durable, at the end of a unit of
  // work (a start-up, a user's action in the dialog), without losing what other processes saved
  // meanwhile. Throws when they cannot be saved; they stay in force in this process and are
  // tried again at the next save. A no-op where every write is durable at once.
  virtual void SaveRegistry() {}
  // Whether this process may write the machine's COM classes (the key Software\Classes of
  // HKEY_LOCAL_MACHINE), which a machine-wide registration needs: a standard user may not.
  // Never throws; true when the platform cannot tell, so that a failed registration counts as
  // a failure.
  virtual bool MayWriteMachineClasses() = 0;

  // Processes. `arguments` (the program's own not included) reach the program word for word:
  // the adapter writes the command line the system needs (JoinCommandLine). A program that no
  // command line can carry (empty, or holding a quote) is refused by throwing. Window style in
  // the platform's numbering (0 hidden, 4 normal without focus). A program named without a
  // folder is found on the search path. The program's standard output and error do not reach
  // this process's own.
  virtual std::unique_ptr<Process> StartProcess(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                int window_style) = 0;
  // Starts the program with `argument_text` as the rest of its command line, exactly as given
  // (CommandLineWithText): for a text that is a command line's tail already, which splitting and
  // quoting again would change. Where programs receive words instead of a command line (POSIX),
  // they get the words the Windows rules read from the text. Otherwise as StartProcess; a text
  // holding a zero character is refused by throwing.
  virtual std::unique_ptr<Process> StartProcessWithArgumentText(const std::string& program,
                                                                const std::string& argument_text,
                                                                int window_style) = 0;
  virtual void Sleep(int milliseconds) = 0;
  // Milliseconds on a clock that only goes forward, from an origin of the platform's choosing:
  // for measuring how long something took, unaffected by midnight or changes of the clock of
  // the day. Whole numbers, so that two readings compare the same wherever they are held.
  virtual std::int64_t MonotonicMilliseconds() = 0;
  // The local date and time. The default asks the C++ library's clock.
  virtual LocalTime LocalNow();
  virtual void PumpMessages() = 0;  // one pass of the UI message loop

  // Module and machine.
  virtual ModuleFacts Module() = 0;
  virtual std::string ComputerName() = 0;  // as the system reports it, may be empty
  // The system's COM registration tool. The default is found on the search path; a platform
  // whose search path cannot be trusted (Windows: the host's current folder) names its own copy.
  virtual std::string RegistrationToolPath() { return "regsvr32.exe"; }
  virtual void MessageBox(const std::string& text, const std::string& title) = 0;
};

}  // namespace zet::platform
