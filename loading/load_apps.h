#pragma once

// The load sequence and its per-kind steps (F_Main's loading operations).

#include <string>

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

}  // namespace zet::loading
