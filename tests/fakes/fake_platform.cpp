/*
 * Keeps files, registry, processes and time in memory, so that tests can set up a state, run code
 * against it and look at the result. Files and registry keys each live in a vector in order of
 * creation, with an index from upper-cased path to position; lookups go through the index, and
 * whatever adds or removes elements must keep the two in step. Time is a plain number moved by
 * Sleep and by waiting on a process. Public fail flags and path sets make chosen operations throw.
 */
#include "fakes/fake_platform.h"

#include <algorithm>
#include <cmath>

#include "platform/listing_order.h"
#include "support/command_line.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::testing {
namespace {

// "C:\A\b.txt" gives "C:\A"; a path without a backslash, such as "C:", gives an empty string,
// which ends the climb through parent folders.
std::string ParentOf(const std::string& path) {
  const auto at = path.rfind('\\');
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string NameOf(const std::string& path) {
  const auto at = path.rfind('\\');
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Wildcard match, "*" and "?", letter case ignored.
bool Matches(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  // A star tries every length from nothing to the whole rest of the name. For "A.LSP" and "*.lsp",
  // skip 0 fails on "A" against "."; skip 1 leaves ".LSP", which matches.
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (Matches(name.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] == '?' || UpperCase(name.substr(0, 1)) == UpperCase(pattern.substr(0, 1))) {
    return Matches(name.substr(1), pattern.substr(1));
  }
  return false;
}

// A process that exists only as an end time on the owner's clock. Started at 1000 with runs_ms 250
// it ends at 1250, and until then ExitCode reports kStillActive. It refers to the platform, which
// must outlive it.
class FakeProcess : public platform::Process {
 public:
  FakeProcess(FakePlatform& owner, ProcessScript script)
      : owner_(owner), script_(script), ends_at_(owner.clock_ms + script.runs_ms) {}
  std::int32_t ExitCode() override {
    if (script_.observe_fails) throw Error("The process cannot be opened.");
    return owner_.clock_ms >= ends_at_ ? script_.exit_code : platform::kStillActive;
  }
  void Wait(int milliseconds) override {
    if (owner_.clock_ms >= ends_at_) return;
    // Moves the clock no further than the end of the process: at 1000 with the end at 1250,
    // Wait(100) gives 1100 and a following Wait(500) gives 1250, not 1600.
    owner_.clock_ms = std::min<std::int64_t>(owner_.clock_ms + milliseconds, ends_at_);
  }

 private:
  FakePlatform& owner_;
  ProcessScript script_;
  std::int64_t ends_at_;
};

}  // namespace

// Only names the loader's folder; no entry for it exists until a test adds one.
FakePlatform::FakePlatform() {
  module.folder = "C:\\Install\\ZETLoader";
  module.file_name = "ZET_Loader";
  module.major = 1;
  module.minor = 1;
  module.revision = 131;
  module.product_name = "ZETLoader";
  module.legal_notice = "Copyright (C) ZET";
}

// Takes no lock, because port operations call it while already holding files_mutex_, which is not
// recursive. The pointer becomes invalid once an entry is added or removed.
FakePlatform::Entry* FakePlatform::Find(const std::string& path) {
  const auto at = entry_index_.find(UpperCase(path));
  return at == entry_index_.end() ? nullptr : &entries_[at->second];
}

void FakePlatform::AddEntry(Entry entry) {
  // The size before the push is the position the new entry will get. Callers first check that the
  // path is absent; otherwise the older entry would stay in listings but be out of reach of Find.
  entry_index_[UpperCase(entry.path)] = entries_.size();
  entries_.push_back(std::move(entry));
}

const FakePlatform::Entry* FakePlatform::Find(const std::string& path) const {
  // The cast does no harm, since the other overload only looks up and changes nothing.
  return const_cast<FakePlatform*>(this)->Find(path);
}

void FakePlatform::AddFolder(const std::string& path, bool hidden) {
  const auto parent = ParentOf(path);
  // Missing parents are created from the top down, always visible. The climb stops at a parent
  // without a backslash: "C:\A\B" creates "C:\A" but no entry for "C:".
  if (!parent.empty() && parent.find('\\') != std::string::npos && !Find(parent)) {
    AddFolder(parent);
  }
  if (auto* existing = Find(path)) {
    existing->hidden = hidden;
    return;
  }
  AddEntry({path, true, hidden, {}, {}});
}

void FakePlatform::AddFile(const std::string& path, const std::string& bytes,
                           platform::LocalTime modified, bool hidden) {
  const auto parent = ParentOf(path);
  // Unlike AddFolder, this also creates a bare drive: "C:\a.txt" adds the entry "C:". It must run
  // before the lookup below, since adding a folder can move the entries in memory.
  if (!parent.empty() && !Find(parent)) AddFolder(parent);
  if (auto* existing = Find(path)) {
    *existing = {existing->path, false, hidden, bytes, modified};
    return;
  }
  AddEntry({path, false, hidden, bytes, modified});
}

// Removes this one path only; entries below a removed folder stay. An unknown path changes
// nothing.
void FakePlatform::Remove(const std::string& path) {
  const auto upper = UpperCase(path);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return UpperCase(e.path) == upper; }),
                 entries_.end());
  // Erasing shifts the positions of later entries, so the index is built anew.
  entry_index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) entry_index_[UpperCase(entries_[i].path)] = i;
}

bool FakePlatform::HasFile(const std::string& path) const {
  const auto* entry = Find(path);
  return entry && !entry->is_folder;
}

// A missing file and an empty one both give an empty string; HasFile tells them apart.
std::string FakePlatform::FileContent(const std::string& path) const {
  const auto* entry = Find(path);
  return entry ? entry->bytes : std::string();
}

std::vector<platform::DirectoryEntry> FakePlatform::ListDirectory(const std::string& pattern) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  if (fail_listing) throw Error("Listing failed.");
  const auto folder = UpperCase(ParentOf(pattern));
  const auto wildcard = NameOf(pattern);
  std::vector<platform::DirectoryEntry> result;
  for (const auto& entry : entries_) {
    // Only direct children count, and hidden ones are left out. A folder that does not exist gives
    // an empty list, not an error.
    if (entry.hidden || UpperCase(ParentOf(entry.path)) != folder) continue;
    const auto name = NameOf(entry.path);
    if (Matches(name, wildcard)) result.push_back({name, entry.is_folder});
  }
  platform::SortAsListed(result);
  return result;
}

// Hidden entries are reported like others; the flag matters only to listings.
platform::PathKind FakePlatform::GetPathKind(const std::string& path) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  const auto* entry = Find(path);
  if (!entry) return platform::PathKind::Missing;
  return entry->is_folder ? platform::PathKind::Folder : platform::PathKind::File;
}

platform::LocalTime FakePlatform::ModificationTime(const std::string& path) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  if (fail_times.count(UpperCase(path))) throw Error("Access denied: " + path);
  const auto* entry = Find(path);
  if (!entry) throw Error("File not found: " + path);
  return entry->modified;
}

std::string FakePlatform::ReadFile(const std::string& path, std::size_t max_bytes) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  if (fail_reads.count(UpperCase(path))) throw Error("Permission denied: " + path);
  const auto* entry = Find(path);
  if (!entry || entry->is_folder) throw Error("File not found: " + path);
  // An oversized file is refused, not cut short: with max_bytes 10, ten bytes are returned and
  // eleven throw.
  if (entry->bytes.size() > max_bytes) throw Error("File too large: " + path);
  return entry->bytes;
}

void FakePlatform::WriteFile(const std::string& path, const std::string& bytes) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  if (fail_writes.count(UpperCase(path))) throw Error("Permission denied: " + path);
  // Does not create folders as AddFile does, so a test must add the parent first.
  const auto* parent = Find(ParentOf(path));
  if (!parent || !parent->is_folder) throw Error("Path not found: " + path);
  auto* entry = Find(path);
  if (entry && entry->is_folder) throw Error("Access denied: " + path);
  if (entry) {
    // Only the bytes change; the modification time and the hidden flag stay as they were.
    entry->bytes = bytes;
  } else {
    // New files get a fixed time, earlier than the default one in AddFile, so results do not
    // depend on the real clock.
    AddEntry({path, false, false, bytes, {2024, 1, 1, 0, 0, 0}});
  }
}

// The pointer is valid only until the next key is created, because keys_ may then move its
// elements.
FakePlatform::Key* FakePlatform::FindKey(platform::RegistryRoot root, const std::string& key) {
  const auto at = key_index_.find({root, UpperCase(key)});
  return at == key_index_.end() ? nullptr : &keys_[at->second].second;
}

const FakePlatform::Key* FakePlatform::FindKey(platform::RegistryRoot root,
                                               const std::string& key) const {
  return const_cast<FakePlatform*>(this)->FindKey(root, key);
}

void FakePlatform::SetRegistryValue(const std::string& key, const std::string& name,
                                    const std::string& value, platform::RegistryRoot root) {
  // Create every key on the way, so that subkey listings see them.
  std::string path;
  // For "Software\A\B" this creates "Software", "Software\A" and "Software\A\B" where missing.
  for (const auto& part : Split(key, "\\")) {
    path = path.empty() ? part : path + "\\" + part;
    if (!FindKey(root, path)) {
      key_index_[{root, UpperCase(path)}] = keys_.size();
      keys_.push_back({root, Key{path, {}, {}}});
    }
  }
  // Looked up only after the loop, when no further key can move it. Writing "Path" and then "PATH"
  // keeps one value, the later one, under the first spelling.
  auto& k = *FindKey(root, key);
  if (k.values.find(UpperCase(name)) == k.values.end()) k.names.push_back(name);
  k.values[UpperCase(name)] = value;
}

std::optional<std::string> FakePlatform::RegistryValue(const std::string& key,
                                                       const std::string& name,
                                                       platform::RegistryRoot root) const {
  const auto* k = FindKey(root, key);
  if (!k) return std::nullopt;
  const auto at = k->values.find(UpperCase(name));
  if (at == k->values.end()) return std::nullopt;
  return at->second;
}

std::optional<std::string> FakePlatform::RegistryRead(platform::RegistryRoot root,
                                                      const std::string& key,
                                                      const std::string& name) {
  if (fail_registry_reads) throw Error("The registry cannot be read.");
  return RegistryValue(key, name, root);
}

void FakePlatform::RegistryWrite(platform::RegistryRoot root, const std::string& key,
                                 const std::string& name, const std::string& value) {
  if (fail_registry_writes) throw Error("Access is denied.");
  // Counts successful writes through the port; values set directly with SetRegistryValue during
  // set-up are not included.
  ++registry_writes;
  SetRegistryValue(key, name, value, root);
}

std::optional<std::vector<platform::RegistryNamedValue>> FakePlatform::RegistryReadValues(
    platform::RegistryRoot root, const std::string& key) {
  if (fail_registry_reads) throw Error("The registry cannot be read.");
  const auto* k = FindKey(root, key);
  // A missing key gives no list at all, while a key without values gives an empty one.
  if (!k) return std::nullopt;
  std::vector<platform::RegistryNamedValue> values;
  // With the names as first written, as the port says.
  for (const auto& name : k->names) values.push_back({name, k->values.at(UpperCase(name))});
  return values;
}

std::optional<std::vector<std::string>> FakePlatform::RegistrySubKeys(platform::RegistryRoot root,
                                                                      const std::string& key) {
  if (!FindKey(root, key)) return std::nullopt;
  // The closing backslash keeps "Soft" from claiming "Software" as a child. A further backslash
  // after the prefix marks a deeper key, which is skipped.
  const auto prefix = UpperCase(key) + "\\";
  std::vector<std::string> names;
  for (const auto& [key_root, k] : keys_) {
    const auto upper = UpperCase(k.path);
    if (key_root == root && StartsWith(upper, prefix) &&
        upper.find('\\', prefix.size()) == std::string::npos) {
      names.push_back(k.path.substr(prefix.size()));
    }
  }
  return names;
}

void FakePlatform::SaveRegistry() {
  if (fail_registry_saves) throw Error("The registry cannot be saved.");
  // The registry already lives in memory, so a save is only counted, and a failed one is not.
  ++registry_saves;
}

std::unique_ptr<platform::Process> FakePlatform::StartProcess(
    const std::string& program, const std::vector<std::string>& arguments, int window_style) {
  return Start({program, arguments, JoinCommandLine(program, arguments), window_style});
}

std::unique_ptr<platform::Process> FakePlatform::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  return Start({program, SplitArguments(argument_text), CommandLineWithText(program, argument_text),
                window_style});
}

std::unique_ptr<platform::Process> FakePlatform::Start(StartedProcess start) {
  // The script is chosen before the command line is moved away. A start that fails throws before
  // it is recorded, so `started` lists only processes that came into being.
  const ProcessScript script =
      process_script ? process_script(start.command_line) : ProcessScript{};
  if (script.start_fails) throw Error("The system cannot find the file specified.");
  started.push_back(std::move(start));
  return std::make_unique<FakeProcess>(*this, script);
}

void FakePlatform::Sleep(int milliseconds) {
  // Every call is counted, even with zero or less, but only a positive time moves the clock. No
  // real waiting takes place.
  ++sleeps;
  if (milliseconds > 0) clock_ms += milliseconds;
}

}  // namespace zet::testing
