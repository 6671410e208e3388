#pragma once

// What the on-disk benchmarks share: the generated installations they run on, and the floor
// programs' plain POSIX reads, without the platform port (what any start-up must ask of the file
// system at the least).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/generated_installation.h"
#include "platform/posix/native_files.h"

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

// Back to nothing stored or loaded, for a first run.
inline void Forget(const Installation& installation) {
  std::filesystem::remove_all(installation.state);
  std::filesystem::remove(installation.host_file);
}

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
      struct stat info;
      seen += stat((folder + MenuFileOf(config)).c_str(), &info) == 0;
    }
    bytes += seen;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();
  pay();
  bytes += static_cast<long>(ReadAll((installation.state / "registry.reg").string()).size());
  pay();
  const auto host = ReadAll(installation.host_file.string());
  pay();
  platform::posix::ReplaceFile(installation.host_file.string(), host);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bytes.load() == 0) std::fprintf(stderr, "the floor read nothing in %s\n", root.c_str());
  return seconds;
}

}  // namespace zet::bench
