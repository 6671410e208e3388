#include "platform/posix/registry_file.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/posix/native_files.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::platform::posix {

struct RegistryFile::Key {
  struct Value {
    std::string name;
    std::string data;  // the text, or for other types the file's notation after "="
    bool is_string = true;
  };
  std::string name;
  std::vector<Value> values;
  std::map<std::string, Key> subkeys;  // by UpperCase(name), so listed in that order

  Key* Find(const std::string& subkey) {
    const auto found = subkeys.find(UpperCase(subkey));
    return found == subkeys.end() ? nullptr : &found->second;
  }
  Key& Ensure(const std::string& subkey) {
    auto& key = subkeys[UpperCase(subkey)];
    if (key.name.empty()) key.name = subkey;
    return key;
  }
  Value* FindValue(const std::string& value_name) {
    const auto wanted = UpperCase(value_name);
    for (auto& value : values) {
      if (UpperCase(value.name) == wanted) return &value;
    }
    return nullptr;
  }
  void Set(const std::string& value_name, std::string data, bool is_string) {
    Value* value = FindValue(value_name);
    if (!value) value = &values.emplace_back(Value{value_name, {}, true});
    value->data = std::move(data);
    value->is_string = is_string;
  }
};

namespace {

using Key = RegistryFile::Key;

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The root's name and the key's components; nothing for a path with an empty component.
std::optional<std::vector<std::string>> KeyPath(RegistryRoot root, const std::string& key) {
  std::vector<std::string> path{RootName(root)};
  if (key.empty()) return path;
  for (auto& component : Split(key, "\\")) {
    if (component.empty()) return std::nullopt;
    path.push_back(std::move(component));
  }
  return path;
}

Key* Find(Key& tree, const std::vector<std::string>& path) {
  Key* key = &tree;
  for (const auto& component : path) {
    key = key->Find(component);
    if (!key) return nullptr;
  }
  return key;
}

Key& Ensure(Key& tree, const std::vector<std::string>& path) {
  Key* key = &tree;
  for (const auto& component : path) key = &key->Ensure(component);
  return *key;
}

// --- Writing -------------------------------------------------------------------------------

std::string Quoted(const std::string& text) {
  return "\"" + ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

bool NeedsHex(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string HexString(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex = "hex(1):";
  for (const char c : text + '\0') {
    const auto byte = static_cast<unsigned char>(c);
    if (hex.size() > 7) hex += ',';
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

void FormatKey(const Key& key, const std::string& path, bool is_root, std::string& out) {
  if (!is_root || !key.values.empty()) {
    out += "[" + path + "]\n";
    for (const auto& value : key.values) {
      out += value.name.empty() ? "@" : Quoted(value.name);
      out += "=";
      if (!value.is_string) {
        out += value.data;
      } else if (NeedsHex(value.data)) {
        out += HexString(value.data);
      } else {
        out += Quoted(value.data);
      }
      out += "\n";
    }
    out += "\n";
  }
  for (const auto& [upper, subkey] : key.subkeys) {
    FormatKey(subkey, path + "\\" + subkey.name, false, out);
  }
}

std::string FormatFile(const Key& tree) {
  std::string out = "REGEDIT4\n\n";
  for (const auto& [upper, root] : tree.subkeys) FormatKey(root, root.name, true, out);
  return out;
}

// --- Reading -------------------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(const std::string& line, std::size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// The quoted text starting at `at` (on the opening quote); `at` ends behind the closing quote.
// A backslash escapes "\" and "\""; before any other character it is kept, as a hand-written
// path ("C:\Temp") means it.
std::optional<std::string> ReadQuoted(const std::string& line, std::size_t& at) {
  std::string text;
  for (++at; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      ++at;
      return text;
    }
    if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '"')) {
      text += line[++at];
    } else {
      text += c;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReadHexString(const std::string& notation) {
  std::string bytes;
  int digits = 0;
  unsigned value = 0;
  for (const char c : notation.substr(7)) {  // behind "hex(1):"
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit >= 0) {
      if (++digits > 2) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    } else if (c == ',') {
      if (digits == 0) return std::nullopt;
      bytes += static_cast<char>(value);
      digits = 0;
      value = 0;
    } else if (!IsBlank(c) && c != '\\' && c != '\n') {
      return std::nullopt;
    }
  }
  if (digits > 0) bytes += static_cast<char>(value);
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

class Parser {
 public:
  Parser(const std::string& text, Key& tree) : tree_(tree) {
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      auto line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }

  int Run() {
    bool first = true;
    for (line_ = 0; line_ < lines_.size(); ++line_) {
      const auto& line = lines_[line_];
      const auto at = SkipBlanks(line, 0);
      if (at == line.size()) continue;
      const bool header = line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00";
      if (std::exchange(first, false) && header) continue;
      if (line[at] == '[') {
        ReadKeyLine(line.substr(at));
      } else if ((line[at] == '"' || line[at] == '@') && key_) {
        if (!ReadValueLine(line, at)) ++skipped_;
      } else {
        ++skipped_;
      }
    }
    return skipped_;
  }

 private:
  void ReadKeyLine(const std::string& line) {
    key_ = nullptr;
    const auto close = line.rfind(']');
    if (close == std::string::npos || SkipBlanks(line, close + 1) != line.size()) {
      ++skipped_;
      return;
    }
    const auto path = Split(line.substr(1, close - 1), "\\");
    bool valid = path[0].empty() || path[0][0] != '-';  // "[-...]" deletes a key on import
    for (const auto& component : path) valid = valid && !component.empty();
    if (!valid) {
      ++skipped_;
      return;
    }
    key_ = &Ensure(tree_, path);
  }

  bool ReadValueLine(const std::string& line, std::size_t at) {
    std::string name;
    if (line[at] == '@') {
      ++at;
    } else if (auto quoted = ReadQuoted(line, at)) {
      name = std::move(*quoted);
    } else {
      return false;
    }
    at = SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '=') return false;
    at = SkipBlanks(line, at + 1);
    if (at >= line.size() || line[at] == '-') return false;  // "=-" deletes a value on import
    if (line[at] == '"') {
      auto data = ReadQuoted(line, at);
      if (!data || SkipBlanks(line, at) != line.size()) return false;
      key_->Set(name, std::move(*data), true);
      return true;
    }
    // Another type: its notation, with the continuation lines ("\" at the end) it spans.
    std::string notation = line.substr(at);
    while (EndsWith(Trim(notation), "\\") && line_ + 1 < lines_.size()) {
      notation += "\n" + lines_[++line_];
    }
    if (StartsWith(notation, "hex(1):")) {
      if (auto text = ReadHexString(notation)) {
        key_->Set(name, std::move(*text), true);
        return true;
      }
    }
    key_->Set(name, std::move(notation), false);
    return true;
  }

  Key& tree_;
  std::vector<std::string> lines_;
  std::size_t line_ = 0;
  Key* key_ = nullptr;
  int skipped_ = 0;
};

}  // namespace

RegistryFile::RegistryFile(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/registry.reg") {}

RegistryFile::~RegistryFile() = default;

RegistryFile::Key& RegistryFile::Tree() {
  if (!tree_) {
    auto tree = std::make_unique<Key>();
    // A missing file is an empty registry; one that cannot be read is an error, so that the
    // next write does not replace the user's data.
    if (access(path_.c_str(), F_OK) == 0 || errno != ENOENT) {
      const auto text = ReadWholeFile(path_, kStateFileLimit);
      if (Parser(text, *tree).Run() > 0) unreadable_original_ = text;
    }
    tree_ = std::move(tree);
  }
  return *tree_;
}

void RegistryFile::Save(const Key& tree) {
  CreateFolders(folder_);
  if (unreadable_original_) {
    ReplaceFile(path_ + ".bak", *unreadable_original_);
    unreadable_original_.reset();
  }
  ReplaceFile(path_, FormatFile(tree));
}

std::optional<std::string> RegistryFile::Read(RegistryRoot root, const std::string& key,
                                              const std::string& name) {
  const auto path = KeyPath(root, key);
  if (!path) return std::nullopt;
  Key* found = Find(Tree(), *path);
  if (!found) return std::nullopt;
  const auto* value = found->FindValue(name);
  if (!value || !value->is_string) return std::nullopt;
  return value->data;
}

void RegistryFile::Write(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value) {
  const auto path = KeyPath(root, key);
  if (!path) throw Error("The registry key \"" + key + "\" is not a valid key path.");
  const auto line_break = std::string_view("\r\n");
  if (key.find_first_of(line_break) != std::string::npos ||
      name.find_first_of(line_break) != std::string::npos) {
    throw Error("Registry key and value names cannot hold line breaks.");
  }
  // The start-up writes the stored defaults back at every run; writing what is there already
  // leaves the file alone instead of rewriting it.
  if (Key* existing = Find(Tree(), *path)) {
    const auto* current = existing->FindValue(name);
    if (current != nullptr && current->is_string && current->data == value) return;
  }
  Key changed = Tree();
  Ensure(changed, *path).Set(name, value, true);
  Save(changed);
  *tree_ = std::move(changed);
}

std::optional<std::vector<std::string>> RegistryFile::SubKeys(RegistryRoot root,
                                                              const std::string& key) {
  const auto path = KeyPath(root, key);
  if (!path) return std::nullopt;
  Key* found = Find(Tree(), *path);
  if (!found) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& [upper, subkey] : found->subkeys) names.push_back(subkey.name);
  return names;
}

}  // namespace zet::platform::posix
