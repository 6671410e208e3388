// A folder served as a slow share: a FUSE pass-through file system that waits a fixed latency
// in every request a share client sends to its server (look-ups and attributes, listings,
// opens, reads, writes), served by many threads at once, as a server answers many requests in
// flight. The kernel keeps names and attributes for a second, as share clients do; file
// contents are read anew at every open.
//
//   slow_share SOURCE MOUNTPOINT LATENCY_MS [FUSE OPTIONS]   (runs in the foreground)
//
// Closing a file waits for nothing: share clients close without a round trip of their own.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string source;
long latency_ns = 0;

// Slept to an absolute deadline, so that a late wake-up does not add to the next wait.
void Pay() {
  if (latency_ns <= 0) return;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += latency_ns;
  deadline.tv_sec += deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

std::string Real(const char* path) { return source + path; }

int Result(int returned) { return returned < 0 ? -errno : returned; }

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 1.0;
  config->attr_timeout = 1.0;
  config->negative_timeout = 1.0;
  config->kernel_cache = 0;  // contents are asked for at every open
  config->use_ino = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  Pay();
  return Result(lstat(Real(path).c_str(), info));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Pay();
  DIR* dir = opendir(Real(path).c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* entry = readdir(dir)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = static_cast<mode_t>(entry->d_type) << 12;
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(dir);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  Pay();
  const int fd = open(Real(path).c_str(), file->flags);
  if (fd < 0) return -errno;
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
  Pay();
  const int fd = open(Real(path).c_str(), file->flags, mode);
  if (fd < 0) return -errno;
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  Pay();
  return Result(static_cast<int>(pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  Pay();
  return Result(static_cast<int>(pwrite(static_cast<int>(file->fh), buffer, size, offset)));
}

int Release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
  Pay();
  return Result(truncate(Real(path).c_str(), size));
}

int MakeDir(const char* path, mode_t mode) {
  Pay();
  return Result(mkdir(Real(path).c_str(), mode));
}

int Unlink(const char* path) {
  Pay();
  return Result(unlink(Real(path).c_str()));
}

int RemoveDir(const char* path) {
  Pay();
  return Result(rmdir(Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Pay();
  if (flags != 0) return -EINVAL;
  return Result(rename(Real(from).c_str(), Real(to).c_str()));
}

int Fsync(const char*, int, fuse_file_info* file) {
  Pay();
  return Result(fsync(static_cast<int>(file->fh)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: slow_share SOURCE MOUNTPOINT LATENCY_MS [FUSE OPTIONS]\n");
    return 2;
  }
  char* real = realpath(argv[1], nullptr);
  if (real == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  source = real;
  std::free(real);
  latency_ns = static_cast<long>(std::atof(argv[3]) * 1e6);

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.truncate = Truncate;
  operations.mkdir = MakeDir;
  operations.unlink = Unlink;
  operations.rmdir = RemoveDir;
  operations.rename = Rename;
  operations.fsync = Fsync;

  // Foreground, many requests served at once (a share server's requests in flight).
  // (Both limits given: libfuse checks the thread limit against an unset idle limit otherwise.)
  std::vector<char*> arguments{argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                               const_cast<char*>("max_threads=64,max_idle_threads=64")};
  for (int i = 4; i < argc; ++i) arguments.push_back(argv[i]);
  return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
