#include "platform/posix/native_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/posix/code_page_1252.h"
#include "support/error.h"
#include "support/text.h"
#include "support/utf8.h"

namespace zet::platform::posix {
namespace {

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (folder.back() != '/') path += '/';
  path += name;
  return path;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A name as a sequence of characters (UTF-8 sequences; a stray byte is a character of its own).
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t length = 1;
    while (length < wanted && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
      ++length;
    }
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

bool MatchesCharacters(const std::vector<std::string_view>& name,
                       const std::vector<std::string_view>& pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;  // pattern position after the last "*"
  std::size_t resume = 0;                     // name position that "*" swallows up to
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == "*") {
      star = ++p;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == "*") ++p;
  return p == pattern.size();
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Removes the temporary file unless the rename has taken it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Temporary files of ReplaceFile: ".zet-write-<host>-<pid>-<n>.tmp", unique across the
// processes of every machine that shares the folder.
const std::string kTemporaryPrefix = ".zet-write-";
const std::string kTemporarySuffix = ".tmp";

std::string ThisHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  std::string host;
  for (const char* c = name; *c; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '.' || *c == '_';
    host += plain ? *c : '_';
  }
  return host;
}

// Temporary files that a killed writer left: those of a process of this machine that no longer
// runs, and any of ours older than a day (another machine's process cannot be asked). Names of
// an earlier form without the host (".zet-write-<pid>-<n>.tmp") count as this machine's.
void RemoveStaleTemporaries(const std::string& folder) {
  UniqueDir dir(opendir(folder.c_str()));
  if (!dir) return;
  const auto host = ThisHost();
  const auto now = time(nullptr);
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!StartsWith(name, kTemporaryPrefix) || !EndsWith(name, kTemporarySuffix)) continue;
    const auto middle = name.substr(
        kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
    const auto counter_dash = middle.rfind('-');
    if (counter_dash == std::string::npos || counter_dash == 0) continue;
    const auto pid_dash = middle.rfind('-', counter_dash - 1);
    const auto pid_text = pid_dash == std::string::npos
                              ? middle.substr(0, counter_dash)
                              : middle.substr(pid_dash + 1, counter_dash - pid_dash - 1);
    const auto writer_host = pid_dash == std::string::npos ? host : middle.substr(0, pid_dash);
    if (pid_text.empty() || pid_text.size() > 9 ||
        pid_text.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(pid_text));
    bool stale = false;
    if (writer_host == host && pid != getpid()) stale = kill(pid, 0) != 0 && errno == ESRCH;
    struct stat info;
    if (!stale && fstatat(dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      stale = S_ISREG(info.st_mode) && now - info.st_mtime > 24 * 3600;
    }
    if (stale) unlinkat(dirfd(dir.get()), name.c_str(), 0);
  }
}

}  // namespace

void DirCloser::operator()(DIR* dir) const { closedir(dir); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

void ThrowSystemError(const std::string& what, const std::string& path, int error) {
  throw Error(what + " " + path + ": " + std::generic_category().message(error));
}

std::string ToNativePath(std::string_view windows_path) {
  std::string path;
  ToNativePath(windows_path, path);
  return path;
}

void ToNativePath(std::string_view windows_path, std::string& native_path) {
  native_path.assign(windows_path);
  std::replace(native_path.begin(), native_path.end(), '\\', '/');
}

std::string ToWindowsPath(std::string_view native_path) {
  std::string path;
  for (std::size_t start = 0; start <= native_path.size();) {
    auto end = native_path.find('/', start);
    if (end == std::string_view::npos) end = native_path.size();
    if (start > 0) path += '\\';
    path += NameAsText(std::string(native_path.substr(start, end - start)));
    start = end + 1;
  }
  return path;
}

std::string NameAsText(const std::string& stored) {
  for (std::size_t at = 0; at < stored.size();) {
    char32_t code_point = 0;
    const auto length = DecodeUtf8(stored, at, code_point);
    if (length == 0) return Cp1252ToUtf8(stored);
    at += length;
  }
  return stored;
}

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::vector<char> buffer(PATH_MAX);
    if (!getcwd(buffer.data(), buffer.size())) ThrowSystemError("Cannot resolve", path, errno);
    full = Join(buffer.data(), full);
  }
  std::vector<std::string> kept;
  for (auto& component : Components(full)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(component));
  }
  std::string result;
  for (const auto& component : kept) result += "/" + component;
  return result.empty() ? "/" : result;
}

std::string ResolveIgnoringCase(const std::string& path) { return NameResolver().Resolve(path); }

bool ReadFolderNames(const std::string& folder, std::vector<ListedName>& names) {
  const auto keep = [&](const char* name, unsigned char type) {
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.push_back({name, type});
  };
#ifdef __linux__
  // The system call itself: opendir would ask for the folder's status and allocate a buffer
  // first, and a start-up lists a folder per application.
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return false;
  alignas(8) char buffer[32768];
  for (;;) {
    const auto got = getdents64(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return true;  // what was read so far, as readdir would end
    }
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      keep(entry->d_name, entry->d_type);
      at += entry->d_reclen;
    }
  }
#else
  UniqueDir dir(opendir(folder.c_str()));
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) keep(entry->d_name, entry->d_type);
  return true;
#endif
}

namespace {

// UpperCase of NameAsText, as name resolution compares names.
std::string UpperName(const std::string& stored) {
  return UpperCase(IsAscii(stored) ? stored : NameAsText(stored));
}

// Whether the stored name's UpperName is `upper`, without making it for an ASCII name.
bool HasUpperName(const std::string& stored, const std::string& upper) {
  if (!IsAscii(stored)) return UpperName(stored) == upper;
  if (stored.size() != upper.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
  }
  return true;
}

// Up to this many names a folder's names are compared one by one; a larger folder (the
// installation root) gets an index of its upper-cased names.
constexpr std::size_t kIndexedListing = 16;

}  // namespace

NameResolver::Listing NameResolver::MakeListing(std::vector<ListedName> names, bool complete) {
  Listing listing;
  listing.complete = complete;
  listing.names = std::move(names);
  // A small folder is searched name by name.
  if (listing.names.size() > kIndexedListing) {
    const auto& listed = listing.names;
    listing.by_stored.reserve(listed.size());
    listing.by_upper.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      listing.by_stored.emplace(listed[i].stored, i);
      const auto [at, added] = listing.by_upper.emplace(UpperName(listed[i].stored), i);
      if (!added && listed[i].stored < listed[at->second].stored) at->second = i;
    }
  }
  return listing;
}

const ListedName* NameResolver::Listing::Find(std::string_view stored) const {
  if (names.size() <= kIndexedListing) {
    for (const auto& name : names) {
      if (name.stored == stored) return &name;
    }
    return nullptr;
  }
  const auto at = by_stored.find(stored);
  return at != by_stored.end() ? &names[at->second] : nullptr;
}

const ListedName* NameResolver::Listing::StoredFor(const std::string& upper) const {
  if (names.size() <= kIndexedListing) {
    const ListedName* smallest = nullptr;
    for (const auto& name : names) {
      if (HasUpperName(name.stored, upper) && (!smallest || name.stored < smallest->stored)) {
        smallest = &name;
      }
    }
    return smallest;
  }
  const auto at = by_upper.find(upper);
  return at != by_upper.end() ? &names[at->second] : nullptr;
}

const NameResolver::Listing& NameResolver::ListingOf(const std::string& folder) {
  const auto cached = listings_.find(folder);
  if (cached != listings_.end()) return cached->second;
  std::vector<ListedName> names;
  names.reserve(kIndexedListing);  // an application's folder
  // A folder that cannot be listed holds nothing to match.
  const bool listed = ReadFolderNames(folder.empty() ? "." : folder, names);
  return listings_.emplace(folder, MakeListing(std::move(names), listed)).first->second;
}

void NameResolver::Remember(const std::string& folder, std::vector<ListedName> names,
                            bool complete) {
  // A folder listed already in this unit of work keeps that listing, as its other lookups do.
  if (listings_.count(folder) != 0) return;
  listings_.emplace(folder, MakeListing(std::move(names), complete));
}

bool NameResolver::ListedNames(const std::string& folder, std::vector<ListedName>& names) const {
  const auto found = listings_.find(folder);
  if (found == listings_.end() || !found->second.complete) return false;
  names = found->second.names;
  return true;
}

unsigned char NameResolver::ListedType(const std::string& path) const {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return DT_UNKNOWN;
  const auto listing = listings_.find(slash == 0 ? std::string("/") : path.substr(0, slash));
  if (listing == listings_.end()) return DT_UNKNOWN;
  const auto* entry = listing->second.Find(std::string_view(path).substr(slash + 1));
  return entry ? entry->type : static_cast<unsigned char>(DT_UNKNOWN);
}

void NameResolver::Created(const std::string& path) {
  listings_.erase(ParentOf(path));
  folders_.clear();
}

void NameResolver::Forget() {
  listings_.clear();
  folders_.clear();
}

std::string NameResolver::Resolve(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  bool lost = false;
  auto resolved = Walk(path, lost, true);
  return resolved;
}

std::optional<std::string> NameResolver::FindMissing(const std::string& path) {
  if (path.empty()) return std::nullopt;
  bool lost = false;
  auto resolved = Walk(path, lost);
  if (lost) return std::nullopt;
  return resolved;
}

namespace {

const std::string kRoot = "/";

bool HasLowerCaseLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Whether a name not in a listing yet is asked for as written before its folder is listed. Not
// again after the caller found it missing, nor when the path has been upper-cased (for
// comparison) and its folder is stored otherwise: then the name most likely is too, and the
// folder's listing answers for every name in it for the rest of the unit of work.
bool AskAsWritten(bool folder_as_written, bool tried_as_written, std::string_view name) {
  return folder_as_written ? !tried_as_written : UpperCase(name) != name;
}

// An absolute path without empty, "." or ".." components and without a trailing "/": the form
// that folder resolutions are remembered for.
bool IsPlainAbsolute(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const auto component = std::string_view(path).substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

NameResolver::Recalled NameResolver::Recall(const std::string& path) { return Look(path, false); }

NameResolver::Recalled NameResolver::ListAndRecall(const std::string& path) {
  return Look(path, true);
}

NameResolver::Recalled NameResolver::Look(const std::string& path, bool missing_as_written) {
  Recalled recalled;
  if (!IsPlainAbsolute(path)) return recalled;
  const auto slash = path.rfind('/');
  if (slash == 0) return recalled;
  folder_key_.assign(path, 0, slash);
  const std::string* folder = nullptr;
  auto listed = listings_.end();
  if (missing_as_written) {
    folder = Folder(folder_key_, false);
  } else if (listed = listings_.find(folder_key_); listed != listings_.end()) {
    folder = &listed->first;  // listed under this spelling, so stored so
  } else if (const auto known = folders_.find(folder_key_); known != folders_.end()) {
    folder = &known->second;
  } else {
    // A folder first met in an upper-cased path (the core compares paths so) is looked for in
    // the listings only, since the file system will hardly know it so. Any other folder is
    // found as written, or through the listings of the folders above it.
    folder = Folder(folder_key_, !HasLowerCaseLetter(folder_key_));
  }
  if (!folder) {
    // Asked of the file system, a folder on the way that matches nothing leaves nothing.
    if (missing_as_written) recalled.answer = Recalled::Answer::Missing;
    return recalled;
  }
  const bool folder_as_written = *folder == folder_key_;
  const auto name = std::string_view(path).substr(slash + 1);
  if (listed == listings_.end()) listed = listings_.find(*folder);
  // Not listed yet: the caller lists the folder (outside its lock) and asks again. A folder that
  // could not be listed leaves a path as written to the file system; in another spelling the
  // path cannot exist so.
  const bool not_listed = listed == listings_.end() || !listed->second.complete;
  if (!missing_as_written && not_listed) {
    if (listed == listings_.end()) {
      recalled.answer = Recalled::Answer::ListFolder;
      recalled.stored = *folder;
      return recalled;
    }
    if (folder_as_written) return recalled;  // it could not be listed: asked as written
  }
  if (listed == listings_.end()) {
    if (AskAsWritten(folder_as_written, missing_as_written, name)) {
      auto exact = Join(*folder, name);
      if (Exists(exact)) {
        recalled.answer = Recalled::Answer::Found;
        recalled.stored = std::move(exact);
        return recalled;
      }
    }
  }
  const auto& listing = listed != listings_.end() ? listed->second : ListingOf(*folder);
  const ListedName* entry = listing.Find(name);
  // Listed as written yet found missing so: a link to nothing, or gone since.
  if (entry && folder_as_written && missing_as_written)
    entry = nullptr;
  else if (!entry)
    entry = listing.StoredFor(UpperCase(name));
  if (!entry) {
    recalled.answer = Recalled::Answer::Missing;
    return recalled;
  }
  return FoundIn(*folder, *entry);
}

NameResolver::Recalled NameResolver::FoundIn(const std::string& folder, const ListedName& entry) {
  Recalled recalled;
  recalled.answer = Recalled::Answer::Found;
  recalled.type = entry.type;
  if (entry.type != DT_REG && entry.type != DT_DIR) recalled.stored = Join(folder, entry.stored);
  return recalled;
}

std::optional<std::string> NameResolver::Step(const std::string& folder,
                                              const std::string& component, bool memory_only,
                                              bool ask_as_written) {
  const auto cached = listings_.find(folder);
  if (cached == listings_.end()) {
    if (memory_only) return std::nullopt;
    // A folder not listed yet is listed only when the component is not there as written.
    if (ask_as_written) {
      auto exact = Join(folder, component);
      if (Exists(exact)) return exact;
    }
  }
  const auto& listing = cached != listings_.end() ? cached->second : ListingOf(folder);
  if (listing.Find(component)) return Join(folder, component);
  if (const auto* entry = listing.StoredFor(UpperCase(component))) {
    return Join(folder, entry->stored);
  }
  return std::nullopt;
}

const std::string* NameResolver::Folder(const std::string& written, bool memory_only) {
  const auto known = folders_.find(written);
  if (known != folders_.end()) return &known->second;
  const auto slash = written.rfind('/');
  const auto* parent = slash == 0 ? &kRoot : Folder(written.substr(0, slash), memory_only);
  if (!parent) return nullptr;
  auto stored = Step(*parent, written.substr(slash + 1), memory_only);
  if (!stored) return nullptr;
  return &folders_.emplace(written, std::move(*stored)).first->second;
}

std::string NameResolver::Walk(const std::string& path, bool& lost, bool tried_as_written) {
  lost = false;  // a component matched nothing: keep the rest as written
  // The usual path: its folder is resolved once and remembered, then only the last name is
  // looked up.
  if (IsPlainAbsolute(path)) {
    const auto slash = path.rfind('/');
    const auto* folder = slash == 0 ? &kRoot : Folder(path.substr(0, slash), false);
    if (folder) {
      const auto name = path.substr(slash + 1);
      const bool folder_as_written =
          folder->size() == slash && path.compare(0, slash, *folder) == 0;
      if (auto stored =
              Step(*folder, name, false, AskAsWritten(folder_as_written, tried_as_written, name))) {
        return std::move(*stored);
      }
      lost = true;
      return Join(*folder, name);
    }
  }
  std::string resolved = path[0] == '/' ? "/" : "";
  for (const auto& component : Components(path)) {
    auto exact = Join(resolved, component);
    if (lost || component == "." || component == "..") {
      resolved = std::move(exact);
      continue;
    }
    if (auto stored = Step(resolved, component, false)) {
      resolved = std::move(*stored);
    } else {
      resolved = std::move(exact);
      lost = true;
    }
  }
  if (path.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  // Every name matches these (the listings of whole folders), without comparing characters.
  if (pattern == "*" || pattern == "*.*") return true;
  if (MatchesCharacters(Characters(UpperCase(name)), Characters(UpperCase(pattern)))) return true;
  if (EndsWith(pattern, ".*")) return MatchesWildcard(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

std::string ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like a device.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) ThrowSystemError("Cannot read", path, errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) ThrowSystemError("Cannot read", path, errno);
  if (!S_ISREG(info.st_mode)) {
    ThrowSystemError("Cannot read", path, S_ISDIR(info.st_mode) ? EISDIR : ENOENT);
  }
  const auto too_large = [&] {
    throw Error("Cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) too_large();
  // One byte more than the file holds is asked for: when exactly the size it had is read and
  // no more comes, the file has ended, so a file that does not change is read with one call.
  // Any other short read (a shrinking file, a network file system) reads on until the end.
  const auto expected = static_cast<std::size_t>(info.st_size);
  std::string bytes(expected + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) too_large();  // it grew
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    const auto asked = bytes.size() - filled;
    const auto got = read(fd.get(), bytes.data() + filled, asked);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("Cannot read", path, errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == expected && static_cast<std::size_t>(got) < asked) break;
  }
  if (filled > max_bytes) too_large();
  bytes.resize(filled);
  return bytes;
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string target = path;
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  std::optional<mode_t> mode;
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) ThrowSystemError("Cannot write", path, EISDIR);
    // A FIFO, device or socket is not ours to replace (as root, /dev/null would be).
    if (!S_ISREG(info.st_mode)) throw Error("Cannot write " + path + ": not a regular file");
    mode = info.st_mode & 07777;
  }

  static std::atomic<unsigned> counter{0};
  const auto folder = ParentOf(target);
  RemoveStaleTemporaries(folder);
  UniqueFd fd;
  std::string temporary_path;
  for (int attempt = 0; !fd; ++attempt) {
    temporary_path = Join(folder, kTemporaryPrefix + ThisHost() + "-" + std::to_string(getpid()) +
                                      "-" + std::to_string(counter++) + kTemporarySuffix);
    fd.reset(open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && (errno != EEXIST || attempt > 100)) ThrowSystemError("Cannot write", path, errno);
  }
  TemporaryFile temporary(temporary_path);
  if (mode) fchmod(fd.get(), *mode);  // best effort: the owner may differ
  if (!WriteAll(fd.get(), bytes) || fsync(fd.get()) != 0) {
    ThrowSystemError("Cannot write", path, errno);
  }
  if (close(fd.release()) != 0) ThrowSystemError("Cannot write", path, errno);
  if (rename(temporary.path().c_str(), target.c_str()) != 0) {
    ThrowSystemError("Cannot write", path, errno);
  }
  temporary.Release();
  // Makes the rename itself durable; the file is already complete either way.
  UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd) fsync(folder_fd.get());
}

void WriteToStream(int fd, const std::string& path, const std::string& bytes) {
  if (!WriteAll(fd, bytes)) ThrowSystemError("Cannot write", path, errno);
}

std::string RotatedName(const std::string& path) { return path + ".old"; }

void AppendToFile(const std::string& path, const std::string& bytes, std::size_t rotate_at) {
  const auto not_regular = [&] { throw Error("Cannot write " + path + ": not a regular file"); };
  // Asked before opening, so that a device is not even opened.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) not_regular();
  // Twice at most: the file found full is rotated and the new one opened.
  for (int attempt = 0;; ++attempt) {
    UniqueFd fd(open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd) ThrowSystemError("Cannot write", path, errno);
    if (fstat(fd.get(), &info) != 0) ThrowSystemError("Cannot write", path, errno);
    if (!S_ISREG(info.st_mode)) not_regular();
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (attempt == 0 && size > 0 && size + bytes.size() > rotate_at) {
      // Writers that found it full take turns; only the first renames the file, the others see
      // that the name now stands for another file and append to that.
      std::string target = path;
      if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
      while (flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
      struct stat named;
      if (stat(target.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
          named.st_ino == info.st_ino && rename(target.c_str(), RotatedName(target).c_str()) != 0) {
        ThrowSystemError("Cannot write", path, errno);
      }
      continue;  // closing the file releases the lock
    }
    // One write: appended whole, so that lines of several writers never interleave.
    const auto written = write(fd.get(), bytes.data(), bytes.size());
    if (written < 0) ThrowSystemError("Cannot write", path, errno);
    if (static_cast<std::size_t>(written) != bytes.size())
      ThrowSystemError("Cannot write", path, EIO);
    return;
  }
}

void CreateNewFile(const std::string& path, const std::string& bytes) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) ThrowSystemError("Cannot write", path, errno);
  TemporaryFile unfinished(path);
  if (!WriteAll(fd.get(), bytes) || fsync(fd.get()) != 0 || close(fd.release()) != 0) {
    ThrowSystemError("Cannot write", path, errno);
  }
  unfinished.Release();
}

std::string ParentFolderOf(const std::string& path) { return ParentOf(path); }

void CreateFolders(const std::string& path) {
  if (path.empty()) ThrowSystemError("Cannot create the folder", path, ENOENT);
  std::string folder = path[0] == '/' ? "/" : "";
  for (const auto& component : Components(path)) {
    folder = Join(folder, component);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      ThrowSystemError("Cannot create the folder", folder, errno);
    }
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    ThrowSystemError("Cannot create the folder", path, ENOTDIR);
  }
}

}  // namespace zet::platform::posix
