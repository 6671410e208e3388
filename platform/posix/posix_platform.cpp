#include "platform/posix/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/listing_order.h"
#include "platform/posix/code_page_1252.h"
#include "platform/posix/native_files.h"
#include "platform/posix/registry_file.h"
#include "support/command_line.h"
#include "support/error.h"
#include "support/text.h"

extern char** environ;

#if !defined(ZET_VERSION_MAJOR) || !defined(ZET_VERSION_MINOR) || !defined(ZET_VERSION_REVISION)
#error "The build passes the project's version as ZET_VERSION_MAJOR/MINOR/REVISION."
#endif

namespace zet::platform::posix {
namespace {

std::string ParentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Programs whose Process object went away before they ended: reaped later, so that they do not
// linger as zombies, and never stopped.
std::mutex abandoned_mutex;
std::vector<pid_t> abandoned;

void ReapAbandoned() {
  std::lock_guard<std::mutex> lock(abandoned_mutex);
  abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                 [](pid_t pid) {
                                   int status = 0;
                                   const auto result = waitpid(pid, &status, WNOHANG);
                                   return result != 0 && !(result < 0 && errno == EINTR);
                                 }),
                  abandoned.end());
}

class PosixProcess : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  ~PosixProcess() override {
    if (exit_code_) return;
    try {
      if (Ended()) return;
    } catch (const Error&) {
      return;  // already reaped elsewhere
    }
    std::lock_guard<std::mutex> lock(abandoned_mutex);
    abandoned.push_back(pid_);
  }
  PosixProcess(const PosixProcess&) = delete;
  PosixProcess& operator=(const PosixProcess&) = delete;

  std::int32_t ExitCode() override { return Ended() ? *exit_code_ : kStillActive; }

  void Wait(int milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    auto pause = std::chrono::milliseconds(1);
    try {
      while (!Ended()) {
        const auto now = Clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
      }
    } catch (const Error&) {
      // ExitCode reports it.
    }
  }

 private:
  bool Ended() {
    if (exit_code_) return true;
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      throw Error("The process " + std::to_string(pid_) +
                  " cannot be observed: " + std::generic_category().message(errno));
    }
    if (result == 0) return false;
    // A program ended by a signal reports 128 + the signal's number, as shells do.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  pid_t pid_;
  std::optional<std::int32_t> exit_code_;
};

// posix_spawn attributes: the child starts with no blocked signals and SIGPIPE at its default,
// whatever this process has set up for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The program's standard streams are the null device: a tool's output never mixes with ours,
// and a program that outlives our wait holds none of our pipes open.
class SpawnFileActions {
 public:
  SpawnFileActions() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
  }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// A bare program name in the absolute entries of PATH: an empty or relative entry would mean
// the working folder, which anyone who can write there could fill.
std::optional<std::string> FindOnSearchPath(const std::string& name) {
  const char* variable = std::getenv("PATH");
  for (const auto& entry : Split(variable ? variable : "/bin:/usr/bin", ":")) {
    if (!StartsWith(entry, "/")) continue;
    const auto candidate = entry + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The words handed to the system: "\" becomes "/" in the program and in arguments that are
// paths (start with "\"), each resolved as the file system stores it. A bare program name is
// looked up on PATH, never in the working folder; nullopt when it is not there.
std::optional<std::vector<std::string>> NativeArguments(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        NameResolver& names) {
  std::vector<std::string> words{ToNativePath(program)};
  if (words[0].find('/') != std::string::npos) {
    words[0] = names.Resolve(words[0]);
  } else if (auto found = FindOnSearchPath(words[0])) {
    words[0] = *found;
  } else {
    return std::nullopt;
  }
  for (const auto& argument : arguments) {
    words.push_back(StartsWith(argument, "\\") ? names.Resolve(ToNativePath(argument)) : argument);
  }
  return words;
}

}  // namespace

std::string DefaultStateFolder() {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  if (auto folder = variable("ZETLOADER_STATE_DIR"); !folder.empty()) return folder;
  if (auto config = variable("XDG_CONFIG_HOME"); StartsWith(config, "/")) {
    return config + "/zetloader";
  }
  auto home = variable("HOME");
  if (home.empty()) {
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) throw Error("No state folder: neither ZETLOADER_STATE_DIR nor HOME is set.");
  return home + "/.config/zetloader";
}

std::string ExecutableFolder() {
#ifdef __APPLE__
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) throw Error("The program's path is unknown.");
  path.resize(path.find('\0'));
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
#else
  std::vector<char> buffer(PATH_MAX + 1);
  const auto length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) ThrowSystemError("Cannot read", "/proc/self/exe", errno);
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
#endif
  return ParentFolder(path);
}

PosixPlatform::PosixPlatform(PosixPlatformOptions options)
    : module_folder_(
          AbsolutePath(options.module_folder.empty() ? ExecutableFolder() : options.module_folder)),
      state_folder_(std::move(options.state_folder)) {
  // Asked at every store access; made once, as they cannot change while the object lives.
  module_facts_.folder = ToWindowsPath(module_folder_);
  module_facts_.file_name = "ZET_Loader";
  module_facts_.major = ZET_VERSION_MAJOR;
  module_facts_.minor = ZET_VERSION_MINOR;
  module_facts_.revision = ZET_VERSION_REVISION;
  module_facts_.product_name = "ZETLoader";
  module_facts_.legal_notice = "Copyright (C) 2026 ZET_Loader developers";
}

PosixPlatform::~PosixPlatform() {
  // Writes made outside a unit of work are not lost with the object; those a unit of work
  // failed to save are not tried (and waited for) once more.
  if (!registry_ || !registry_->HasUntriedChanges()) return;
  try {
    registry_->Save();
  } catch (const Error&) {
    // Nobody is left to tell.
  }
}

void PosixPlatform::SetSaveFailureObserver(std::function<void(const std::string&)> observer) {
  save_failure_observer_ = std::move(observer);
}

void PosixPlatform::SetMessageBoxObserver(
    std::function<void(const std::string& text, const std::string& title)> observer) {
  message_box_observer_ = std::move(observer);
}

void PosixPlatform::SetProgramStartObserver(std::function<void(const ProgramStart&)> observer) {
  program_start_observer_ = std::move(observer);
}

void PosixPlatform::SetMessagePump(std::function<void()> pump) { message_pump_ = std::move(pump); }

RegistryFile& PosixPlatform::Registry() {
  if (!registry_) {
    registry_ =
        std::make_unique<RegistryFile>(state_folder_ ? *state_folder_ : DefaultStateFolder());
  }
  return *registry_;
}

std::string PosixPlatform::RegistryFilePath() { return Registry().path(); }

std::string PosixPlatform::NativePath(const std::string& path, bool windows_style) {
  std::lock_guard<std::mutex> lock(names_mutex_);
  return names_.Resolve(windows_style ? ToNativePath(path) : path);
}

std::vector<DirectoryEntry> PosixPlatform::ListDirectory(const std::string& pattern) {
  const auto native = ToNativePath(pattern);
  const auto slash = native.rfind('/');
  const auto wildcard = slash == std::string::npos ? native : native.substr(slash + 1);
  const auto folder = NativePath(slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : native.substr(0, slash),
                                 false);

  std::vector<DirectoryEntry> entries;
  // A folder that name resolution has listed in this unit of work is not listed again.
  std::vector<ListedName> listed;
  bool remembered = false;
  {
    std::lock_guard<std::mutex> lock(names_mutex_);
    remembered = names_.ListedNames(folder, listed);
  }
  if (!remembered && !ReadFolderNames(folder, listed)) {
    if (errno == ENOENT || errno == ENOTDIR) return entries;
    ThrowSystemError("Cannot list", folder, errno);
  }
  for (const auto& [stored, type] : listed) {
    if (stored.empty() || stored[0] == '.') continue;  // hidden
    auto name = NameAsText(stored);
    if (!MatchesWildcard(name, wildcard)) continue;
    // The listing tells folders and files apart on most file systems; only links (followed, as
    // a Windows listing reports the target's kind) and unknown kinds cost a test of their own.
    bool is_folder = type == DT_DIR;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat info;
      std::string path = folder;
      if (path.back() != '/') path += '/';
      path += stored;
      is_folder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({std::move(name), is_folder});
  }
  if (!remembered) {
    // For name resolution, which then need not list the folder itself.
    std::lock_guard<std::mutex> lock(names_mutex_);
    names_.Remember(folder, std::move(listed));
  }
  SortAsListed(entries);
  return entries;
}

PathKind PosixPlatform::GetPathKind(const std::string& path) {
  if (path.empty()) return PathKind::Missing;
  // FIFOs, devices and sockets cannot be read as files: they count as missing.
  const auto kind = [](const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return PathKind::Folder;
    return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Missing;
  };
  try {
    struct stat info;
    const auto native = ToNativePath(path);
    // A folder listed in this unit of work answers for its names: a name it holds takes the kind
    // the listing gave (links and kinds not told are asked for), one it does not hold is missing.
    // The listings are held under the lock; the file system is asked outside it, so that
    // questions from several threads wait for their answers side by side.
    using Answer = NameResolver::Recalled::Answer;
    NameResolver::Recalled recalled;
    {
      const std::lock_guard<std::mutex> lock(names_mutex_);
      recalled = names_.Recall(native);
    }
    if (recalled.answer == Answer::ListFolder) {
      std::vector<ListedName> names;
      const bool listed = ReadFolderNames(recalled.stored, names);
      const std::lock_guard<std::mutex> lock(names_mutex_);
      names_.Remember(recalled.stored, std::move(names), listed);
      recalled = names_.Recall(native);
    }
    if (recalled.answer == Answer::Missing) return PathKind::Missing;
    if (recalled.answer == Answer::NotListed) {
      if (stat(native.c_str(), &info) == 0) return kind(info);
      if (errno != ENOENT && errno != ENOTDIR) return PathKind::Missing;
      const std::lock_guard<std::mutex> lock(names_mutex_);
      recalled = names_.ListAndRecall(native);
      if (recalled.answer == Answer::Missing) return PathKind::Missing;
      if (recalled.answer == Answer::NotListed) {
        // Relative, or with "." or "..": component by component.
        auto stored = names_.FindMissing(native);
        if (!stored || *stored == native) return PathKind::Missing;
        recalled.type = names_.ListedType(*stored);
        recalled.stored = std::move(*stored);
      }
    }
    switch (recalled.type) {
      case DT_REG:
        return PathKind::File;
      case DT_DIR:
        return PathKind::Folder;
      default:
        break;
    }
    if (stat(recalled.stored.c_str(), &info) != 0) return PathKind::Missing;
    return kind(info);
  } catch (...) {
    return PathKind::Missing;
  }
}

LocalTime PosixPlatform::ModificationTime(const std::string& path) {
  const auto native = NativePath(path);
  struct stat info;
  if (stat(native.c_str(), &info) != 0) ThrowSystemError("Cannot read the time of", native, errno);
  tm local{};
  if (!localtime_r(&info.st_mtime, &local)) {
    ThrowSystemError("Cannot read the time of", native, errno);
  }
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string PosixPlatform::ReadFile(const std::string& path, std::size_t max_bytes) {
  const auto native = ToNativePath(path);
  try {
    return ReadWholeFile(native, max_bytes);
  } catch (const Error&) {
    // Not there as written, or not readable: a stored spelling that differs is read instead.
    const auto stored = NativePath(path);
    if (stored == native) throw;
    return ReadWholeFile(stored, max_bytes);
  }
}

// Tells name resolution of the paths when the write ends, even when it fails: a failed write
// may still have left a new name behind.
class PosixPlatform::CreatedNames {
 public:
  CreatedNames(PosixPlatform& platform, std::vector<std::string> paths)
      : platform_(platform), paths_(std::move(paths)) {}
  ~CreatedNames() {
    std::lock_guard<std::mutex> lock(platform_.names_mutex_);
    for (const auto& path : paths_) platform_.names_.Created(path);
  }
  CreatedNames(const CreatedNames&) = delete;
  CreatedNames& operator=(const CreatedNames&) = delete;

 private:
  PosixPlatform& platform_;
  std::vector<std::string> paths_;
};

void PosixPlatform::WriteFile(const std::string& path, const std::string& bytes) {
  const auto native = NativePath(path);
  const CreatedNames tell(*this, {native});
  ReplaceFile(native, bytes);
}

void PosixPlatform::AppendFile(const std::string& path, const std::string& bytes,
                               std::size_t rotate_at) {
  const auto native = NativePath(path);
  const CreatedNames tell(*this, {native, RotatedName(native)});
  AppendToFile(native, bytes, rotate_at);
}

std::string PosixPlatform::AnsiToUtf8(const std::string& ansi) { return Cp1252ToUtf8(ansi); }

std::string PosixPlatform::Utf8ToAnsi(const std::string& utf8) { return Utf8ToCp1252(utf8); }

std::optional<std::string> PosixPlatform::RegistryRead(RegistryRoot root, const std::string& key,
                                                       const std::string& name) {
  return Registry().Read(root, key, name);
}

void PosixPlatform::RegistryWrite(RegistryRoot root, const std::string& key,
                                  const std::string& name, const std::string& value) {
  Registry().Write(root, key, name, value);
}

void PosixPlatform::RegistryWriteDefault(RegistryRoot root, const std::string& key,
                                         const std::string& name, const std::string& value) {
  Registry().Write(root, key, name, value, true);
}

void PosixPlatform::SaveRegistry() {
  {
    // The end of a unit of work: the next one sees what others have changed meanwhile.
    std::lock_guard<std::mutex> lock(names_mutex_);
    names_.Forget();
  }
  if (!registry_) return;  // nothing read, nothing written
  try {
    registry_->Save();
  } catch (const Error& error) {
    if (save_failure_observer_) save_failure_observer_(error.what());
    throw;
  }
}

std::optional<std::vector<RegistryNamedValue>> PosixPlatform::RegistryReadValues(
    RegistryRoot root, const std::string& key) {
  return Registry().Values(root, key);
}

std::optional<std::vector<std::string>> PosixPlatform::RegistrySubKeys(RegistryRoot root,
                                                                       const std::string& key) {
  return Registry().SubKeys(root, key);
}

bool PosixPlatform::MayWriteMachineClasses() {
  // Only a refusal for want of rights says no; a file or folder still to be made says nothing.
  const auto refused = [](const std::string& path) {
    return access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
  };
  try {
    const auto file = RegistryFilePath();
    if (access(file.c_str(), F_OK) == 0) return !refused(file);
    const auto slash = file.rfind('/');
    return slash == std::string::npos || !refused(slash == 0 ? "/" : file.substr(0, slash));
  } catch (const std::exception&) {
    return true;  // cannot tell
  }
}

std::unique_ptr<Process> PosixPlatform::StartProcess(const std::string& program,
                                                     const std::vector<std::string>& arguments,
                                                     int window_style) {
  ProgramStart start{program, arguments, {}, window_style, {}, {}};
  try {
    start.command_line = JoinCommandLine(program, arguments);
  } catch (const Error& error) {
    start.error = error.what();
  }
  return Spawn(std::move(start));
}

std::unique_ptr<Process> PosixPlatform::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  ProgramStart start{program, SplitArguments(argument_text), {}, window_style, {}, {}};
  try {
    start.command_line = CommandLineWithText(program, argument_text);
  } catch (const Error& error) {
    start.error = error.what();
  }
  return Spawn(std::move(start));
}

std::unique_ptr<Process> PosixPlatform::Spawn(ProgramStart start) {
  ReapAbandoned();
  const auto& program = start.program;
  std::unique_ptr<Process> process;
  if (start.error.empty()) {
    try {
      std::lock_guard<std::mutex> lock(names_mutex_);
      // A program may change the files; what it leaves is listed afresh.
      names_.Forget();
      if (auto words = NativeArguments(program, start.core_arguments, names_)) {
        start.arguments = std::move(*words);
      } else {
        start.error = "Cannot start " + program + ": not found on the search path";
      }
    } catch (const Error& error) {
      start.error = error.what();
    }
  }
  if (start.error.empty()) {
    std::vector<char*> argv;
    for (auto& argument : start.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    SpawnAttributes attributes;
    SpawnFileActions file_actions;
    pid_t pid = 0;
    const int failure =
        posix_spawn(&pid, argv[0], file_actions.get(), attributes.get(), argv.data(), environ);
    if (failure != 0) {
      start.error =
          "Cannot start " + start.arguments[0] + ": " + std::generic_category().message(failure);
    } else {
      process = std::make_unique<PosixProcess>(pid);
    }
  }
  if (program_start_observer_) program_start_observer_(start);
  if (!process) throw Error(start.error);
  return process;
}

void PosixPlatform::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::int64_t PosixPlatform::MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void PosixPlatform::PumpMessages() {
  if (message_pump_) message_pump_();
}

ModuleFacts PosixPlatform::Module() { return module_facts_; }

std::string PosixPlatform::ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

void PosixPlatform::MessageBox(const std::string& text, const std::string& title) {
  std::cerr << title << ": " << text << std::endl;
  if (message_box_observer_) message_box_observer_(text, title);
}

}  // namespace zet::platform::posix
