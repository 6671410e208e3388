#pragma once

// The loader's dialog: the window model with its controls and handlers. It presents the
// application records and their activation and turns a user's actions into activation changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/app_config.h"
#include "catalogue/start_up_facts.h"
#include "dialog/controls.h"

namespace zet::platform {
class Platform;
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

  // The window's load step: captions and status bar from the module facts, the "load at every
  // start" setting of the start-up's facts, the update profiles. Runs once, at the first call
  // (Prepare makes it); a failing load step is not repeated.
  void Load();

  // What the dialog presents and acts on: the records and their activation, kept by reference
  // until the dialog goes away, and the start-up's facts (the host's profiles, its version and
  // the installation root), kept as a copy.
  void Attach(catalogue::AppConfColl& records, catalogue::ActivationTable& activation,
              const catalogue::StartUpFacts& facts);
  // Attach, Load, then the set-up: the check-box list, the host's profiles, the activation of
  // the profile shown. No activation is stored while the set-up runs.
  void Prepare(catalogue::AppConfColl& records, catalogue::ActivationTable& activation,
               const catalogue::StartUpFacts& facts);

  // Controls. Reading them does no I/O.
  const Control& Window() const;
  const Control& Label3() const;
  ComboBox& COMB_AutoCADProfile();
  const ComboBox& COMB_AutoCADProfile() const;
  CheckBox& CHK_ReloadMenues_Auto();
  const CheckBox& CHK_ReloadMenues_Auto() const;
  const Control& FR_Applications() const;
  // Element 0 is the hidden template; elements 1.. are the application check boxes.
  CheckBox& CHK_AutoLoadVorlage(int index);
  const CheckBox& CHK_AutoLoadVorlage(int index) const;
  int CHK_AutoLoadVorlageCount() const;  // number of elements, template included
  const Control& FR_Update() const;
  ComboBox& COMB_UpdateProfile();
  const ComboBox& COMB_UpdateProfile() const;
  Button& CMD_Install();
  Button& CMD_SetToAllProfiles();
  Button& CMD_Exit();
  const StatusBar& StatusBar1() const;
  // Every control in creation order (window first), for views and reports.
  std::vector<const Control*> AllControls() const;
  // Called after any control changed (state, entries, geometry, visibility), with that control.
  void SetChangeListener(std::function<void(const Control&)> listener);

  // The steps of the set-up, on the attached records (also run again by the start-up).
  void BuildAppList();
  // Lists the host's profiles, selecting the last one that is the active one without regard to
  // letter case (which shows its activation).
  void FillProfileList(const std::vector<std::string>& profiles, const std::string& active);
  // Shows the stored activation of a profile in the boxes; an empty name means the profile
  // COMB_AutoCADProfile shows. Boxes stay as they are once the window has closed.
  void ReadActivation(const std::string& profile);
  // Stores the boxes' states as the choice for the profile shown (nothing once closed).
  void WriteActivation();

  // Shows the window modally through the view (without a view it closes at once).
  void Show();
  // Closes the window (CMD_Exit, a started update, the close box). Closing is final.
  void Close();
  bool IsClosed() const;

  // A user's actions. Each returns false and changes nothing when the control is unknown,
  // hidden or disabled, or the window has closed. A click on a check box toggles it as a
  // user's click does. The handlers' errors pass through: a view must catch them, so that an
  // error never ends the host.
  bool UserClick(std::string_view name, int index = -1);
  // Selects the first entry with this text; false when there is none.
  bool UserSelect(std::string_view combo_name, std::string_view text);
  // Selects the entry at a position, as a list that a person works reports its choice; false
  // when there is no such entry.
  bool UserChoose(std::string_view combo_name, int position);
  void UserCloseBox();

 private:
  struct Impl;
  platform::Platform& platform_;
  DialogView* view_;
  std::unique_ptr<Impl> impl_;
};

// CMD_SetToAllProfiles: adds the installation root to the folder list ("General\ACAD") of every
// profile of the host's release (from its version text) in the registry that has a non-empty
// one and lacks the root.
void SetLoaderInAllProfiles(platform::Platform& platform, const std::string& host_version,
                            const std::string& root);

}  // namespace zet::dialog
