#pragma once

// The registry of the POSIX adapter: keys and string values kept in memory while the process
// runs, stored in one file in the regedit text format:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\VB and VBA Program Settings\ZETLOADER\1]
//   "CHK_ReloadMenues_Auto"="1"
//   @="the default value"
//
// Our own files are UTF-8 with "\n" line ends; "\\" and "\"" are the escapes inside quotes, and
// a value that holds a line break or a zero character is stored as hex(1): bytes, so that the
// file stays one entry per line. A file saved by the registry editor ("Windows Registry Editor
// Version 5.00", UTF-16 with a byte-order mark, CR LF) is read as well and written back in its
// own encoding and line ends.
//
// Several processes share the file. Writes change this process's view at once and are kept as
// its own changes until Save, which takes the lock file beside the registry file, reads the
// file again, applies those changes over whatever the others saved meanwhile and replaces the
// file atomically. A save rewrites only the lines of changed values: every other line, those
// that cannot be read included (other value types, deletions, comments, text that is no
// registry syntax), stays as it stands. Before a file holding such lines is rewritten, it is
// copied to a numbered backup ("registry.reg.bak1", ...) unless the newest backup already holds
// the same unreadable lines.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ports/platform.h"

namespace zet::platform::posix {

class RegistryFile {
 public:
  // Nothing is read until the first operation. `folder` is created on the first save.
  explicit RegistryFile(std::string folder);
  ~RegistryFile();
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;

  const std::string& path() const { return path_; }

  // Names compare by UpperCase; keys and values keep the spelling they were created with.
  // Throws when the file exists but cannot be read (or is larger than kStateFileLimit).
  std::optional<std::string> Read(RegistryRoot root, const std::string& key,
                                  const std::string& name);
  // Creates missing keys; visible to Read at once, in the file after the next Save. Writing the
  // value that is there already changes nothing. A `default_only` write stands in for a
  // missing value (see Change).
  void Write(RegistryRoot root, const std::string& key, const std::string& name,
             const std::string& value, bool default_only = false);
  // The key's string values with their names as created; nullopt for a missing key.
  std::optional<std::vector<RegistryNamedValue>> Values(RegistryRoot root, const std::string& key);
  // Direct subkey names sorted by UpperCase; nullopt for a missing key.
  std::optional<std::vector<std::string>> SubKeys(RegistryRoot root, const std::string& key);

  // Saves this process's changes since the last save (nothing to do without any). Throws
  // zet::Error when they cannot be saved; they stay pending for the next save. The lock is
  // waited for up to 10 s; once that wait has run out, later saves only try it for a moment
  // until one succeeds, so that a hung writer costs a process one wait, not one per save.
  void Save();
  bool HasUnsavedChanges() const { return !pending_.empty(); }
  // Changes written since the last save was tried (a failed one included).
  bool HasUntriedChanges() const { return untried_; }

  struct Key;
  // A write, with the value the process saw before it (`base`, nullopt when there was none).
  // At a save a choice wins over whatever the file holds; a default is kept only where the
  // file still holds `base`, so that it never replaces what another process stored meanwhile
  // (another start-up's default, or a person's or a command's choice).
  struct Change {
    std::vector<std::string> path;  // root name first
    std::string name;
    std::string value;
    std::optional<std::string> base;
    bool default_only = false;
  };

 private:
  Key& Tree();
  // The key if it exists; found keys are remembered by their path as the caller wrote it (the
  // store asks for the same few keys again and again), until the tree is replaced.
  Key* ExistingKey(RegistryRoot root, const std::string& key);

  std::string folder_;
  std::string path_;
  std::unique_ptr<Key> tree_;  // null until loaded
  std::vector<Change> pending_;
  bool untried_ = false;
  bool lock_wait_ran_out_ = false;
  std::unordered_map<std::string, Key*> known_keys_[2];  // current user, local machine
};

// The text form of the registry file, for the file's tests and fuzzing: `text` as read from
// disk, parsed, `changes` applied, formatted back; `unreadable_lines` (when given) receives the
// lines that could not be read. Linear in the size of the text and the changes.
std::string ApplyRegistryChanges(const std::string& text,
                                 const std::vector<RegistryFile::Change>& changes,
                                 std::vector<std::string>* unreadable_lines = nullptr);

// The string values a file's text holds, as (key path, value name, data), in file order.
struct RegistryValue {
  std::string key;  // root name first, "\" between the components
  std::string name;
  std::string data;
};
std::vector<RegistryValue> ReadRegistryValues(const std::string& text);

}  // namespace zet::platform::posix
