#pragma once

// What the on-disk benchmarks share: the generated installations they run on, and the floor
// programs' plain system reads, without the platform port (what any start-up must ask of the
// file system at the least): POSIX calls, on Windows the W functions.

#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/generated_installation.h"
#ifndef _WIN32
#include "platform/posix/native_files.h"
#endif

namespace zet::bench {

// A generated installation of one size below a scratch folder, the state folder of its registry
// file and its host state file.
struct Installation {
  std::filesystem::path root;
  std::filesystem::path state;
  std::filesystem::path host_file;
};

// The installation of `applications`, written at the first call for its size.
inline Installation Prepare(const std::filesystem::path& scratch, int applications) {
  const auto base = scratch / ("apps-" + std::to_string(applications));
  Installation installation{base / "install", base / "state", base / "host.json"};
  if (!std::filesystem::exists(installation.root)) {
    testing::WriteGeneratedInstallation(installation.root, applications);
  }
  return installation;
}

#ifdef _WIN32
// Where the loader keeps its choices on Windows: the user's settings in the registry.
inline constexpr const wchar_t* kSettingsKey = L"Software\\VB and VBA Program Settings\\ZETLOADER";
#endif

// Back to nothing stored or loaded, for a first run.
inline void Forget(const Installation& installation) {
  std::filesystem::remove_all(installation.state);
  std::filesystem::remove(installation.host_file);
#ifdef _WIN32
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
#endif
}

#ifdef _WIN32
// The whole file, or nothing when it cannot be opened.
inline std::string ReadAll(const std::string& path) {
  std::string bytes;
  const HANDLE file = CreateFileW(std::filesystem::u8path(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  for (DWORD got = 0; ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

// Replaces the file's content (a plain write, as the floor needs no more).
inline void WriteAll(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(std::filesystem::u8path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Whether the path names anything.
inline bool Exists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(std::filesystem::u8path(path).c_str(), GetFileExInfoStandard,
                              &data) != 0;
}

// The names in a folder, hidden ones left out.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileExW((std::filesystem::u8path(folder) / "*").c_str(),
                                       FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (entry.cFileName[0] != L'.')
      names.push_back(std::filesystem::path(entry.cFileName).u8string());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

// One read of the loader's settings, the floor's one registry request.
inline void ReadSettings() {
  wchar_t value[256];
  DWORD size = sizeof value;
  RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"", RRF_RT_REG_SZ, nullptr, value, &size);
}
#else

// The whole file, or nothing when it cannot be opened.
inline std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  close(fd);
  return bytes;
}

// The names in a folder, hidden ones left out.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// Whether the path names anything.
inline bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}
#endif

// The menu file a generated configuration names, as written after "MENULOAD = ".
inline std::string MenuFileOf(const std::string& config) {
  const auto at = config.find("MENULOAD = ");
  if (at == std::string::npos) return {};
  const auto start = at + std::strlen("MENULOAD = ");
  return config.substr(start, config.find('\r', start) - start);
}

// The least a start-up must ask of the file system, the per-application calls spread over
// `threads`: list the root; read every configuration file and test the menu file it names;
// read the registry and host files and write the host file back. `pay()` runs before each
// call (a latency to add, or nothing where the file system has its own). Seconds taken.
template <typename Pay>
double FloorSeconds(const Installation& installation, int threads, const Pay& pay) {
  const auto start = std::chrono::steady_clock::now();
  const auto root = installation.root.string();
  pay();
  const auto folders = FolderNames(root);
  std::atomic<std::size_t> next{0};
  std::atomic<long> bytes{0};
  const auto work = [&] {
    long seen = 0;
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size();) {
      const auto folder = root + '/' + folders[i] + '/';
      pay();
      const auto config = ReadAll(folder + "ZETLoad16.cfg");
      seen += static_cast<long>(config.size());
      pay();
      seen += Exists(folder + MenuFileOf(config));
    }
    bytes += seen;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();
  pay();
#ifdef _WIN32
  ReadSettings();
#else
  bytes += static_cast<long>(ReadAll((installation.state / "registry.reg").string()).size());
#endif
  pay();
  const auto host = ReadAll(installation.host_file.u8string());
  pay();
#ifdef _WIN32
  WriteAll(installation.host_file.u8string(), host);
#else
  platform::posix::ReplaceFile(installation.host_file.string(), host);
#endif
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bytes.load() == 0) std::fprintf(stderr, "the floor read nothing in %s\n", root.c_str());
  return seconds;
}

}  // namespace zet::bench
