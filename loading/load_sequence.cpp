#include "loading/load_sequence.h"

#include <vector>

#include "host/host.h"
#include "loading/host_contents.h"
#include "loading/host_operations.h"
#include "platform/platform.h"
#include "support/text.h"

namespace zet::loading {
namespace {

// LISP and VLX entries may carry "|" and a symbol after the file name; other lists hold plain
// file names, "|" included.
enum class EntryForm { File, FileAndSymbol };

// Walks a list field's entries, each joined to the application folder, in order; LISP and VLX
// entries without a file name are skipped. `act(path, symbol)` returns false to stop the walk,
// and the walk then returns false.
template <typename Act>
bool EachEntry(const catalogue::AppConfig& record, const std::string& list, EntryForm form,
               Act&& act) {
  for (const auto& entry : SplitListField(list, form == EntryForm::FileAndSymbol)) {
    if (entry.file.empty()) continue;
    if (!act(record.AppDirName + "\\" + entry.file, entry.symbol)) return false;
  }
  return true;
}

}  // namespace

std::vector<ListEntry> SplitListField(const std::string& list, bool with_symbols) {
  std::vector<ListEntry> entries;
  if (Trim(list).empty()) return entries;
  for (const auto& piece : Split(list, ";")) {
    ListEntry entry{Trim(piece), {}};
    if (entry.file.empty()) continue;
    if (with_symbols) {
      // The file is the text before the first "|", the symbol the text up to the second one.
      const auto parts = Split(entry.file, "|");
      entry.file = Trim(parts[0]);
      if (parts.size() > 1) entry.symbol = Trim(parts[1]);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void LoadApps(host::Application& acad_app, platform::Platform& platform,
              const catalogue::AppConfColl& records, catalogue::Activation& activation) {
  const auto profile = acad_app.ActiveProfile();
  // All choices are read before the host is touched: a store that fails leaves the host as it was.
  std::vector<bool> activated;
  activated.reserve(records.size());
  for (const auto& record : records) activated.push_back(activation.IsActivated(profile, *record));

  // The host's menus and projects are read once; every entry then costs one look-up.
  HostContents contents(acad_app);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!activated[i]) {
      UnloadApp(contents, *records[i]);
    } else if (!LoadApp(contents, platform, *records[i])) {
      return;
    }
  }
}

void UnloadApp(host::Application& acad_app, const catalogue::AppConfig& record) {
  HostContents contents(acad_app);
  UnloadApp(contents, record);
}

void UnloadApp(HostContents& contents, const catalogue::AppConfig& record) {
  EachEntry(record, record.DvbUnLoad, EntryForm::File, [&](const std::string& path, auto&&) {
    UnloadDvbProject(contents, path);
    return true;
  });
  EachEntry(record, record.MenuLoad, EntryForm::File, [&](const std::string& path, auto&&) {
    UnloadMenuGroup(contents, path);
    return true;
  });
}

bool LoadApp(host::Application& acad_app, platform::Platform& platform,
             const catalogue::AppConfig& record) {
  HostContents contents(acad_app);
  return LoadApp(contents, platform, record);
}

bool LoadApp(HostContents& contents, platform::Platform& platform,
             const catalogue::AppConfig& record) {
  auto& acad_app = contents.acad_app();
  const bool registered =
      EachEntry(record, record.DLLRegister, EntryForm::File, [&](const std::string& path, auto&&) {
        if (RegisterComDll(platform, path)) return true;
        platform.MessageBox("Fehler bei Registrierung von " + path, "ZET_Loader");
        return false;
      });
  if (!registered) return false;
  const auto load_lisp = [&](const std::string& path, const std::string& symbol) {
    LoadLispFile(acad_app, path, symbol);
    return true;
  };
  EachEntry(record, record.LispLoad, EntryForm::FileAndSymbol, load_lisp);
  EachEntry(record, record.VlxLoad, EntryForm::FileAndSymbol, load_lisp);
  EachEntry(record, record.DvbLoad, EntryForm::File, [&](const std::string& path, auto&&) {
    LoadDvbProject(contents, path);
    return true;
  });
  EachEntry(record, record.MenuLoad, EntryForm::File, [&](const std::string& path, auto&&) {
    LoadMenuGroup(platform, contents, path);
    return true;
  });
  return true;
}

}  // namespace zet::loading
