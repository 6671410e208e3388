#pragma once

// String values and subkey lists in the registry (ZET_REGISTRY). No operation raises.
// A value path is a key path, "\" and the value name ("Software\A\General\ACAD").

#include <string>
#include <vector>

#include "ports/platform.h"

namespace zet {

// True when the path could be split and the value was written; false otherwise (a write the
// registry refuses included).
bool RegWriteString(platform::Platform& platform, const std::string& value_path,
                    const std::string& value,
                    platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);

// The value's text below HKEY_CURRENT_USER, of any length, or `default_value` when the path
// cannot be split or the key or value is missing.
std::string RegReadString(platform::Platform& platform, const std::string& value_path,
                          const std::string& default_value);

// The key's direct subkey names in registry order; empty when the key cannot be opened.
std::vector<std::string> RegEnumSubKeys(
    platform::Platform& platform, const std::string& key_path,
    platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);

// True when the key exists (it may have no subkeys); false when it does not or cannot be read.
bool RegKeyExists(platform::Platform& platform, const std::string& key_path,
                  platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);

// Makes the registry writes of a unit of work (a start-up, a user's action in the dialog)
// durable. False when they could not be saved: they stay in force for this process, and the
// platform reports the failure.
bool SaveRegistry(platform::Platform& platform) noexcept;
// The same, with the reason of a failure in `reason`.
bool SaveRegistry(platform::Platform& platform, std::string& reason) noexcept;

// Saves the registry when the unit of work that holds it ends, by return or by exception.
class RegistrySaveAtEnd {
 public:
  explicit RegistrySaveAtEnd(platform::Platform& platform) : platform_(platform) {}
  ~RegistrySaveAtEnd() { SaveRegistry(platform_); }
  RegistrySaveAtEnd(const RegistrySaveAtEnd&) = delete;
  RegistrySaveAtEnd& operator=(const RegistrySaveAtEnd&) = delete;

 private:
  platform::Platform& platform_;
};

}  // namespace zet
