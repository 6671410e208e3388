/*
 * Wraps the platform's registry calls so that an exception thrown by one comes back as a plain
 * result: false, an empty list or the caller's default. Reading and writing a string first split
 * the combined path, and one that cannot be split never reaches the platform. Writing a value does
 * not save it; SaveRegistry does that as a separate, later step.
 */
#include "support/registry.h"

#include <exception>
#include <optional>
#include <utility>

#include "support/text.h"

namespace zet {
namespace {

struct ValuePath {
  std::string key;
  std::string name;
};

// "\Software\A\B\Name" -> key "Software\A\B", value "Name". One backslash is dropped at each
// end, so "Software\A\B\" names the value B of the key Software\A. No backslash: no split.
std::optional<ValuePath> SplitValuePath(const std::string& value_path) {
  std::string path = Trim(value_path);
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  // Tested for empty again, since a lone "\" has just lost its only character and back() needs
  // one.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  const auto last = path.rfind('\\');
  if (last == std::string::npos) return std::nullopt;
  return ValuePath{path.substr(0, last), GetField(path, -1, "\\")};
}

}  // namespace

bool RegWriteString(platform::Platform& platform, const std::string& value_path,
                    const std::string& value, platform::RegistryRoot root) {
  try {
    const auto path = SplitValuePath(value_path);
    if (!path) return false;
    platform.RegistryWrite(root, path->key, path->name, value);
    return true;
  } catch (...) {
    return false;
  }
}

std::string RegReadString(platform::Platform& platform, const std::string& value_path,
                          const std::string& default_value) {
  try {
    const auto path = SplitValuePath(value_path);
    if (!path) return default_value;
    // Reads the current user's root only, so a value that RegWriteString put under another root is
    // not found here.
    auto value = platform.RegistryRead(platform::RegistryRoot::CurrentUser, path->key, path->name);
    if (!value) return default_value;
    // The data ends at its first zero character, as a C string would.
    const auto zero = value->find('\0');
    if (zero != std::string::npos) value->erase(zero);
    return *value;
  } catch (...) {
    return default_value;
  }
}

std::vector<std::string> RegEnumSubKeys(platform::Platform& platform, const std::string& key_path,
                                        platform::RegistryRoot root) {
  try {
    auto names = platform.RegistrySubKeys(root, key_path);
    if (!names) return {};
    return std::move(*names);
  } catch (...) {
    return {};
  }
}

bool RegKeyExists(platform::Platform& platform, const std::string& key_path,
                  platform::RegistryRoot root) {
  try {
    // A key without subkeys gives an empty list, which still counts as existing; only nullopt
    // means no key.
    return platform.RegistrySubKeys(root, key_path).has_value();
  } catch (...) {
    return false;
  }
}

bool SaveRegistry(platform::Platform& platform) noexcept {
  std::string reason;
  return SaveRegistry(platform, reason);
}

bool SaveRegistry(platform::Platform& platform, std::string& reason) noexcept {
  try {
    platform.SaveRegistry();
    return true;
  } catch (const std::exception& error) {
    // Copying the text may itself throw, which would end the process in a noexcept function.
    try {
      reason = error.what();
    } catch (...) {
      // Without its reason.
    }
  } catch (...) {
  }
  return false;
}

}  // namespace zet
