#include "platform/posix/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/posix/native_files.h"
#include "support/error.h"
#include "support/text.h"
#include "support/utf8.h"

namespace zet::platform::posix {

struct RegistryFile::Key {
  struct Value {
    std::string name;
    std::string data;
    bool is_string = true;  // other types are in the file but read as missing
  };
  std::string name;
  std::unordered_map<std::string, Value> values;  // by UpperCase(name)
  std::map<std::string, Key> subkeys;             // by UpperCase(name), so listed in that order

  Key* Find(const std::string& subkey) {
    const auto found = subkeys.find(UpperCase(subkey));
    return found == subkeys.end() ? nullptr : &found->second;
  }
  Key& Ensure(const std::string& subkey) {
    auto& key = subkeys[UpperCase(subkey)];
    if (key.name.empty()) key.name = subkey;
    return key;
  }
  const Value* FindValue(const std::string& value_name) const {
    const auto found = values.find(UpperCase(value_name));
    return found == values.end() ? nullptr : &found->second;
  }
  void Set(const std::string& value_name, std::string data, bool is_string) {
    auto& value = values[UpperCase(value_name)];
    if (value.name.empty()) value.name = value_name;
    value.data = std::move(data);
    value.is_string = is_string;
  }
};

namespace {

using Key = RegistryFile::Key;
using Change = RegistryFile::Change;

constexpr const char* kHeader4 = "REGEDIT4";
constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00";

// The most levels of keys below a root, as the Windows registry allows: a deeper key line is
// unreadable, and the tree (whose keys hold their subkeys) never grows deeper than this.
constexpr std::size_t kKeyDepthLimit = 512;

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Nothing empty, and no deeper than the registry allows; the root's name comes first.
bool IsValidKeyPath(const std::vector<std::string>& path) {
  return path.size() <= kKeyDepthLimit + 1 &&
         std::none_of(path.begin(), path.end(),
                      [](const auto& component) { return component.empty(); });
}

// The root's name and the key's components; nothing for a path that is not valid.
std::optional<std::vector<std::string>> KeyPath(RegistryRoot root, const std::string& key) {
  std::vector<std::string> path{RootName(root)};
  if (key.empty()) return path;
  for (auto& component : Split(key, "\\")) path.push_back(std::move(component));
  if (!IsValidKeyPath(path)) return std::nullopt;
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

std::string UpperPath(const std::vector<std::string>& path) {
  std::string joined;
  for (const auto& component : path) {
    if (!joined.empty()) joined += '\\';
    joined += UpperCase(component);
  }
  return joined;
}

// --- Encodings -------------------------------------------------------------------------------

enum class Encoding { Utf8, Utf8WithBom, Utf16 };

std::string DecodeUtf16(const std::string& bytes) {  // little-endian, behind the byte-order mark
  std::string text;
  text.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    char32_t code = unit(at);
    if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // a lone surrogate
    AppendUtf8(text, code);
  }
  return text;
}

std::string EncodeUtf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  const auto put = [&](char32_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  };
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    auto length = DecodeUtf8(text, at, code);
    if (length == 0) {
      code = 0xFFFD;
      length = 1;
    }
    at += length;
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
  }
  return bytes;
}

// --- Formatting ------------------------------------------------------------------------------

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A character-by-character test: find_first_of asks memchr about every character.
bool HoldsAnyOf(std::string_view text, std::string_view characters) {
  return std::any_of(text.begin(), text.end(),
                     [characters](char c) { return characters.find(c) != std::string_view::npos; });
}

bool NeedsHex(const std::string& text) { return HoldsAnyOf(text, std::string_view("\r\n\0", 3)); }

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

std::string ValueLine(const std::string& name, const std::string& data) {
  return (name.empty() ? "@" : Quoted(name)) + "=" +
         (NeedsHex(data) ? HexString(data) : Quoted(data));
}

// --- Reading ---------------------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(const std::string& line, std::size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// Nothing but blanks, or a comment, from `at` on.
bool RestIsEmpty(const std::string& line, std::size_t at) {
  at = SkipBlanks(line, at);
  return at == line.size() || line[at] == ';';
}

// The quoted text starting at `at` (on the opening quote); `at` ends behind the closing quote.
// A backslash escapes "\" and "\""; before any other character it is kept, as a hand-written
// path ("C:\Temp") means it. The last quote of the line always closes, so that a hand-written
// "C:\Temp\" keeps its final backslash. `last_quote` is the position of that quote.
std::optional<std::string> ReadQuoted(const std::string& line, std::size_t& at,
                                      std::size_t last_quote) {
  std::string text;
  for (++at; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      ++at;
      return text;
    }
    const bool escape = c == '\\' && at + 1 < line.size() &&
                        (line[at + 1] == '\\' || (line[at + 1] == '"' && at + 1 != last_quote));
    text += escape ? line[++at] : c;
  }
  return std::nullopt;
}

std::optional<std::string> ReadHexString(const std::string& notation) {
  std::string bytes;
  int digits = 0;
  unsigned value = 0;
  for (std::size_t at = 7; at < notation.size(); ++at) {  // behind "hex(1):"
    const char c = notation[at];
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

// A registry file as lines, with what could be read of them.
struct Document {
  Encoding encoding = Encoding::Utf8;
  std::string line_end = "\n";
  bool ends_with_line_end = true;
  std::vector<std::string> lines;       // without their line ends
  std::vector<bool> carriage_returns;   // the line's end began with "\r", written back as found
  std::vector<std::string> unreadable;  // lines that are no registry syntax we understand

  Key tree;
  struct Section {
    std::vector<std::string> path;  // as spelled in the file
    std::size_t last_line = 0;      // the key line or its last value's last line
  };
  std::unordered_map<std::string, Section> sections;  // by UpperPath: the key's last section
  struct Span {
    std::size_t first = 0;
    std::size_t count = 0;
  };
  // By UpperPath + "\n" + UpperCase(name): every place where the value is set.
  std::unordered_map<std::string, std::vector<Span>> value_spans;
};

std::string ValueId(const std::string& upper_path, const std::string& name) {
  return upper_path + "\n" + UpperCase(name);
}

class Parser {
 public:
  explicit Parser(Document& document) : doc_(document) {}

  void Run() {
    bool first = true;
    for (line_ = 0; line_ < doc_.lines.size(); ++line_) {
      const auto& line = doc_.lines[line_];
      const auto at = SkipBlanks(line, 0);
      if (at == line.size() || line[at] == ';') continue;
      if (std::exchange(first, false) && (line == kHeader4 || line == kHeader5)) continue;
      bool understood = false;
      if (line[at] == '[') {
        understood = ReadKeyLine(line, at);
      } else if ((line[at] == '"' || line[at] == '@') && section_) {
        understood = ReadValueLine(at);
      }
      if (!understood) doc_.unreadable.push_back(line);
    }
  }

 private:
  bool ReadKeyLine(const std::string& line, std::size_t at) {
    section_ = nullptr;
    // The first "]" that only blanks or a comment follow ends the key.
    auto close = line.find(']', at);
    while (close != std::string::npos && !RestIsEmpty(line, close + 1)) {
      close = line.find(']', close + 1);
    }
    if (close == std::string::npos) return false;
    auto path = Split(std::string_view(line).substr(at + 1, close - at - 1), "\\");
    if (!path[0].empty() && path[0][0] == '-') return false;  // "[-...]" deletes on import
    if (!IsValidKeyPath(path)) return false;
    Ensure(doc_.tree, path);
    upper_path_ = UpperPath(path);
    section_ = &doc_.sections[upper_path_];
    section_->path = std::move(path);
    section_->last_line = line_;
    return true;
  }

  bool ReadValueLine(std::size_t at) {
    const auto first_line = line_;
    const auto& line = doc_.lines[line_];
    const auto last_quote = line.rfind('"');
    std::string name;
    if (line[at] == '@') {
      ++at;
    } else if (auto quoted = ReadQuoted(line, at, std::string::npos)) {
      name = std::move(*quoted);
    } else {
      return false;
    }
    at = SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '=') return false;
    at = SkipBlanks(line, at + 1);
    if (at >= line.size() || line[at] == '-') return false;  // "=-" deletes on import
    auto& key = Ensure(doc_.tree, section_->path);
    if (line[at] == '"') {
      auto data = ReadQuoted(line, at, last_quote);
      if (!data || !RestIsEmpty(line, at)) return false;
      key.Set(name, std::move(*data), true);
    } else {
      // Another type: its notation, with the continuation lines ("\" at the end) it spans.
      std::string notation = line.substr(at);
      while (EndsWith(Trim(doc_.lines[line_]), "\\") && line_ + 1 < doc_.lines.size()) {
        notation += "\n" + doc_.lines[++line_];
      }
      std::optional<std::string> text;
      if (StartsWith(notation, "hex(1):")) text = ReadHexString(notation);
      if (text) {
        key.Set(name, std::move(*text), true);
      } else {
        key.Set(name, std::move(notation), false);
      }
    }
    doc_.value_spans[ValueId(upper_path_, name)].push_back({first_line, line_ - first_line + 1});
    section_->last_line = line_;
    return true;
  }

  Document& doc_;
  std::size_t line_ = 0;
  Document::Section* section_ = nullptr;
  std::string upper_path_;
};

Document Parse(const std::string& bytes) {
  Document doc;
  std::string text;
  if (StartsWith(bytes, "\xFF\xFE")) {
    doc.encoding = Encoding::Utf16;
    text = DecodeUtf16(bytes);
  } else if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    doc.encoding = Encoding::Utf8WithBom;
    text = bytes.substr(3);
  } else {
    text = bytes;
  }
  const auto first_break = text.find('\n');
  if (first_break != std::string::npos && first_break > 0 && text[first_break - 1] == '\r') {
    doc.line_end = "\r\n";
  }
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    auto line = text.substr(start, end - start);
    const bool carriage_return = !line.empty() && line.back() == '\r';
    if (carriage_return) line.pop_back();
    doc.lines.push_back(std::move(line));
    doc.carriage_returns.push_back(carriage_return);
    start = end + 1;
  }
  doc.ends_with_line_end = text.empty() || text.back() == '\n';
  Parser(doc).Run();
  return doc;
}

// The sections of keys that the file lacks, in the tree order of a new file: every key on the
// way gets its own (possibly empty) section, values in the order they were first written.
void FormatNewKeys(const Key& key, const std::vector<std::string>& path,
                   const std::unordered_map<std::string, std::vector<std::size_t>>& new_values,
                   const std::vector<Change>& changes, const Document& doc, std::string& out,
                   const std::string& line_end) {
  const auto upper = UpperPath(path);
  const auto values = new_values.find(upper);
  // A root gets a section of its own only for values set on it.
  if (path.size() > 1 || values != new_values.end()) {
    if (!doc.sections.count(upper)) {
      std::string joined;
      for (const auto& component : path) joined += (joined.empty() ? "" : "\\") + component;
      out += "[" + joined + "]" + line_end;
      if (values != new_values.end()) {
        for (const auto index : values->second) {
          out += ValueLine(changes[index].name, changes[index].value) + line_end;
        }
      }
      out += line_end;
    }
  }
  for (const auto& [upper, subkey] : key.subkeys) {
    auto sub_path = path;
    sub_path.push_back(subkey.name);
    FormatNewKeys(subkey, sub_path, new_values, changes, doc, out, line_end);
  }
}

// The value the file holds where the change goes (another type's notation included).
std::optional<std::string> StoredValue(const Key& tree, const Change& change) {
  const Key* key = &tree;
  for (const auto& component : change.path) {
    const auto found = key->subkeys.find(UpperCase(component));
    if (found == key->subkeys.end()) return std::nullopt;
    key = &found->second;
  }
  const auto* value = key->FindValue(change.name);
  return value ? std::optional<std::string>(value->data) : std::nullopt;
}

// Ends a last line that has no line end, completing a "\r" it ends with.
void EndLastLine(std::string& out, const std::string& line_end) {
  if (out.empty() || out.back() == '\n') return;
  out += out.back() == '\r' ? "\n" : line_end;
}

std::string Format(const Document& doc, const std::vector<Change>& changes) {
  // The last change of a value wins.
  // The change of each value that the file gets, if any (see RegistryFile::Change).
  std::unordered_map<std::string, std::optional<std::string>> current;  // as the changes go
  std::unordered_map<std::string, std::size_t> last_change;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    const auto id = ValueId(UpperPath(change.path), change.name);
    auto at = current.find(id);
    if (at == current.end()) at = current.emplace(id, StoredValue(doc.tree, change)).first;
    if (change.default_only && at->second != change.base) continue;  // stored meanwhile
    at->second = change.value;
    last_change[id] = i;
  }
  std::vector<std::optional<std::string>> replaced(doc.lines.size());
  std::vector<bool> dropped(doc.lines.size(), false);
  std::unordered_map<std::size_t, std::vector<std::size_t>> inserted_after;  // line -> changes
  std::unordered_map<std::string, std::vector<std::size_t>> new_values;      // upper key -> changes
  Key new_keys;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    const auto upper = UpperPath(change.path);
    const auto id = ValueId(upper, change.name);
    if (const auto last = last_change.find(id); last == last_change.end() || last->second != i) {
      continue;
    }
    if (const auto spans = doc.value_spans.find(id); spans != doc.value_spans.end()) {
      for (const auto& span : spans->second) {
        replaced[span.first] = ValueLine(change.name, change.value);
        for (std::size_t line = span.first + 1; line < span.first + span.count; ++line) {
          dropped[line] = true;
        }
      }
    } else if (const auto section = doc.sections.find(upper); section != doc.sections.end()) {
      inserted_after[section->second.last_line].push_back(i);
    } else {
      new_values[upper].push_back(i);
      Ensure(new_keys, change.path);
    }
  }

  const auto& end = doc.line_end;
  std::string out;
  if (doc.lines.empty()) out = std::string(kHeader4) + end + end;
  for (std::size_t line = 0; line < doc.lines.size(); ++line) {
    // A dropped line (the continuation of a rewritten value) may still be the last line of its
    // key, after which the key's new values go.
    if (!dropped[line]) {
      out += replaced[line] ? *replaced[line] : doc.lines[line];
      if (doc.carriage_returns[line]) out += '\r';
      if (line + 1 < doc.lines.size() || doc.ends_with_line_end) out += '\n';
    }
    if (const auto after = inserted_after.find(line); after != inserted_after.end()) {
      if (line + 1 == doc.lines.size() && !doc.ends_with_line_end) EndLastLine(out, end);
      // A notation ending in "\" would take the next line as its continuation.
      if (!dropped[line] && EndsWith(Trim(doc.lines[line]), "\\")) out += end;
      for (const auto index : after->second) {
        out += ValueLine(changes[index].name, changes[index].value) + end;
      }
    }
  }
  if (!new_values.empty()) {
    if (!doc.lines.empty()) {
      EndLastLine(out, end);
      if (!doc.lines.back().empty() || !doc.ends_with_line_end) out += end;
    }
    for (const auto& [upper, root] : new_keys.subkeys) {
      FormatNewKeys(root, {root.name}, new_values, changes, doc, out, end);
    }
  }
  return out;
}

std::string Encode(const std::string& text, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16:
      return EncodeUtf16(text);
    case Encoding::Utf8WithBom:
      return "\xEF\xBB\xBF" + text;
    case Encoding::Utf8:
      break;
  }
  return text;
}

// --- The file on disk ------------------------------------------------------------------------

// nullopt for a missing file; throws for one that exists but cannot be read (a folder
// included).
std::optional<std::string> ReadIfPresent(const std::string& path) {
  struct stat info;
  // A folder on the way that is missing or a file: the registry file cannot be there.
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return std::nullopt;  // a FIFO, device or socket counts as missing; a save replaces it
  }
  return ReadWholeFile(path, kStateFileLimit);
}

// How long a save waits for another writer's lock: the first time, and once a wait has run out.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockRetryWait = std::chrono::milliseconds(250);

struct LockWaitRanOut : Error {
  using Error::Error;
};

// The exclusive lock of the registry file's writers, held while this object lives. A writer
// that holds it for longer than the wait (a hung process) makes the save fail, not hang.
class WriterLock {
 public:
  WriterLock(const std::string& path, std::chrono::milliseconds wait) {
    fd_.reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) ThrowSystemError("Cannot lock", path, errno);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) ThrowSystemError("Cannot lock", path, errno);
      if (std::chrono::steady_clock::now() > deadline) {
        throw LockWaitRanOut("Cannot lock " + path + ": another process holds it");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  UniqueFd fd_;  // closing it releases the lock
};

// Backups are numbered from 1 on, without a limit to the number of digits; the newest has the
// highest number. Numbers are compared and counted as decimal texts, so none is too large.
struct Backup {
  std::string number;  // without leading zeros; empty when there is no backup
  std::string name;    // the file's name as it stands
};

bool IsSmallerNumber(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string NextNumber(std::string number) {
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return number;
    }
    *digit = '0';
  }
  return "1" + number;
}

Backup NewestBackup(const std::string& path) {
  Backup newest;
  UniqueDir dir(opendir(ParentFolderOf(path).c_str()));
  if (!dir) return newest;
  const auto prefix = path.substr(path.rfind('/') + 1) + ".bak";
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!StartsWith(name, prefix)) continue;
    const auto digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto number = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (!number.empty() && IsSmallerNumber(newest.number, number)) newest = {number, name};
  }
  return newest;
}

void KeepBackup(const std::string& path, const std::string& bytes, const Document& doc) {
  const auto newest = NewestBackup(path);
  if (!newest.number.empty()) {
    try {
      if (const auto old = ReadIfPresent(ParentFolderOf(path) + "/" + newest.name);
          old && Parse(*old).unreadable == doc.unreadable) {
        return;
      }
    } catch (const Error&) {
      // An unreadable backup is no copy: make a new one.
    }
  }
  CreateNewFile(path + ".bak" + NextNumber(newest.number.empty() ? "0" : newest.number), bytes);
}

}  // namespace

std::string ApplyRegistryChanges(const std::string& text, const std::vector<Change>& changes,
                                 std::vector<std::string>* unreadable_lines) {
  const auto doc = Parse(text);
  if (unreadable_lines) *unreadable_lines = doc.unreadable;
  return Encode(Format(doc, changes), doc.encoding);
}

std::vector<RegistryValue> ReadRegistryValues(const std::string& text) {
  auto doc = Parse(text);
  std::vector<std::pair<std::size_t, std::string>> ordered;  // by the line that sets it last
  for (const auto& [id, spans] : doc.value_spans) ordered.emplace_back(spans.back().first, id);
  std::sort(ordered.begin(), ordered.end());
  std::vector<RegistryValue> values;
  for (const auto& [line, id] : ordered) {
    const auto split = id.find('\n');
    const auto* key = Find(doc.tree, Split(id.substr(0, split), "\\"));
    const auto* value = key ? key->FindValue(id.substr(split + 1)) : nullptr;
    if (value && value->is_string)
      values.push_back({id.substr(0, split), value->name, value->data});
  }
  return values;
}

RegistryFile::RegistryFile(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/registry.reg") {}

RegistryFile::~RegistryFile() = default;

RegistryFile::Key& RegistryFile::Tree() {
  if (!tree_) {
    // A missing file is an empty registry; one that cannot be read is an error, so that a save
    // does not replace the user's data. Writers replace the file whole, so no lock is needed.
    const auto text = ReadIfPresent(path_);
    tree_ = std::make_unique<Key>(text ? std::move(Parse(*text).tree) : Key{});
  }
  return *tree_;
}

RegistryFile::Key* RegistryFile::ExistingKey(RegistryRoot root, const std::string& key) {
  auto& known = known_keys_[root == RegistryRoot::LocalMachine ? 1 : 0];
  if (const auto found = known.find(key); found != known.end()) return found->second;
  const auto path = KeyPath(root, key);
  if (!path) return nullptr;
  Key* found = Find(Tree(), *path);
  if (found) known.emplace(key, found);
  return found;
}

std::optional<std::string> RegistryFile::Read(RegistryRoot root, const std::string& key,
                                              const std::string& name) {
  Key* found = ExistingKey(root, key);
  if (!found) return std::nullopt;
  const auto* value = found->FindValue(name);
  if (!value || !value->is_string) return std::nullopt;
  return value->data;
}

void RegistryFile::Write(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value, bool default_only) {
  // A key that exists has a valid path without line breaks.
  Key* existing = ExistingKey(root, key);
  const auto line_break = std::string_view("\r\n");
  if (!existing) {
    if (!KeyPath(root, key))
      throw Error("The registry key \"" + key + "\" is not a valid key path.");
    if (HoldsAnyOf(key, line_break)) {
      throw Error("Registry key and value names cannot hold line breaks.");
    }
  }
  if (HoldsAnyOf(name, line_break)) {
    throw Error("Registry key and value names cannot hold line breaks.");
  }
  // The start-up writes the stored defaults back at every run; writing what is there already
  // changes nothing, so it saves nothing either.
  std::optional<std::string> base;
  if (existing) {
    if (const auto* current = existing->FindValue(name)) {
      if (current->is_string && current->data == value) return;
      base = current->data;
    }
  }
  // The change carries the spelling the key and value were created with, and what was there.
  Change change{{}, name, value, std::move(base), default_only};
  Key* at = &Tree();
  const auto path = KeyPath(root, key);
  for (const auto& component : *path) {
    at = &at->Ensure(component);
    change.path.push_back(at->name);
  }
  at->Set(name, value, true);
  change.name = at->FindValue(name)->name;
  pending_.push_back(std::move(change));
  untried_ = true;
}

std::optional<std::vector<RegistryNamedValue>> RegistryFile::Values(RegistryRoot root,
                                                                    const std::string& key) {
  Key* found = ExistingKey(root, key);
  if (!found) return std::nullopt;
  std::vector<RegistryNamedValue> values;
  values.reserve(found->values.size());
  for (const auto& [upper, value] : found->values) {
    if (value.is_string) values.push_back({value.name, value.data});
  }
  return values;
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

void RegistryFile::Save() {
  if (pending_.empty()) return;
  untried_ = false;
  CreateFolders(folder_);
  std::optional<WriterLock> lock;
  try {
    lock.emplace(path_ + ".lock", lock_wait_ran_out_ ? kLockRetryWait : kLockWait);
  } catch (const LockWaitRanOut&) {
    lock_wait_ran_out_ = true;
    throw;
  }
  lock_wait_ran_out_ = false;
  const auto bytes = ReadIfPresent(path_);
  const auto doc = Parse(bytes.value_or(""));
  if (bytes && !doc.unreadable.empty()) KeepBackup(path_, *bytes, doc);
  const auto text = Format(doc, pending_);
  ReplaceFile(path_, Encode(text, doc.encoding));
  // What the others saved is part of this process's view from now on.
  auto tree = Parse(text).tree;
  pending_.clear();
  *tree_ = std::move(tree);
  for (auto& known : known_keys_) known.clear();  // they were keys of the old tree
}

}  // namespace zet::platform::posix
