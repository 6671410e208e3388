#include "loading/load_sequence.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "loading/host_contents.h"
#include "loading/host_operations.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/questions_ahead.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::loading {
namespace {

// A list field's entries, split at ";" and trimmed, empty ones left out, handed in order to
// `each(file, symbol)` as views of the list (file and symbol as ListEntry tells). `each` returns
// false to stop the walk, which then returns false.
template <typename Each>
bool EachListEntry(std::string_view list, bool with_symbols, Each&& each) {
  for (std::size_t start = 0; start <= list.size();) {
    auto end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const auto piece = TrimmedView(list.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    if (!with_symbols) {
      if (!each(piece, std::string_view())) return false;
      continue;
    }
    // The file is the text before the first "|", the symbol the text up to the second one.
    const auto bar = piece.find('|');
    std::string_view symbol;
    if (bar != std::string_view::npos) {
      const auto rest = piece.substr(bar + 1);
      symbol = TrimmedView(rest.substr(0, rest.find('|')));
    }
    if (!each(TrimmedView(piece.substr(0, bar)), symbol)) return false;
  }
  return true;
}

// Walks the entries of one of the record's entry lists, each joined to the application folder,
// in order; entries without a file name (a LISP or VLX entry that starts with "|") are skipped.
// `act(path, symbol)` returns false to stop the walk, and the walk then returns false.
template <typename Act>
bool EachEntry(const catalogue::AppConfig& record, const catalogue::AppConfigField& field,
               Act&& act) {
  const auto& list = record.*field.text;
  if (list.empty()) return true;
  std::string path;
  std::string symbol;
  return EachListEntry(list, field.form == catalogue::FieldForm::EntryListWithSymbols,
                       [&](std::string_view file, std::string_view symbol_text) {
                         if (file.empty()) return true;
                         path.assign(record.AppDirName).append("\\").append(file);
                         symbol.assign(symbol_text);
                         return act(path, symbol);
                       });
}

}  // namespace

std::vector<ListEntry> SplitListField(const std::string& list, bool with_symbols) {
  std::vector<ListEntry> entries;
  entries.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ';')) + 1);
  EachListEntry(list, with_symbols, [&entries](std::string_view file, std::string_view symbol) {
    entries.push_back({std::string(file), std::string(symbol)});
    return true;
  });
  return entries;
}

namespace {

// The start-up's steps: the host operations, each guarded as its rules say.
class HostSteps : public LoadSteps {
 public:
  // `grounds`: why each record is activated or not, for the trace (empty when it is off).
  HostSteps(HostContents& contents, platform::Platform& platform,
            std::vector<std::string> grounds = {})
      : contents_(contents), platform_(platform), grounds_(std::move(grounds)) {}

  void BeginApp(const catalogue::AppConfig& record, bool activated) override {
    const auto at = next_app_++;
    Traced([&] {
      return record.AppName + ": " + (activated ? "activated" : "not activated") +
             (at < grounds_.size() ? " (" + grounds_[at] + ")" : std::string());
    });
    menu_files_.clear();
    if (activated) DecideMenuFiles(record);
  }

  void UnloadProject(const std::string& path) override { UnloadDvbProject(contents_, path); }
  void UnloadMenu(const std::string& path) override { UnloadMenuGroup(contents_, path); }
  bool RegisterDll(const std::string& path) override {
    const auto registration = RegisterComDll(platform_, path);
    if (registration) return true;
    Traced([&] { return "the load sequence ends: " + path + " could not be registered"; });
    platform_.MessageBox(RegistrationFailureText(path, registration), "ZET_Loader");
    return false;
  }
  void LoadLisp(const std::string& path, const std::string& symbol) override {
    LoadLispFile(contents_.acad_app(), path, symbol);
  }
  void LoadProject(const std::string& path) override { LoadDvbProject(contents_, path); }
  void LoadMenu(const std::string& path) override {
    for (const auto& [menu, file_to_load] : menu_files_) {
      if (menu == path) {
        LoadMenuGroupFrom(contents_, path, file_to_load);
        return;
      }
    }
    LoadMenuGroup(platform_, contents_, path);
  }

 private:
  // The files that the application's menus not loaded yet hand to the host, decided before any
  // of its entries is loaded: a platform that lists a folder to find a name in another
  // spelling (the customisation file's) then answers the application's later questions of
  // that folder, the host's own included, from the listing.
  void DecideMenuFiles(const catalogue::AppConfig& record) {
    EachEntry(record, catalogue::kMenuLoadField, [&](const std::string& path, auto&&) {
      const bool decided = std::any_of(menu_files_.begin(), menu_files_.end(),
                                       [&](const auto& menu) { return menu.first == path; });
      if (!decided && !contents_.HasMenuGroup(FileKey(path))) {
        menu_files_.emplace_back(path, MenuFileToLoad(platform_, contents_.Version(), path));
      }
      return true;
    });
  }

  HostContents& contents_;
  platform::Platform& platform_;
  std::vector<std::string> grounds_;
  std::size_t next_app_ = 0;
  std::vector<std::pair<std::string, std::string>> menu_files_;  // menu entry -> file to load
};

void UnloadWith(LoadSteps& steps, const catalogue::AppConfig& record) {
  EachEntry(record, catalogue::kDvbUnLoadField, [&](const std::string& path, auto&&) {
    steps.UnloadProject(path);
    return true;
  });
  EachEntry(record, catalogue::kMenuLoadField, [&](const std::string& path, auto&&) {
    steps.UnloadMenu(path);
    return true;
  });
}

bool LoadWith(LoadSteps& steps, const catalogue::AppConfig& record) {
  const bool registered =
      EachEntry(record, catalogue::kDllRegisterField,
                [&](const std::string& path, auto&&) { return steps.RegisterDll(path); });
  if (!registered) return false;
  const auto load_lisp = [&](const std::string& path, const std::string& symbol) {
    steps.LoadLisp(path, symbol);
    return true;
  };
  EachEntry(record, catalogue::kLispLoadField, load_lisp);
  EachEntry(record, catalogue::kVlxLoadField, load_lisp);
  EachEntry(record, catalogue::kDvbLoadField, [&](const std::string& path, auto&&) {
    steps.LoadProject(path);
    return true;
  });
  EachEntry(record, catalogue::kMenuLoadField, [&](const std::string& path, auto&&) {
    steps.LoadMenu(path);
    return true;
  });
  return true;
}

}  // namespace

void WalkLoadSequence(const catalogue::AppConfColl& records, const std::vector<bool>& activated,
                      LoadSteps& steps) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    steps.BeginApp(*records[i], activated[i]);
    if (!activated[i]) {
      UnloadWith(steps, *records[i]);
    } else if (!LoadWith(steps, *records[i])) {
      return;
    }
  }
}

namespace {

// The file-system questions the walk asks of the activated applications, in its order: at each
// application's turn the customisation files of its menus that the host has not loaded (on
// 16.2), then each DLL's look-up and registration record.
void AskLoadQuestionsAhead(QuestionsAhead& ahead, const catalogue::AppConfColl& records,
                           const std::vector<bool>& activated, HostContents& contents) {
  const bool customisations = StartsWith(contents.Version(), "16.2");
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!activated[i]) continue;
    if (customisations) {
      EachEntry(*records[i], catalogue::kMenuLoadField, [&](const std::string& path, auto&&) {
        if (!contents.HasMenuGroup(FileKey(path))) {
          ahead.AskPathKind(CustomisationFileAsWritten(path));
        }
        return true;
      });
    }
    EachEntry(*records[i], catalogue::kDllRegisterField, [&](const std::string& path, auto&&) {
      AskDllRegistrationAhead(ahead, path);
      return true;
    });
  }
}

}  // namespace

void LoadApps(host::Application& acad_app, platform::Platform& platform,
              const catalogue::AppConfColl& records, catalogue::ActivationTable& activation,
              const std::string& profile, const std::string& host_version, QuestionsAhead* ahead) {
  // All choices are read before the host is touched: a store that fails leaves the host as it was.
  std::vector<bool> activated;
  activated.reserve(records.size());
  std::vector<std::string> grounds;  // for the trace, when it is on
  const bool traced = CurrentTrace() != nullptr;
  activation.ReadChoices(profile, records);
  for (const auto& record : records) {
    const auto reading = activation.Read(profile, *record);
    activated.push_back(reading.activated);
    if (traced) grounds.push_back(catalogue::ActivationGrounds(reading, *record, profile));
  }

  // The host's menus and projects are read once; every entry then costs one look-up.
  HostContents contents(acad_app, host_version);
  if (ahead != nullptr && ahead->Lookahead() > 0) {
    AskLoadQuestionsAhead(*ahead, records, activated, contents);
  }
  HostSteps steps(contents, platform, std::move(grounds));
  WalkLoadSequence(records, activated, steps);
}

void UnloadApp(HostContents& contents, platform::Platform& platform,
               const catalogue::AppConfig& record) {
  HostSteps steps(contents, platform);
  UnloadWith(steps, record);
}

bool LoadApp(HostContents& contents, platform::Platform& platform,
             const catalogue::AppConfig& record) {
  HostSteps steps(contents, platform);
  return LoadWith(steps, record);
}

}  // namespace zet::loading
