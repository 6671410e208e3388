// The registry file, read and written back with changes: every value it could read stays as it
// was unless changed, every change reads back, and the unreadable lines stay.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/registry_file.h"
#include "support/text.h"
#include "support/utf8.h"

namespace {

using zet::platform::posix::ApplyRegistryChanges;
using zet::platform::posix::ReadRegistryValues;
using zet::platform::posix::RegistryFile;

std::map<std::pair<std::string, std::string>, std::string> ValueMap(const std::string& text) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  for (const auto& value : ReadRegistryValues(text)) {
    values[{zet::UpperCase(value.key), zet::UpperCase(value.name)}] = value.data;
  }
  return values;
}

// Texts cross the port as UTF-8.
bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const auto length = zet::DecodeUtf8(text, at, code_point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = zet::fuzz::Parts(data, size);
  // Changes from the parameters: key, name, value, in threes; keys without empty components
  // or line breaks, as the registry accepts them.
  std::vector<RegistryFile::Change> changes;
  for (std::size_t i = 1; i + 1 < parts.size(); i += 3) {
    const auto& key = parts[i];
    const auto& name = parts[i + 1];
    const auto value = i + 2 < parts.size() ? parts[i + 2] : std::string();
    if (key.find_first_of("\r\n]") != std::string::npos ||
        name.find_first_of("\r\n") != std::string::npos || !IsUtf8(key) || !IsUtf8(name) ||
        !IsUtf8(value)) {
      continue;
    }
    RegistryFile::Change change{{"HKEY_CURRENT_USER"}, name, value, std::nullopt};
    bool valid = true;
    if (!key.empty()) {
      for (const auto& component : zet::Split(key, "\\")) {
        valid = valid && !component.empty();
        change.path.push_back(component);
      }
    }
    if (valid) changes.push_back(std::move(change));
  }

  const auto& text = parts[0];
  std::vector<std::string> unreadable;
  auto expected = ValueMap(text);
  // Each change is made over what the file holds, as a process that read it makes it.
  for (auto& change : changes) change.base = "";
  const auto written = ApplyRegistryChanges(text, changes, &unreadable);
  for (const auto& change : changes) {
    std::string key;
    for (const auto& component : change.path) {
      if (!key.empty()) key += '\\';
      key += component;
    }
    expected[{zet::UpperCase(key), zet::UpperCase(change.name)}] = change.value;
  }
  std::vector<std::string> unreadable_after;
  const auto again = ApplyRegistryChanges(written, {}, &unreadable_after);
  if (unreadable_after != unreadable && std::getenv("ZET_FUZZ_DEBUG")) {
    for (const auto& line : unreadable)
      std::fprintf(stderr, "before [%s]\n", zet::fuzz::Shown(line).c_str());
    for (const auto& line : unreadable_after)
      std::fprintf(stderr, "after  [%s]\n", zet::fuzz::Shown(line).c_str());
  }
  zet::fuzz::Check(unreadable_after == unreadable, "the unreadable lines changed");
  const auto found = ValueMap(written);
  for (const auto& [id, value] : expected) {
    const auto at = found.find(id);
    if (at == found.end() && std::getenv("ZET_FUZZ_DEBUG")) {
      std::fprintf(stderr, "dropped [%s] %s\n---\n%s\n---\n%s\n", id.first.c_str(),
                   id.second.c_str(), text.c_str(), written.c_str());
    }
    zet::fuzz::Check(at != found.end(), "a value was dropped");
    zet::fuzz::Check(at->second == value, "a value changed");
  }
  zet::fuzz::Check(again == written, "a file without changes is not written back as it is");
  return 0;
}
