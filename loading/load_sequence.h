#pragma once

// The load sequence and its per-kind steps (F_Main's loading operations).

#include <string>
#include <vector>

#include "catalogue/app_config.h"

namespace zet::host {
class Application;
}
namespace zet::dialog {
class F_Main;
}

namespace zet::loading {

// Brings the host into the state the activation asks for, record by record. Catches nothing.
void LoadApps(dialog::F_Main& form, host::Application& acad_app, const std::string& root);

void UnloadAppDvb(dialog::F_Main& form, catalogue::AppConfig& record);
void UnloadAppMenus(dialog::F_Main& form, catalogue::AppConfig& record);
bool RegisterAppDlls(dialog::F_Main& form, catalogue::AppConfig& record);
void LoadAppLisp(dialog::F_Main& form, catalogue::AppConfig& record);
void LoadAppVlx(dialog::F_Main& form, catalogue::AppConfig& record);
void LoadAppDvb(dialog::F_Main& form, catalogue::AppConfig& record);
void LoadAppMenus(dialog::F_Main& form, catalogue::AppConfig& record);

// One entry of a list field as the per-kind steps take it. In LISP and VLX lists the entry may
// carry "|" and a symbol after the file name: `file` is the text before the first "|" (empty for
// an entry that starts with "|", which the steps skip) and `symbol` the text up to the second
// one, both trimmed. In other lists `file` is the whole entry, "|" included.
struct ListEntry {
  std::string file;
  std::string symbol;
};
// The entries of a list field in order: split at ";", trimmed, empty ones left out.
std::vector<ListEntry> SplitListField(const std::string& list, bool with_symbols);

}  // namespace zet::loading
