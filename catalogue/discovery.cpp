#include "catalogue/discovery.h"

#include <algorithm>

#include "catalogue/app_config.h"
#include "dialog/f_main.h"
#include "loader/application.h"
#include "platform/platform.h"
#include "support/error.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::catalogue {

void FormInit(dialog::F_Main& form, host::Application& acad_app, const std::string& root) {
  form.InitRunning = true;
  if (form.LoaderObject == nullptr || !form.LoaderObject->AppConfColl) {
    throw Error("Object variable or With block variable not set");
  }
  AppConfColl& records = *form.LoaderObject->AppConfColl;

  for (const auto& folder : CandidateFolders(form.Platform(), root)) {
    if (auto record = ReadAppConfig(form.Platform(), folder)) records.push_back(std::move(record));
  }

  form.BuildAppList(records);
  form.FillProfileList(acad_app, root);
  form.ReadActivation(records, "");
  form.InitRunning = false;
}

std::vector<std::string> CandidateFolders(platform::Platform& platform, const std::string& root) {
  // The usual Windows file system lists by name without regard to case; sorting here gives
  // every platform that order, so the dialog and the load order are the same everywhere.
  // "*" lists every name, as "*.*" does on Windows, on every adapter alike.
  auto entries = platform.ListDirectory(root + "\\*");
  std::stable_sort(entries.begin(), entries.end(),
                   [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
                     const auto upper_a = UpperCase(a.name);
                     const auto upper_b = UpperCase(b.name);
                     return upper_a != upper_b ? upper_a < upper_b : a.name < b.name;
                   });

  std::vector<std::string> folders;
  for (const auto& entry : entries) {
    // A blank name is no folder a configuration can live in (Windows cannot even create one).
    if (entry.name == "." || entry.name == ".." || Trim(entry.name).empty()) continue;
    std::string path = root + "\\" + entry.name;
    if (FolderExists(platform, path)) folders.push_back(std::move(path));
  }
  return folders;
}

}  // namespace zet::catalogue
