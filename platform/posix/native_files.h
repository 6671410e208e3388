#pragma once

// File-system helpers of the POSIX adapter: path spelling, wildcard names, whole-file reads and
// atomic replacement. Paths here are native ("/" separators) unless a name says otherwise.

#include <dirent.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zet::platform::posix {

// "\" -> "/" and back. On the way back every name that is not valid UTF-8 is read as
// Windows-1252 (NameAsText), so the core sees UTF-8 only.
std::string ToNativePath(std::string_view windows_path);
// The same into a string kept by the caller (no allocation once it is large enough).
void ToNativePath(std::string_view windows_path, std::string& native_path);
std::string ToWindowsPath(std::string_view native_path);

// A name as stored on disk, as text: itself when it is valid UTF-8, else read as Windows-1252
// (what a Windows program writing ANSI names leaves). Name resolution maps such text back to
// the stored bytes (ResolveIgnoringCase).
std::string NameAsText(const std::string& stored);

// Absolute and lexically tidy: relative paths are taken from the working folder, "." and ".."
// are folded, doubled and trailing "/" dropped. Symbolic links are left as they are.
std::string AbsolutePath(const std::string& path);

// The stored spelling of a path. A path that exists as written is returned unchanged; otherwise
// each component that does not exist as written is looked up in its folder by the UpperCase of
// NameAsText, as a Windows file system would. From the first component that matches nothing on, the
// rest is kept as written (so a file about to be created keeps its new name).
std::string ResolveIgnoringCase(const std::string& path);

// ResolveIgnoringCase for many paths in a row, listing each folder at most once: a folder is
// listed the first time a component in it does not exist as written, and the listing is then
// remembered (for components spelled as stored, too) until Forget. Names this process creates
// are reported with Created, so that they are found; names others create meanwhile are not
// seen until the listings are forgotten.
// A name as a folder listing gives it, with the kind the listing tells (a dirent d_type;
// DT_UNKNOWN when it tells none).
struct ListedName {
  std::string stored;
  unsigned char type;
};

// Every name in the folder but "." and "..", in the order the system lists them. False (errno
// set) when the folder cannot be opened for listing.
bool ReadFolderNames(const std::string& folder, std::vector<ListedName>& names);

class NameResolver {
 public:
  std::string Resolve(const std::string& path);
  // For a path that does not exist as written: its stored spelling, or nullopt when a
  // component matches nothing (so that the path names nothing).
  std::optional<std::string> FindMissing(const std::string& path);

  // What the listings remembered so far tell of a path. A path whose folder has not been listed
  // yet asks for the listing (ListFolder), which then answers every later question about that
  // folder's names: an application's folder is asked about several times in a unit of work, and
  // one listing costs what one question costs.
  struct Recalled {
    enum class Answer {
      NotListed,   // its folder could not be listed, or was not found: ask the file system
      ListFolder,  // list the folder `stored` (ReadFolderNames), Remember it and recall again
      Missing,     // its folder's listing holds no such name
      Found,       // of the kind `type` the listing gave (DT_UNKNOWN: not told)
    } answer = Answer::NotListed;
    unsigned char type = DT_UNKNOWN;
    // With ListFolder the folder as stored. With Found and a type that is neither DT_REG nor
    // DT_DIR (a link, or not told): the path as stored, for asking the file system what it is.
    std::string stored;
  };
  Recalled Recall(const std::string& path);
  // As Recall, for a path the caller has found missing as written: a folder not listed yet is
  // found and listed, asking the file system. NotListed only for a path not of the plain
  // absolute form (FindMissing walks it).
  Recalled ListAndRecall(const std::string& path);
  // A listing of `folder` made elsewhere (every stored name but "." and ".."; `complete` false
  // for a folder that could not be listed), unless the folder has been listed already since the
  // listings were last forgotten.
  void Remember(const std::string& folder, std::vector<ListedName> names, bool complete = true);
  // The names of `folder` (as stored) as a listing of this unit of work gave them, in no
  // particular order; false when the folder has not been listed, or could not be.
  bool ListedNames(const std::string& folder, std::vector<ListedName>& names) const;
  // The kind (DT_REG, DT_DIR, ...) that a remembered listing gave the path (as resolved);
  // DT_UNKNOWN when no listing holds it or it did not tell. Asks the file system nothing.
  unsigned char ListedType(const std::string& path) const;
  // `path` (as resolved) has been created or replaced: its folder is listed again when needed.
  void Created(const std::string& path);
  void Forget();

 private:
  struct Listing {
    Listing() = default;
    Listing(Listing&&) = default;
    Listing& operator=(Listing&&) = default;
    // Not copied: `by_stored` views the names where they are kept.
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    std::vector<ListedName> names;  // as listed
    bool complete = true;  // false for a folder that could not be listed (it holds nothing)
    // For a larger folder, indexes into `names`: by the stored name, and by its UpperCase of
    // NameAsText to the smallest stored name (byte order) among those that share it.
    std::unordered_map<std::string_view, std::size_t> by_stored;
    std::unordered_map<std::string, std::size_t> by_upper;

    // The name stored exactly so; nullptr when there is none.
    const ListedName* Find(std::string_view stored) const;
    const ListedName* StoredFor(const std::string& upper) const;
  };
  const Listing& ListingOf(const std::string& folder);
  // Recall, or with `missing_as_written` ListAndRecall.
  Recalled Look(const std::string& path, bool missing_as_written);
  // Found, with `stored` made only when the type does not tell the kind.
  static Recalled FoundIn(const std::string& folder, const ListedName& entry);
  // The stored spelling of `component` in the stored folder, nullopt when it matches nothing
  // there. With `memory_only`, a folder not listed yet gives nullopt too and nothing is asked.
  // Without `ask_as_written` a folder not listed yet is listed without asking for the
  // component as written first.
  std::optional<std::string> Step(const std::string& folder, const std::string& component,
                                  bool memory_only, bool ask_as_written = true);
  // The stored spelling of a folder path as written ("/"-separated, absolute, no empty
  // component), remembered once found; nullptr when it is not found.
  const std::string* Folder(const std::string& written, bool memory_only);
  // The path component by component; `lost` tells whether a component matched nothing. With
  // `tried_as_written` the last name is known to be missing as written.
  std::string Walk(const std::string& path, bool& lost, bool tried_as_written = false);
  static Listing MakeListing(std::vector<ListedName> names, bool complete = true);

  std::unordered_map<std::string, Listing> listings_;
  std::unordered_map<std::string, std::string> folders_;  // folder as written -> stored
  std::string folder_key_;  // reused for looking folders up, so that a look-up allocates nothing
};

// Windows wildcard match: "*" any run of characters, "?" one character, letter case ignored
// (UpperCase). A pattern ending in ".*" also matches the name without the extension, so "*.*"
// matches every name, with or without a dot.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// The whole of a regular file. Throws zet::Error with the system's message for anything else
// (a FIFO, device or socket reads as missing, without blocking) and for a file larger than
// `max_bytes`.
std::string ReadWholeFile(const std::string& path, std::size_t max_bytes);

// Replaces the file so that a reader sees the old or the new content, never a mix: the bytes go
// to a hidden temporary file in the same folder, are flushed to disk and renamed over the file.
// The file's permission bits are kept; a symbolic link is kept and its target replaced. Only a
// regular file (or a new name) is replaced: a folder, FIFO, device or socket, or a link to one,
// is refused. On failure the old file is untouched, the temporary file removed, and zet::Error
// thrown.
void ReplaceFile(const std::string& path, const std::string& bytes);

// Adds the bytes at the end of a regular file with one write (O_APPEND: writers that share the
// file never lose each other's lines), creating it when missing; a link is followed. Anything
// but a regular file is refused (zet::Error), and nothing is replaced. A file that would pass
// `rotate_at` bytes is first renamed to its name + ".old" (replacing an older one), once among
// the writers that share it.
void AppendToFile(const std::string& path, const std::string& bytes, std::size_t rotate_at);

// Writes the bytes whole into an open file or stream (a pipe, a FIFO, a terminal); throws
// zet::Error naming `path` when it cannot.
void WriteToStream(int fd, const std::string& path, const std::string& bytes);

// The name a file is rotated to by AppendToFile.
std::string RotatedName(const std::string& path);

// Creates a file that must not exist yet, with the bytes flushed to disk; throws zet::Error
// (and leaves nothing behind) when it exists or cannot be written.
void CreateNewFile(const std::string& path, const std::string& bytes);

// The folder part of a native path ("." for a bare name).
std::string ParentFolderOf(const std::string& path);

// Creates the folder and its missing parents (new folders are private to the user).
void CreateFolders(const std::string& path);

// zet::Error "<what> <path>: <system message>".
[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path, int error);

// An open file descriptor, closed when the holder goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct DirCloser {
  void operator()(DIR* dir) const;
};
// An open directory stream, closed when the holder goes away.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace zet::platform::posix
