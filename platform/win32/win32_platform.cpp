#include "platform/win32/win32_platform.h"

#include "win32/windows_api.h"
// After <windows.h>:
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include "platform/listing_order.h"
#include "platform/win32/extended_path.h"
#include "support/command_line.h"
#include "support/error.h"
#include "support/text.h"
#include "win32/module.h"
#include "win32/system_error.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

// <windows.h> names these as macros for its A/W variants.
#undef MessageBox

namespace zet::platform::win32 {

using zet::win32::AnsiToUtf8;
using zet::win32::Narrow;
using zet::win32::ThrowLastError;
using zet::win32::ThrowWin32Error;
using zet::win32::unique_file;
using zet::win32::unique_find;
using zet::win32::unique_hkey;
using zet::win32::unique_process;
using zet::win32::Utf8ToAnsi;
using zet::win32::Widen;

namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\";
}

// The open key, or an empty holder when the key does not exist.
unique_hkey OpenKey(RegistryRoot root, const std::string& key, REGSAM access) {
  unique_hkey opened;
  const LSTATUS status = RegOpenKeyExW(RootKey(root), Widen(key).c_str(), 0, access, opened.put());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    ThrowWin32Error("Cannot open", RootName(root) + key, status);
  }
  return opened;
}

unique_hkey CreateKey(RegistryRoot root, const std::string& key) {
  unique_hkey created;
  const LSTATUS status = RegCreateKeyExW(RootKey(root), Widen(key).c_str(), 0, nullptr, 0,
                                         KEY_SET_VALUE, nullptr, created.put(), nullptr);
  if (status != ERROR_SUCCESS) ThrowWin32Error("Cannot create", RootName(root) + key, status);
  return created;
}

void SetStringValue(HKEY opened, RegistryRoot root, const std::string& key, const std::string& name,
                    const std::string& value) {
  const auto data = Widen(value);
  const auto bytes = (data.size() + 1) * sizeof(wchar_t);
  if (bytes > MAXDWORD) throw Error("Value too long for " + RootName(root) + key + "\\" + name);
  const LSTATUS status =
      RegSetValueExW(opened, Widen(name).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes));
  if (status != ERROR_SUCCESS) {
    ThrowWin32Error("Cannot write", RootName(root) + key + "\\" + name, status);
  }
}

// The text of REG_SZ and REG_EXPAND_SZ data (the latter as stored); nullopt for other types.
// The stored data need not end in a zero; the text ends at the first one.
std::optional<std::string> StringData(DWORD type, const std::vector<BYTE>& data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  const auto zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return Narrow(text);
}

// ---- Files

// A file time in local time, by the time zone's rules for that date (as the C library's
// localtime), not today's offset; nullopt when it cannot be converted.
std::optional<LocalTime> LocalTimeOf(const FILETIME& time) {
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return std::nullopt;
  }
  return LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

bool IsHiddenOrSystem(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

// A name for the temporary file beside `path`, unique within this machine's processes.
std::wstring TemporaryBeside(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L".tmp";
}

void WriteAll(HANDLE file, const std::string& bytes, const std::string& path) {
  std::size_t written_total = 0;
  while (written_total < bytes.size()) {
    const auto chunk = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - written_total, std::size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + written_total, chunk, &written, nullptr)) {
      ThrowLastError("Cannot write", path);
    }
    written_total += written;
  }
  if (!FlushFileBuffers(file)) ThrowLastError("Cannot flush", path);
}

// False when another handle keeps the file from being replaced (it was opened without
// FILE_SHARE_DELETE). Asked before ReplaceFileW, which on some systems leaves a file of its
// own behind when it fails for that reason.
bool CanBeReplaced(const std::wstring& target, DWORD& error) {
  unique_file probe(CreateFileW(target.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (probe) return true;
  error = GetLastError();
  return error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED;
}

// Puts the complete temporary file in place of the target.
bool PutInPlace(const std::wstring& target, const std::wstring& temporary, DWORD& error) {
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!CanBeReplaced(target, error)) return false;
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return true;
    }
    error = GetLastError();
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT: the old file is gone already and the new one still has
    // its temporary name; putting it in place is the only way to keep any content.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) return false;
  }
  if (MoveFileExW(temporary.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  error = GetLastError();
  return false;
}

// ---- Processes

class Win32Process : public Process {
 public:
  explicit Win32Process(unique_process process) : process_(std::move(process)) {}

  std::int32_t ExitCode() override {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) ThrowLastError("Cannot observe", "a process");
    return static_cast<std::int32_t>(code);
  }

  // Returns when the program ends, when the time is up, or when input (a posted or sent
  // message, user input) is waiting for this thread, seen before or not.
  void Wait(int milliseconds) override {
    const HANDLE handles[] = {process_.get()};
    MsgWaitForMultipleObjectsEx(1, handles, static_cast<DWORD>(std::max(milliseconds, 0)),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }

 private:
  unique_process process_;
};

bool HasFolder(const std::string& program) {
  return program.find_first_of("\\/:") != std::string::npos;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string EnvironmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(std::min(length, size));
  return Narrow(value);
}

bool IsAbsoluteFolder(const std::string& folder) {
  return (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) ||
         StartsWith(folder, "\\\\");
}

// A bare program name in the absolute folders of PATH, with ".exe" added when it has no
// extension; nullopt when it is not there.
std::optional<std::string> FindOnSearchPath(const std::string& name) {
  const bool has_extension = name.find('.') != std::string::npos;
  for (auto folder : Split(EnvironmentVariable(L"PATH"), ";")) {
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (!IsAbsoluteFolder(folder)) continue;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    for (const auto& candidate :
         has_extension ? std::vector<std::string>{folder + name}
                       : std::vector<std::string>{folder + name + ".exe", folder + name}) {
      if (IsFile(Widen(candidate))) return candidate;
    }
  }
  return std::nullopt;
}

// ---- Module

// The version resource of a module file: fixed numbers and the first string table.
class VersionInfo {
 public:
  explicit VersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) ThrowLastError("No version information in", Narrow(file));
    data_.resize(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data_.data())) {
      ThrowLastError("Cannot read the version information of", Narrow(file));
    }
    struct Translation {
      WORD language;
      WORD code_page;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translations), &length) &&
        length >= sizeof(Translation)) {
      wchar_t block[32];
      swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translations[0].language,
               translations[0].code_page);
      string_block_ = block;
    }
  }

  const VS_FIXEDFILEINFO& Fixed() const {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      throw Error("The loader's module has no fixed version information");
    }
    return *fixed;
  }

  std::string String(const wchar_t* name) const {
    if (string_block_.empty()) return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    const auto query = string_block_ + name;
    if (!VerQueryValueW(data_.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
      return {};
    }
    std::wstring text(value, length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Narrow(text);
  }

 private:
  std::vector<unsigned char> data_;
  std::wstring string_block_;
};

std::string WithoutExtension(const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  return dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

// A path as the core shows it: without the "\\?\" form.
std::string PlainPath(std::string path) {
  if (StartsWith(path, "\\\\?\\UNC\\")) return "\\" + path.substr(7);
  if (StartsWith(path, "\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace

Win32Platform::Win32Platform(Win32PlatformOptions options)
    : module_file_name_(std::move(options.module_file_name)) {
  if (options.module_folder) {
    auto folder = PlainPath(Narrow(ExtendedPath(*options.module_folder)));
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    module_folder_ = folder;
  }
}

Win32Platform::~Win32Platform() = default;

void Win32Platform::SetMessageBoxHandler(
    std::function<void(const std::string& text, const std::string& title)> handler) {
  message_box_handler_ = std::move(handler);
}

void Win32Platform::SetProgramStartObserver(std::function<void(const ProgramStart&)> observer) {
  program_start_observer_ = std::move(observer);
}

std::vector<DirectoryEntry> Win32Platform::ListDirectory(const std::string& pattern) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAW found{};
  unique_find find(FindFirstFileExW(ExtendedPath(pattern).c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const DWORD error = GetLastError();
    // No match, or no such folder: nothing to list.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_NO_MORE_FILES) {
      return entries;
    }
    ThrowWin32Error("Cannot list", pattern, error);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L".." || IsHiddenOrSystem(found.dwFileAttributes)) continue;
    entries.push_back({Narrow(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find.get(), &found));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) ThrowWin32Error("Cannot list", pattern, error);

  SortAsListed(entries);
  return entries;
}

PathKind Win32Platform::GetPathKind(const std::string& path) {
  try {
    if (path.empty()) return PathKind::Missing;
    const DWORD attributes = GetFileAttributesW(ExtendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
  } catch (...) {
    return PathKind::Missing;
  }
}

LocalTime Win32Platform::ModificationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(ExtendedPath(path).c_str(), GetFileExInfoStandard, &data)) {
    ThrowLastError("Cannot read the time of", path);
  }
  const auto local = LocalTimeOf(data.ftLastWriteTime);
  if (!local) ThrowLastError("Cannot read the time of", path);
  return *local;
}

PathFacts Win32Platform::LookUpPath(const std::string& path) {
  PathFacts facts;
  try {
    if (path.empty()) return facts;
    // One request: the attributes tell the kind, and they carry the time.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ExtendedPath(path).c_str(), GetFileExInfoStandard, &data)) {
      return facts;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      facts.kind = PathKind::Folder;
      return facts;
    }
    facts.kind = PathKind::File;
    facts.modified = LocalTimeOf(data.ftLastWriteTime);
  } catch (...) {
    return {};
  }
  return facts;
}

std::string Win32Platform::ReadFile(const std::string& path, std::size_t max_bytes) {
  const auto wide = ExtendedPath(path);
  // Opened straight away: on a share every request is a round trip, and a file is what is
  // asked for nearly always. Only when the open fails do the attributes tell why.
  unique_file file(CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD open_error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ThrowLastError("Cannot read", path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw Error("Cannot read " + path + ": a folder");
    ThrowWin32Error("Cannot open", path, open_error);
  }
  // Devices and pipes ("NUL", "CON", "\\.\pipe\...") are no files to read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) throw Error("Cannot read " + path + ": no file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) ThrowLastError("Cannot read the size of", path);
  if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    throw Error("Cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
  }
  // Read up to one byte past the limit, so that a file that grew meanwhile is caught.
  std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (total > max_bytes) break;
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    DWORD read = 0;
    const auto chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, std::size_t{1} << 30));
    if (!::ReadFile(file.get(), bytes.data() + total, chunk, &read, nullptr)) {
      ThrowLastError("Cannot read", path);
    }
    if (read == 0) break;
    total += read;
  }
  if (total > max_bytes) {
    throw Error("Cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
  }
  bytes.resize(total);
  return bytes;
}

void Win32Platform::WriteFile(const std::string& path, const std::string& bytes) {
  const auto target = ExtendedPath(path);
  const auto temporary = TemporaryBeside(target);
  {
    unique_file file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowLastError("Cannot write", path);
    try {
      WriteAll(file.get(), bytes, path);
    } catch (...) {
      file.reset();
      DeleteFileW(temporary.c_str());
      throw;
    }
  }
  // ReplaceFileW keeps the old file's attributes on Windows; setting them here as well keeps
  // them on systems whose ReplaceFileW only renames.
  const DWORD old_attributes = GetFileAttributesW(target.c_str());
  if (old_attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(
        temporary.c_str(),
        old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  }
  DWORD error = ERROR_SUCCESS;
  if (!PutInPlace(target, temporary, error)) {
    DeleteFileW(temporary.c_str());
    ThrowWin32Error("Cannot replace", path, error);
  }
}

namespace {

bool SameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileInformationByHandle(first, &a) && GetFileInformationByHandle(second, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

unique_file OpenForAppending(const std::wstring& target, const std::string& path) {
  // Read access only for the writers' turn (LockFileEx wants it); the writes append.
  unique_file file(CreateFileW(target.c_str(),
                               FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("Cannot write", path);
  // Devices and pipes ("NUL", "CON", "\\.\pipe\...") are no files to append to.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw Error("Cannot write " + path + ": not a regular file");
  }
  return file;
}

// The writers of one file take turns, whichever process they are in: an exclusive lock of one
// byte far past any end the file reaches, held from the size check to the end of the write.
// Appends of several writers then never meet, also where the system does not make each
// write an atomic append of its own (Wine).
class AppendTurn {
 public:
  AppendTurn(HANDLE file, const std::string& path) : file_(file) {
    at_.Offset = 0xFFFFFFFF;
    at_.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at_)) {
      ThrowLastError("Cannot wait for the other writers of", path);
    }
  }
  ~AppendTurn() { UnlockFileEx(file_, 0, 1, 0, &at_); }
  AppendTurn(const AppendTurn&) = delete;
  AppendTurn& operator=(const AppendTurn&) = delete;

 private:
  HANDLE file_;
  OVERLAPPED at_{};
};

// Whether the name still stands for the open file (no other writer moved it aside).
bool StillNamed(const std::wstring& target, HANDLE file) {
  const unique_file named(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return named && SameFile(named.get(), file);
}

}  // namespace

void Win32Platform::AppendFile(const std::string& path, const std::string& bytes,
                               std::size_t rotate_at) {
  if (bytes.size() > MAXDWORD) throw Error("Cannot write " + path + ": too much at once");
  const auto target = ExtendedPath(path);
  for (;;) {
    auto file = OpenForAppending(target, path);
    const AppendTurn turn(file.get(), path);
    // Another writer moved the file aside while this one waited: append to the new one.
    if (!StillNamed(target, file.get())) continue;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) ThrowLastError("Cannot read the size of", path);
    if (size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) + bytes.size() > rotate_at) {
      // Moved during this writer's turn; writers waiting for the old file find it moved. A file
      // that cannot be moved (the older one held open) is written on: a long trace is better
      // than lost lines.
      if (MoveFileExW(target.c_str(), (target + L".old").c_str(), MOVEFILE_REPLACE_EXISTING)) {
        continue;
      }
    }
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr)) {
      ThrowLastError("Cannot write", path);
    }
    if (written != bytes.size()) throw Error("Cannot write " + path + ": the disk is full");
    return;
  }
}

std::string Win32Platform::AnsiToUtf8(const std::string& ansi) { return win32::AnsiToUtf8(ansi); }

std::string Win32Platform::Utf8ToAnsi(const std::string& utf8) { return win32::Utf8ToAnsi(utf8); }

std::optional<std::string> Win32Platform::RegistryRead(RegistryRoot root, const std::string& key,
                                                       const std::string& name) {
  const auto opened = OpenKey(root, key, KEY_QUERY_VALUE);
  if (!opened) return std::nullopt;
  const auto value_name = Widen(name);
  std::vector<BYTE> data(512);
  DWORD type = 0;
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status =
        RegQueryValueExW(opened.get(), value_name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) {
      ThrowWin32Error("Cannot read", RootName(root) + key + "\\" + name, status);
    }
    data.resize(size);
    break;
  }
  return StringData(type, data);
}

std::optional<std::vector<RegistryNamedValue>> Win32Platform::RegistryReadValues(
    RegistryRoot root, const std::string& key) {
  const auto opened = OpenKey(root, key, KEY_QUERY_VALUE);
  if (!opened) return std::nullopt;
  std::vector<RegistryNamedValue> values;
  std::vector<wchar_t> name(256);
  std::vector<BYTE> data(512);
  for (DWORD index = 0;;) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LSTATUS status = RegEnumValueW(opened.get(), index, name.data(), &name_length, nullptr,
                                         &type, data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {
      // Either buffer may be the short one; both grow and the same index is asked again.
      name.resize(name.size() * 2);
      data.resize(std::max<std::size_t>(data.size() * 2, size + sizeof(wchar_t)));
      if (name.size() > 32768)
        ThrowWin32Error("Cannot list values of", RootName(root) + key, status);
      continue;
    }
    if (status != ERROR_SUCCESS)
      ThrowWin32Error("Cannot list values of", RootName(root) + key, status);
    ++index;
    if (auto text = StringData(type, std::vector<BYTE>(data.begin(), data.begin() + size))) {
      values.push_back({Narrow(name.data(), name_length), std::move(*text)});
    }
  }
  return values;
}

void Win32Platform::RegistryWrite(RegistryRoot root, const std::string& key,
                                  const std::string& name, const std::string& value) {
  SetStringValue(CreateKey(root, key).get(), root, key, name, value);
}

void Win32Platform::RegistryWriteDefaults(RegistryRoot root, const std::string& key,
                                          const std::vector<RegistryNamedValue>& values) {
  if (values.empty()) return;
  const auto created = CreateKey(root, key);
  for (const auto& value : values) {
    SetStringValue(created.get(), root, key, value.name, value.value);
  }
}

std::optional<std::vector<std::string>> Win32Platform::RegistrySubKeys(RegistryRoot root,
                                                                       const std::string& key) {
  const auto opened = OpenKey(root, key, KEY_ENUMERATE_SUB_KEYS);
  if (!opened) return std::nullopt;
  std::vector<std::string> names;
  wchar_t name[256];  // key names have at most 255 characters
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    const LSTATUS status =
        RegEnumKeyExW(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) ThrowWin32Error("Cannot list", RootName(root) + key, status);
    names.push_back(Narrow(name, length));
  }
  return names;
}

bool Win32Platform::MayWriteMachineClasses() {
  unique_hkey classes;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0,
                                       KEY_CREATE_SUB_KEY | KEY_SET_VALUE, classes.put());
  return status != ERROR_ACCESS_DENIED;
}

std::unique_ptr<Process> Win32Platform::StartProcess(const std::string& program,
                                                     const std::vector<std::string>& arguments,
                                                     int window_style) {
  return Start({program, arguments, {}, {}, window_style, {}},
               [&](const std::string& path) { return JoinCommandLine(path, arguments); });
}

std::unique_ptr<Process> Win32Platform::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  return Start({program, {}, {}, {}, window_style, {}},
               [&](const std::string& path) { return CommandLineWithText(path, argument_text); });
}

std::unique_ptr<Process> Win32Platform::Start(
    ProgramStart start, const std::function<std::string(const std::string&)>& command_line_for) {
  const auto& program = start.program;
  std::unique_ptr<Process> process;
  try {
    start.command_line = command_line_for(program);  // refuses what none can carry
    start.application = program;
    if (!HasFolder(program)) {
      if (auto found = FindOnSearchPath(program)) {
        start.application = *found;
      } else {
        throw Error("Cannot start " + program + ": not found on the search path");
      }
    }
    const auto application = Widen(start.application);
    // The program sees the file it was started from as its first word.
    auto command_line = Widen(start.application == program ? start.command_line
                                                           : command_line_for(start.application));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(start.window_style);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &info)) {
      ThrowLastError("Cannot start", start.application);
    }
    CloseHandle(info.hThread);
    process = std::make_unique<Win32Process>(unique_process(info.hProcess));
  } catch (const Error& error) {
    start.error = error.what();
  }
  if (program_start_observer_) program_start_observer_(start);
  if (!process) throw Error(start.error);
  return process;
}

void Win32Platform::Sleep(int milliseconds) {
  if (milliseconds > 0) SleepEx(static_cast<DWORD>(milliseconds), FALSE);
}

std::int64_t Win32Platform::MonotonicMilliseconds() {
  return static_cast<std::int64_t>(GetTickCount64());
}

void Win32Platform::PumpMessages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Belongs to the thread's own message loop: put it back and stop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

ModuleFacts Win32Platform::Module() {
  // Asked at every store access; reading the version resource each time would cost file I/O,
  // and the facts cannot change while the module is loaded. A failure is not remembered.
  std::lock_guard<std::mutex> lock(module_facts_mutex_);
  if (!module_facts_) module_facts_ = ReadModuleFacts();
  return *module_facts_;
}

ModuleFacts Win32Platform::ReadModuleFacts() const {
  const auto path = zet::win32::ModulePath(zet::win32::ThisModule());
  const VersionInfo version(path);
  const auto& fixed = version.Fixed();
  const auto plain = PlainPath(Narrow(path));

  ModuleFacts facts;
  // The loader's folder: a 64-bit loader in ZETLoader\x64 serves from ZETLoader.
  facts.folder =
      module_folder_ ? *module_folder_ : Narrow(zet::win32::LoaderFolderOf(Widen(plain)));
  facts.file_name = module_file_name_
                        ? *module_file_name_
                        : WithoutExtension(plain.substr(plain.find_last_of('\\') + 1));
  // FILEVERSION major,minor,0,revision: the revision is the fourth number.
  facts.major = HIWORD(fixed.dwFileVersionMS);
  facts.minor = LOWORD(fixed.dwFileVersionMS);
  facts.revision = LOWORD(fixed.dwFileVersionLS);
  facts.product_name = version.String(L"ProductName");
  facts.legal_notice = version.String(L"LegalCopyright");
  return facts;
}

std::string Win32Platform::ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return "";
  return Narrow(name, length);
}

std::string Win32Platform::RegistrationToolPath() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) ThrowLastError("Cannot find", "the system folder");
  return Narrow(folder, length) + "\\regsvr32.exe";
}

void Win32Platform::MessageBox(const std::string& text, const std::string& title) {
  if (message_box_handler_) {
    message_box_handler_(text, title);
    return;
  }
  MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(title).c_str(), MB_OK);
}

std::vector<std::string> CommandLineArguments() {
  int count = 0;
  const zet::win32::unique_local<LPWSTR*> words(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!words) ThrowLastError("Cannot read", "the command line");
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(std::wstring(words.get()[i])));
  return arguments;
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace zet::platform::win32
