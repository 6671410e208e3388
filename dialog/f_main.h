#pragma once

// The loader's dialog: the window model with its controls and handlers. The same object
// carries discovery (catalogue/discovery.h) and the load sequence (loading/load_apps.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/app_config.h"
#include "dialog/controls.h"

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}
namespace zet::loader {
class Application;
}

namespace zet::dialog {

class F_Main;

// Shows the model to a person (or to a script) and turns their actions into the user-event
// calls of F_Main below.
class DialogView {
 public:
  virtual ~DialogView() = default;
  // Twips between the window's client height and its outer height (title bar, borders).
  virtual std::int16_t FrameAllowance() = 0;
  // Shows the window modally; returns when it has closed.
  virtual void ShowModal(F_Main& form) = 0;
};

// Frame allowance used when no view is attached (tests, headless clients).
inline constexpr std::int16_t kHeadlessFrameAllowance = 405;

// Most offered applications the check-box list can hold in 16-bit twips.
inline constexpr int kMaxListedApplications = 108;

class F_Main {
 public:
  F_Main(platform::Platform& platform, DialogView* view = nullptr);
  ~F_Main();
  F_Main(const F_Main&) = delete;
  F_Main& operator=(const F_Main&) = delete;

  loader::Application* LoaderObject = nullptr;
  bool InitRunning = false;
  bool FormClosing = false;

  platform::Platform& Platform() { return platform_; }

  // Controls. The first access to any control runs the window's load step once.
  Control& Window();
  Control& Label3();
  ComboBox& COMB_AutoCADProfile();
  CheckBox& CHK_ReloadMenues_Auto();
  Control& FR_Applications();
  // Element 0 is the hidden template; elements 1.. are the application check boxes.
  CheckBox& CHK_AutoLoadVorlage(int index);
  int CHK_AutoLoadVorlageCount();  // number of elements, template included
  Control& FR_Update();
  ComboBox& COMB_UpdateProfile();
  Button& CMD_Install();
  Button& CMD_SetToAllProfiles();
  Button& CMD_Exit();
  StatusBar& StatusBar1();
  // Every control in creation order (window first), for views and reports.
  std::vector<Control*> AllControls();

  // Set-up and activation (used by discovery and the load sequence).
  void BuildAppList(catalogue::AppConfColl& records);
  void FillProfileList(host::Application& acad_app, const std::string& root);
  // An empty profile name means the profile COMB_AutoCADProfile shows.
  void ReadActivation(catalogue::AppConfColl& records, const std::string& profile);
  void WriteActivation(catalogue::AppConfColl& records);
  void SetLoaderInAllProfiles(host::Application& acad_app, const std::string& root);

  // Shows the window modally through the view (without a view it closes at once).
  void Show();
  // Closes the window (CMD_Exit, a started update, the close box): FormClosing becomes true.
  void Close();
  bool IsClosed() const { return FormClosing; }

  // A user's actions. Each returns false and changes nothing when the control is unknown,
  // hidden or disabled, or the window has closed. A click on a check box toggles it as a
  // user's click does. The handlers' errors pass through: a view must catch them, so that an
  // error never ends the host.
  bool UserClick(std::string_view name, int index = -1);
  // Selects the first entry with this text; false when there is none.
  bool UserSelect(std::string_view combo_name, std::string_view text);
  void UserCloseBox();

 private:
  struct Impl;
  platform::Platform& platform_;
  DialogView* view_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zet::dialog
