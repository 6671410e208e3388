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
// UTF-8 text; "\\" and "\"" are the escapes inside quotes. A value that holds a line break or a
// zero character is stored as hex(1): bytes so that the file stays one entry per line. Values
// of other types found in the file (dword:, hex:) are kept as they stand but read as missing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zet::platform::posix {

class RegistryFile {
 public:
  // Nothing is read until the first operation. `folder` is created on the first write.
  explicit RegistryFile(std::string folder);
  ~RegistryFile();
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;

  const std::string& path() const { return path_; }

  // Names compare by UpperCase; keys and values keep the spelling they were created with.
  std::optional<std::string> Read(RegistryRoot root, const std::string& key,
                                  const std::string& name);
  // Creates missing keys and writes the file back (atomically) before returning; when that
  // fails, nothing changes and zet::Error is thrown.
  void Write(RegistryRoot root, const std::string& key, const std::string& name,
             const std::string& value);
  // Direct subkey names sorted by UpperCase; nullopt for a missing key.
  std::optional<std::vector<std::string>> SubKeys(RegistryRoot root, const std::string& key);

  struct Key;

 private:
  Key& Tree();
  void Save(const Key& tree);

  std::string folder_;
  std::string path_;
  std::unique_ptr<Key> tree_;  // null until loaded
  // The file as found when it held lines that could not be read; saved once beside the file
  // (".bak") before the first rewrite drops them.
  std::optional<std::string> unreadable_original_;
};

}  // namespace zet::platform::posix
