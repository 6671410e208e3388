#include "loading/load_sequence.h"

#include <vector>

#include "dialog/f_main.h"
#include "host/host.h"
#include "loader/application.h"
#include "loading/host_operations.h"
#include "platform/platform.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::loading {
namespace {

// LISP and VLX entries may carry "|" and a symbol after the file name; other lists hold plain
// file names, "|" included.
enum class EntryForm { File, FileAndSymbol };

struct Entry {
  std::string path;    // AppDirName + "\" + file
  std::string symbol;  // FileAndSymbol only
};

// The entries of a list field in order, each joined to the application folder; LISP and VLX
// entries without a file name are skipped.
std::vector<Entry> ListEntries(const catalogue::AppConfig& record, const std::string& list,
                               EntryForm form) {
  std::vector<Entry> entries;
  for (auto& entry : SplitListField(list, form == EntryForm::FileAndSymbol)) {
    if (entry.file.empty()) continue;
    entries.push_back({record.AppDirName + "\\" + entry.file, std::move(entry.symbol)});
  }
  return entries;
}

loader::Application& Loader(dialog::F_Main& form) {
  if (!form.LoaderObject) throw Error("The dialog has no loader object.");
  return *form.LoaderObject;
}

// Taken afresh for every entry: the loader's host object is the one to act on.
host::Application& AcadApp(dialog::F_Main& form) {
  auto& loader = Loader(form);
  if (!loader.AcadApp) throw Error("The loader holds no host application.");
  return *loader.AcadApp;
}

catalogue::AppConfColl& Records(dialog::F_Main& form) {
  auto& loader = Loader(form);
  if (!loader.AppConfColl) throw Error("The loader holds no application records.");
  return *loader.AppConfColl;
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

void LoadApps(dialog::F_Main& form, host::Application& acad_app, const std::string& root) {
  form.FillProfileList(AcadApp(form), root);
  auto& activation_records = Records(form);
  const auto profile = acad_app.ActiveProfile();
  form.ReadActivation(activation_records, profile);

  auto& records = Records(form);
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto& record = *records[i];
    if (record.AutoLoad == "0") {
      UnloadAppDvb(form, record);
      UnloadAppMenus(form, record);
      continue;
    }
    // An application whose DLLs are not registered cannot work, and later ones may build on it.
    if (!RegisterAppDlls(form, record)) return;
    LoadAppLisp(form, record);
    LoadAppVlx(form, record);
    LoadAppDvb(form, record);
    LoadAppMenus(form, record);
  }
}

void UnloadAppDvb(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.DvbUnLoad, EntryForm::File)) {
    UnloadDvbProject(AcadApp(form), entry.path);
  }
}

void UnloadAppMenus(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.MenuLoad, EntryForm::File)) {
    UnloadMenuGroup(AcadApp(form), entry.path);
  }
}

bool RegisterAppDlls(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.DLLRegister, EntryForm::File)) {
    if (!RegisterComDll(form.Platform(), entry.path)) {
      form.Platform().MessageBox("Fehler bei Registrierung von " + entry.path, "ZET_Loader");
      return false;
    }
  }
  return true;
}

void LoadAppLisp(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.LispLoad, EntryForm::FileAndSymbol)) {
    LoadLispFile(AcadApp(form), entry.path, entry.symbol);
  }
}

void LoadAppVlx(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.VlxLoad, EntryForm::FileAndSymbol)) {
    LoadLispFile(AcadApp(form), entry.path, entry.symbol);
  }
}

void LoadAppDvb(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.DvbLoad, EntryForm::File)) {
    LoadDvbProject(AcadApp(form), entry.path);
  }
}

void LoadAppMenus(dialog::F_Main& form, catalogue::AppConfig& record) {
  for (const auto& entry : ListEntries(record, record.MenuLoad, EntryForm::File)) {
    LoadMenuGroup(form.Platform(), AcadApp(form), entry.path);
  }
}

}  // namespace zet::loading
