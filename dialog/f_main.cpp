#include "dialog/f_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "dialog/host_profiles.h"
#include "ports/platform.h"
#include "support/control_state.h"
#include "support/error.h"
#include "support/filesystem.h"
#include "support/registry.h"
#include "support/text.h"
#include "update/updater.h"

namespace zet::dialog {
namespace {

// The maker's web address shown in the update tool tips.
constexpr const char* kMakerWebAddress = "www.zet-loader.example";

constexpr const char* kWindowName = "F_Main";
constexpr const char* kArrayName = "CHK_AutoLoadVorlage";
using catalogue::kReloadKey;

constexpr int kDesignClientHeight = 4065;
constexpr int kListRowHeight = 300;
constexpr int kButtonOffsetInUpdateFrame = 130;

// Geometry is held in 16-bit twips; arithmetic that leaves that range fails as the toolkit's
// integer arithmetic does.
std::int16_t Twips(int value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    throw Error("Overflow");
  }
  return static_cast<std::int16_t>(value);
}

std::string TwoDigits(int number) {
  const auto text = std::to_string(number);
  return text.size() < 2 ? "0" + text : text;
}

// The stored state of CHK_ReloadMenues_Auto as a check-box state. The program stores only 0
// and 1; anything that is not a check-box state shows as unticked, which is also how the
// start-up reads it (only 1 means "load").
int CheckStateOf(const ControlValue& value) {
  const double number = std::floor(ControlValueNumber(value));
  if (number == kUnchecked || number == kChecked || number == kGrayed) {
    return static_cast<int>(number);
  }
  return kUnchecked;
}

constexpr const char* kMessageTitle = "ZET_Loader";
// The release key whose products hold the host's profiles. Tells the user and gives nullopt
// when there is none.
std::optional<std::string> ProfilesReleaseKey(platform::Platform& platform,
                                              const std::string& version) {
  const auto lookup = FindProfilesReleaseKey(platform, version);
  if (lookup.key) return lookup.key;
  std::string text = "Keine AutoCAD-Profile gefunden: ";
  for (std::size_t i = 0; i < lookup.tried.size(); ++i) {
    text += (i == 0 ? "" : " und ") + std::string("HKEY_CURRENT_USER\\") + lookup.tried[i];
  }
  text += lookup.tried.size() == 1 ? " fehlt" : " fehlen";
  platform.MessageBox(text, kMessageTitle);
  return std::nullopt;
}

void Place(Control& control, const char* name, const char* container, int left, int top, int width,
           int height, const char* caption = "") {
  control.name = name;
  control.container = container;
  control.left = Twips(left);
  control.top = Twips(top);
  control.width = Twips(width);
  control.height = Twips(height);
  control.caption = caption;
}

// Restores a flag when the scope ends, also when an error ends it.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = previous_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

// Saves what a user's action stored when its handler ends, by return or by exception. A save
// that fails is told once per dialog; the choices stay in force for this start-up, and every
// later action tries to save them again.
class UserActionSave {
 public:
  UserActionSave(platform::Platform& platform, bool& told) : platform_(platform), told_(told) {}
  ~UserActionSave() {
    std::string reason;
    if (SaveRegistry(platform_, reason) || told_) return;
    told_ = true;
    try {
      platform_.MessageBox("Die Auswahl konnte nicht gespeichert werden:\r\n" + reason,
                           "ZET_Loader");
    } catch (...) {
      // A handler's end must not throw.
    }
  }
  UserActionSave(const UserActionSave&) = delete;
  UserActionSave& operator=(const UserActionSave&) = delete;

 private:
  platform::Platform& platform_;
  bool& told_;
};

}  // namespace

struct F_Main::Impl {
  Control window{ControlKind::Window};
  Control label3{ControlKind::Label};
  ComboBox profile_list;
  CheckBox reload_auto;
  Control applications_frame{ControlKind::Frame};
  std::vector<std::unique_ptr<CheckBox>> app_boxes;  // element 0 is the template
  Control update_frame{ControlKind::Frame};
  ComboBox update_profiles;
  Button install;
  Button set_to_all_profiles;
  Button exit;
  StatusBar status_bar;

  std::int16_t frame_allowance = kHeadlessFrameAllowance;
  bool loaded = false;
  bool closed = false;
  // True while the set-up runs: boxes ticked by it are not the user's choice.
  bool presenting = false;
  // True while the load step mirrors the stored CHK_ReloadMenues_Auto into its box.
  bool restoring_reload_state = false;
  // True while ReadActivation sets the application boxes from the activation.
  bool filling_boxes = false;
  // The user has been told that a choice could not be saved (once per dialog).
  bool told_unsaved = false;

  catalogue::AppConfColl* records = nullptr;
  catalogue::ActivationTable* activation = nullptr;
  catalogue::StartUpFacts facts;

  std::function<void()> on_app_box_click;
  std::function<void(const Control&)> listener;

  void Attached() const {
    if (records == nullptr || activation == nullptr) {
      throw Error("Object variable or With block variable not set");
    }
  }

  CheckBox& CreateAppBox(int index) {
    if (index < static_cast<int>(app_boxes.size())) throw Error("Object already loaded");
    if (index > static_cast<int>(app_boxes.size())) {
      throw Error("Control array element '" + std::to_string(index) + "' doesn't exist");
    }
    // A new element takes the template's properties; its state starts unticked.
    app_boxes.push_back(app_boxes.front()->NewElement(index));
    return *app_boxes.back();
  }

  // In creation order: the designed controls, then the elements made at run time.
  std::vector<Control*> All() const {
    auto& self = const_cast<Impl&>(*this);
    std::vector<Control*> controls = {&self.window,
                                      &self.label3,
                                      &self.profile_list,
                                      &self.reload_auto,
                                      &self.applications_frame,
                                      app_boxes.front().get(),
                                      &self.update_frame,
                                      &self.update_profiles,
                                      &self.install,
                                      &self.set_to_all_profiles,
                                      &self.exit,
                                      &self.status_bar};
    for (std::size_t i = 1; i < app_boxes.size(); ++i) controls.push_back(app_boxes[i].get());
    return controls;
  }

  Control* Find(std::string_view name, int index) const {
    for (Control* control : All()) {
      if (control->name == name && control->index == index) return control;
    }
    return nullptr;
  }

  void Changed(const Control& control) const {
    if (listener) listener(control);
  }

  // A user's choice of a list's entry by its position.
  bool Choose(std::string_view combo_name, int position) {
    auto* list = dynamic_cast<ComboBox*>(Find(combo_name, -1));
    if (list == nullptr || !list->visible || !list->enabled || closed) return false;
    if (position < 0 || position >= list->ListCount()) return false;
    list->SetListIndex(position);
    return true;
  }
};

F_Main::F_Main(platform::Platform& platform, DialogView* view)
    : platform_(platform), view_(view), impl_(std::make_unique<Impl>()) {
  auto& impl = *impl_;
  if (view_ != nullptr) impl.frame_allowance = view_->FrameAllowance();

  // The window's height is its outer height; the client area is 8910 by 4065 as designed.
  Place(impl.window, kWindowName, "", 0, 0, 8910, kDesignClientHeight + impl.frame_allowance);
  impl.window.visible = false;  // until shown
  Place(impl.label3, "Label3", kWindowName, 30, 120, 1215, 285, "AutoCAD-Profil:");
  Place(impl.profile_list, "COMB_AutoCADProfile", kWindowName, 1260, 60, 4665, 315);
  Place(impl.reload_auto, kReloadKey, kWindowName, 6450, 30, 2445, 375,
        "Applikationen automatisch bei Zeichnung oeffnen laden");
  impl.reload_auto.tool_tip =
      "wenn aktiviert, dann wird bei jedem Programmstart/Zeichnung oeffnen/neu ueberprueft, ob "
      "Applikationen und Menues geladen sind.";
  impl.reload_auto.visible = false;
  Place(impl.applications_frame, "FR_Applications", kWindowName, 30, 420, 8865, 3045,
        "Aktivierung von Applikationen");

  auto template_box = std::make_unique<CheckBox>();
  Place(*template_box, kArrayName, "FR_Applications", 60, 240, 8745, 255, "AutoLoadVorlage");
  template_box->index = 0;
  template_box->visible = false;
  impl.app_boxes.push_back(std::move(template_box));

  Place(impl.update_frame, "FR_Update", kWindowName, 30, 3350, 4515, 465);
  Place(impl.update_profiles, "COMB_UpdateProfile", "FR_Update", 30, 120, 3495, 315);
  impl.update_profiles.tool_tip =
      std::string("Name des Profils fuer Update ueber Internet (") + kMakerWebAddress + ")";
  Place(impl.install, "CMD_Install", "FR_Update", 3510, 130, 945, 285, "Update");
  impl.install.tool_tip = std::string("Sucht ueber Internetverbindung (") + kMakerWebAddress +
                          ") nach Updates und installiert diese bei Bedarf";
  Place(impl.set_to_all_profiles, "CMD_SetToAllProfiles", kWindowName, 4590, 3480, 3195, 315,
        "Aktiviertung von ZETLoader in allen Profilen");
  Place(impl.exit, "CMD_Exit", kWindowName, 7830, 3480, 1065, 315, "Exit");
  Place(impl.status_bar, "StatusBar1", kWindowName, 0, kDesignClientHeight - 255, 8910, 255);

  // Every change of a control reaches the view's listener.
  for (Control* control : impl.All()) {
    control->on_change = [this](const Control& changed) { impl_->Changed(changed); };
  }

  // Handlers. They catch nothing: errors reach whoever raised the event.
  impl.reload_auto.on_click = [this] {
    if (impl_->restoring_reload_state) return;
    SaveControlState(platform_, kReloadKey, static_cast<std::int16_t>(impl_->reload_auto.Value()));
  };
  impl.on_app_box_click = [this] {
    // Boxes ticked by the set-up or filled from the store are not the user's choice.
    if (impl_->presenting || impl_->filling_boxes) return;
    WriteActivation();
  };
  impl.app_boxes.front()->on_click = impl.on_app_box_click;
  impl.profile_list.on_click = [this] { ReadActivation(""); };
  impl.set_to_all_profiles.on_click = [this] {
    impl_->Attached();
    SetLoaderInAllProfiles(platform_, impl_->facts.host_version, impl_->facts.root);
  };
  impl.install.on_click = [this] {
    if (update::StartUpdate(platform_, impl_->update_profiles.Text())) Close();
  };
  impl.exit.on_click = [this] { Close(); };
}

F_Main::~F_Main() = default;

void F_Main::Load() {
  auto& impl = *impl_;
  if (impl.loaded) return;
  impl.loaded = true;

  const auto module = platform_.Module();
  impl.window.caption = module.product_name;
  impl.status_bar.panels[0] = module.file_name + " (" + TwoDigits(module.major) + "." +
                              TwoDigits(module.minor) + "." + TwoDigits(module.revision) + ")";
  impl.status_bar.panels[2] = module.legal_notice;
  impl.window.NotifyChanged();
  impl.status_bar.NotifyChanged();
  {
    // Mirrors the stored setting; showing it is not a change to store.
    FlagScope restoring(impl.restoring_reload_state);
    impl.reload_auto.SetValue(CheckStateOf(impl.facts.reload_stored.value_or("1")));
  }
  impl.update_profiles.Clear();
  const auto profiles = update::UpdateProfileNames(platform_);
  for (const auto& profile : profiles) impl.update_profiles.AddItem(profile);
  if (profiles.empty()) {
    impl.update_profiles.enabled = false;
    impl.install.enabled = false;
    impl.update_profiles.NotifyChanged();
    impl.install.NotifyChanged();
  } else {
    impl.update_profiles.SetListIndex(0);
  }
}

void F_Main::Attach(catalogue::AppConfColl& records, catalogue::ActivationTable& activation,
                    const catalogue::StartUpFacts& facts) {
  impl_->records = &records;
  impl_->activation = &activation;
  impl_->facts = facts;
}

void F_Main::Prepare(catalogue::AppConfColl& records, catalogue::ActivationTable& activation,
                     const catalogue::StartUpFacts& facts) {
  Attach(records, activation, facts);
  FlagScope presenting(impl_->presenting);
  Load();
  BuildAppList();
  FillProfileList(impl_->facts.profiles, impl_->facts.active_profile);
  // Selecting the active profile has shown its activation already (the list's click); only a
  // host whose active profile is not in the list leaves that to be done here. Reading the same
  // profile twice would find the same values.
  if (impl_->profile_list.ListIndex() < 0) ReadActivation("");
}

const Control& F_Main::Window() const { return impl_->window; }
const Control& F_Main::Label3() const { return impl_->label3; }
ComboBox& F_Main::COMB_AutoCADProfile() { return impl_->profile_list; }
const ComboBox& F_Main::COMB_AutoCADProfile() const { return impl_->profile_list; }
CheckBox& F_Main::CHK_ReloadMenues_Auto() { return impl_->reload_auto; }
const CheckBox& F_Main::CHK_ReloadMenues_Auto() const { return impl_->reload_auto; }
const Control& F_Main::FR_Applications() const { return impl_->applications_frame; }

const CheckBox& F_Main::CHK_AutoLoadVorlage(int index) const {
  const auto& boxes = impl_->app_boxes;
  if (index < 0 || index >= static_cast<int>(boxes.size())) {
    throw Error("Control array element '" + std::to_string(index) + "' doesn't exist");
  }
  return *boxes[static_cast<std::size_t>(index)];
}

CheckBox& F_Main::CHK_AutoLoadVorlage(int index) {
  return const_cast<CheckBox&>(static_cast<const F_Main&>(*this).CHK_AutoLoadVorlage(index));
}

int F_Main::CHK_AutoLoadVorlageCount() const { return static_cast<int>(impl_->app_boxes.size()); }

const Control& F_Main::FR_Update() const { return impl_->update_frame; }
ComboBox& F_Main::COMB_UpdateProfile() { return impl_->update_profiles; }
const ComboBox& F_Main::COMB_UpdateProfile() const { return impl_->update_profiles; }
Button& F_Main::CMD_Install() { return impl_->install; }
Button& F_Main::CMD_SetToAllProfiles() { return impl_->set_to_all_profiles; }
Button& F_Main::CMD_Exit() { return impl_->exit; }
const StatusBar& F_Main::StatusBar1() const { return impl_->status_bar; }

std::vector<const Control*> F_Main::AllControls() const {
  const auto all = impl_->All();
  return {all.begin(), all.end()};
}

void F_Main::SetChangeListener(std::function<void(const Control&)> listener) {
  impl_->listener = std::move(listener);
}

void F_Main::BuildAppList() {
  auto& impl = *impl_;
  impl.Attached();
  // The loader's own box is ticked here; that is never the user's choice.
  FlagScope presenting(impl.presenting);
  const auto own_file_name = platform_.Module().file_name;

  int n = 0;
  for (const auto& record : *impl.records) {
    if (!catalogue::IsOffered(*record)) continue;
    n = Twips(n + 1);
    CheckBox& box = impl.CreateAppBox(n);
    box.visible = true;
    box.top = Twips(n * kListRowHeight);
    box.caption = record->AppName;
    box.tool_tip = record->AppDescription;
    const auto folder_name = GetField(record->AppDirName, -1, "\\");
    if (catalogue::IsLoaderFolder(record->AppDirName, own_file_name)) {
      // The loader itself is always loaded; the user cannot switch it off.
      box.SetValue(kChecked);
      box.enabled = false;
    }
    record->FormIndex = static_cast<std::int16_t>(n);
    if (!EqualsIgnoringCase(folder_name, "ZETLOADER")) box.text_color = kColorHighlight;
    box.NotifyChanged();
  }

  // Fit the window to the list, keeping the distances of the controls below the list. With the
  // longest list the window and its bottom row lie beyond 16-bit twips; the view fits such a
  // window to the screen and scrolls the list.
  const int m = Twips(n + 1);
  const int above_list = impl.window.height - impl.applications_frame.height;
  const int below_update_top = impl.window.height - impl.update_frame.top;
  impl.applications_frame.height = Twips(m * kListRowHeight);
  impl.window.height = impl.applications_frame.height + above_list;
  impl.update_frame.top = impl.window.height - below_update_top;
  impl.set_to_all_profiles.top = impl.update_frame.top + kButtonOffsetInUpdateFrame;
  impl.exit.top = impl.set_to_all_profiles.top;
  // The status bar stays on the bottom edge of the client area.
  impl.status_bar.top = impl.window.height - impl.frame_allowance - impl.status_bar.height;
  const Control* moved[] = {&impl.applications_frame,  &impl.window, &impl.update_frame,
                            &impl.set_to_all_profiles, &impl.exit,   &impl.status_bar};
  for (const Control* control : moved) control->NotifyChanged();
}

void F_Main::FillProfileList(const std::vector<std::string>& profiles, const std::string& active) {
  auto& impl = *impl_;
  impl.Attached();
  ComboBox& list = impl.profile_list;
  list.Clear();
  for (const auto& name : profiles) {
    list.AddItem(name);
    // Selecting raises the list's click, which shows that profile's activation.
    if (EqualsIgnoringCase(active, name)) list.SetListIndex(list.ListCount() - 1);
  }
}

void F_Main::ReadActivation(const std::string& profile) {
  auto& impl = *impl_;
  impl.Attached();
  const std::string shown = profile.empty() ? impl.profile_list.Text() : profile;
  FlagScope filling(impl.filling_boxes);
  for (const auto& record : *impl.records) {
    if (record->FormIndex <= 0) continue;
    const bool activated = impl.activation->IsActivated(shown, *record);
    record->activation_shown = activated ? "1" : "0";
    if (!impl.closed)
      CHK_AutoLoadVorlage(record->FormIndex).SetValue(activated ? kChecked : kUnchecked);
  }
}

void F_Main::WriteActivation() {
  auto& impl = *impl_;
  if (impl.closed) return;
  impl.Attached();
  const std::string shown = impl.profile_list.Text();
  for (const auto& record : *impl.records) {
    if (record->FormIndex <= 0) continue;
    const bool activated = CHK_AutoLoadVorlage(record->FormIndex).Value() == kChecked;
    impl.activation->Choose(shown, *record, activated);
    record->activation_shown = activated ? "1" : "0";
  }
}

void SetLoaderInAllProfiles(platform::Platform& platform, const std::string& host_version,
                            const std::string& root) {
  // An empty root would be "found" nowhere and appended as an empty entry everywhere.
  if (Trim(root).empty()) return;
  const auto release_key = ProfilesReleaseKey(platform, host_version);
  if (!release_key) return;
  for (const auto& profiles_key : ProductProfilesKeys(platform, *release_key)) {
    for (const auto& profile : RegEnumSubKeys(platform, profiles_key)) {
      const std::string value_path = profiles_key + "\\" + profile + "\\General\\ACAD";
      const std::string folders = RegReadString(platform, value_path, "");
      if (folders.empty() || FolderListHolds(folders, root)) continue;
      RegWriteString(platform, value_path, ReplaceAll(folders + ";" + root + ";", ";;", ";"));
    }
  }
}

void F_Main::Show() {
  Load();
  if (view_ == nullptr) {
    Close();
    return;
  }
  impl_->window.visible = true;
  impl_->window.NotifyChanged();
  view_->ShowModal(*this);
  // However the view ended, the window has closed now.
  if (!impl_->closed) Close();
}

void F_Main::Close() {
  // The closing is never refused.
  impl_->closed = true;
  impl_->window.visible = false;
  impl_->window.NotifyChanged();
}

bool F_Main::IsClosed() const { return impl_->closed; }

// The handlers catch nothing, so their errors leave through here. A view that calls these
// must catch and show them: an error must never end the host.
bool F_Main::UserClick(std::string_view name, int index) {
  const UserActionSave save(platform_, impl_->told_unsaved);  // never left unsaved
  Control* control = impl_->Find(name, index);
  if (control == nullptr || !control->visible || !control->enabled || impl_->closed) return false;
  control->Click();
  return true;
}

void F_Main::UserCloseBox() {
  const UserActionSave save(platform_, impl_->told_unsaved);
  Close();
}

bool F_Main::UserSelect(std::string_view combo_name, std::string_view text) {
  const UserActionSave save(platform_, impl_->told_unsaved);
  auto* list = dynamic_cast<const ComboBox*>(impl_->Find(combo_name, -1));
  if (list == nullptr) return false;
  const auto& entries = list->Entries();
  const auto at = std::find(entries.begin(), entries.end(), text);
  return at != entries.end() && impl_->Choose(combo_name, static_cast<int>(at - entries.begin()));
}

bool F_Main::UserChoose(std::string_view combo_name, int position) {
  const UserActionSave save(platform_, impl_->told_unsaved);
  return impl_->Choose(combo_name, position);
}

}  // namespace zet::dialog
