#include "dialog/f_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "host/host.h"
#include "loader/application.h"
#include "platform/platform.h"
#include "support/error.h"
#include "support/control_state.h"
#include "support/registry.h"
#include "support/text.h"
#include "update/updater.h"

namespace zet::dialog {
namespace {

// The maker's web address shown in the update tool tips.
constexpr const char* kMakerWebAddress = "www.zet-loader.example";

constexpr const char* kWindowName = "F_Main";
constexpr const char* kArrayName = "CHK_AutoLoadVorlage";
constexpr const char* kReloadKey = "CHK_ReloadMenues_Auto";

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

std::string ActivationKey(const std::string& profile, const std::string& app_name) {
  return "Profile(" + profile + ")_App(" + UpperCase(app_name) + ")";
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

catalogue::AppConfColl& RecordsOf(loader::Application* loader) {
  if (loader == nullptr || !loader->AppConfColl) {
    throw Error("Object variable or With block variable not set");
  }
  return *loader->AppConfColl;
}

// Comparison form of a folder path: one trailing backslash, upper case.
std::string FolderComparisonForm(const std::string& folder) {
  return UpperCase(EndsWith(folder, "\\") ? folder : folder + "\\");
}

bool FolderListHolds(const std::string& folder_list, const std::string& folder) {
  const auto wanted = FolderComparisonForm(folder);
  for (const auto& entry : Split(folder_list, ";")) {
    if (!entry.empty() && FolderComparisonForm(entry) == wanted) return true;
  }
  return false;
}

// The host release as the registry names it: the version's number rounded to a whole number,
// at least two digits ("16.2s" -> "16").
std::string ReleaseNumber(const std::string& version) {
  const double number = std::round(NumericReading(version));
  char digits[64];
  std::snprintf(digits, sizeof digits, "%02.0f", std::fabs(number));
  return (number < 0 ? "-" : "") + std::string(digits);
}

void Place(Control& control, const char* name, ControlKind kind, const char* container, int left,
           int top, int width, int height, const char* caption = "") {
  control.name = name;
  control.kind = kind;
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

}  // namespace

struct F_Main::Impl {
  Control window;
  Control label3;
  ComboBox profile_list;
  CheckBox reload_auto;
  Control applications_frame;
  std::vector<std::unique_ptr<CheckBox>> app_boxes;  // element 0 is the template
  Control update_frame;
  ComboBox update_profiles;
  Button install;
  Button set_to_all_profiles;
  Button exit;
  StatusBar status_bar;

  std::int16_t frame_allowance = kHeadlessFrameAllowance;
  bool loaded = false;
  // True while the load step mirrors the stored CHK_ReloadMenues_Auto into its box.
  bool restoring_reload_state = false;
  // True while ReadActivation sets the application boxes from the store.
  bool filling_boxes = false;

  std::function<void()> on_app_box_click;

  // The window's load step runs once, at the first use of a control. A failing load step is
  // not repeated: its error has reached the caller already.
  Impl& Loaded(platform::Platform& platform) {
    if (!loaded) {
      loaded = true;
      RunLoadStep(platform);
    }
    return *this;
  }

  void RunLoadStep(platform::Platform& platform) {
    const auto module = platform.Module();
    window.caption = module.product_name;
    status_bar.panels[0] = module.file_name + " (" + TwoDigits(module.major) + "." +
                           TwoDigits(module.minor) + "." + TwoDigits(module.revision) + ")";
    status_bar.panels[2] = module.legal_notice;
    {
      // Mirrors the stored setting; showing it is not a change to store.
      FlagScope restoring(restoring_reload_state);
      reload_auto.SetValue(
          CheckStateOf(RestoreControlState(platform, kReloadKey, std::int16_t{1})));
    }
    if (!update::FillUpdateProfileList(platform, update_profiles)) {
      update_profiles.enabled = false;
      install.enabled = false;
    }
  }

  CheckBox& CreateAppBox(int index) {
    if (index < static_cast<int>(app_boxes.size())) throw Error("Object already loaded");
    if (index > static_cast<int>(app_boxes.size())) {
      throw Error("Control array element '" + std::to_string(index) + "' doesn't exist");
    }
    // A new element takes the template's properties; its state starts unticked.
    auto box = std::make_unique<CheckBox>();
    static_cast<Control&>(*box) = static_cast<const Control&>(*app_boxes.front());
    box->index = index;
    box->on_click = on_app_box_click;
    app_boxes.push_back(std::move(box));
    return *app_boxes.back();
  }

  // In creation order: the designed controls, then the elements made at run time.
  std::vector<Control*> All() {
    std::vector<Control*> controls = {&window,
                                      &label3,
                                      &profile_list,
                                      &reload_auto,
                                      &applications_frame,
                                      app_boxes.front().get(),
                                      &update_frame,
                                      &update_profiles,
                                      &install,
                                      &set_to_all_profiles,
                                      &exit,
                                      &status_bar};
    for (std::size_t i = 1; i < app_boxes.size(); ++i) controls.push_back(app_boxes[i].get());
    return controls;
  }

  Control* Find(std::string_view name, int index) {
    for (Control* control : All()) {
      if (control->name == name && control->index == index) return control;
    }
    return nullptr;
  }
};

F_Main::F_Main(platform::Platform& platform, DialogView* view)
    : platform_(platform), view_(view), impl_(std::make_unique<Impl>()) {
  auto& impl = *impl_;
  if (view_ != nullptr) impl.frame_allowance = view_->FrameAllowance();

  // The window's height is its outer height; the client area is 8910 by 4065 as designed.
  Place(impl.window, kWindowName, ControlKind::Window, "", 0, 0, 8910,
        kDesignClientHeight + impl.frame_allowance);
  impl.window.visible = false;  // until shown
  Place(impl.label3, "Label3", ControlKind::Label, kWindowName, 30, 120, 1215, 285,
        "AutoCAD-Profil:");
  Place(impl.profile_list, "COMB_AutoCADProfile", ControlKind::ComboBox, kWindowName, 1260, 60,
        4665, 315);
  Place(impl.reload_auto, kReloadKey, ControlKind::CheckBox, kWindowName, 6450, 30, 2445, 375,
        "Applikationen automatisch bei Zeichnung oeffnen laden");
  impl.reload_auto.tool_tip =
      "wenn aktiviert, dann wird bei jedem Programmstart/Zeichnung oeffnen/neu ueberprueft, ob "
      "Applikationen und Menues geladen sind.";
  impl.reload_auto.visible = false;
  Place(impl.applications_frame, "FR_Applications", ControlKind::Frame, kWindowName, 30, 420, 8865,
        3045, "Aktivierung von Applikationen");

  auto template_box = std::make_unique<CheckBox>();
  Place(*template_box, kArrayName, ControlKind::CheckBox, "FR_Applications", 60, 240, 8745, 255,
        "AutoLoadVorlage");
  template_box->index = 0;
  template_box->visible = false;
  impl.app_boxes.push_back(std::move(template_box));

  Place(impl.update_frame, "FR_Update", ControlKind::Frame, kWindowName, 30, 3350, 4515, 465);
  Place(impl.update_profiles, "COMB_UpdateProfile", ControlKind::ComboBox, "FR_Update", 30, 120,
        3495, 315);
  impl.update_profiles.tool_tip =
      std::string("Name des Profils fuer Update ueber Internet (") + kMakerWebAddress + ")";
  Place(impl.install, "CMD_Install", ControlKind::Button, "FR_Update", 3510, 130, 945, 285,
        "Update");
  impl.install.tool_tip = std::string("Sucht ueber Internetverbindung (") + kMakerWebAddress +
                          ") nach Updates und installiert diese bei Bedarf";
  Place(impl.set_to_all_profiles, "CMD_SetToAllProfiles", ControlKind::Button, kWindowName, 4590,
        3480, 3195, 315, "Aktiviertung von ZETLoader in allen Profilen");
  Place(impl.exit, "CMD_Exit", ControlKind::Button, kWindowName, 7830, 3480, 1065, 315, "Exit");
  Place(impl.status_bar, "StatusBar1", ControlKind::StatusBar, kWindowName, 0,
        kDesignClientHeight - 255, 8910, 255);

  // Handlers. They catch nothing: errors reach whoever raised the event.
  impl.reload_auto.on_click = [this] {
    if (impl_->restoring_reload_state) return;
    SaveControlState(platform_, kReloadKey, static_cast<std::int16_t>(impl_->reload_auto.Value()));
  };
  impl.on_app_box_click = [this] {
    // Boxes ticked by the set-up or filled from the store are not the user's choice.
    if (InitRunning || impl_->filling_boxes) return;
    WriteActivation(RecordsOf(LoaderObject));
  };
  impl.app_boxes.front()->on_click = impl.on_app_box_click;
  impl.profile_list.on_click = [this] { ReadActivation(RecordsOf(LoaderObject), ""); };
  impl.set_to_all_profiles.on_click = [this] {
    if (LoaderObject == nullptr || !LoaderObject->AcadApp) {
      throw Error("Object variable or With block variable not set");
    }
    SetLoaderInAllProfiles(*LoaderObject->AcadApp, LoaderObject->ZETRootPath);
  };
  impl.install.on_click = [this] {
    if (update::StartUpdate(platform_, impl_->update_profiles.Text())) Close();
  };
  impl.exit.on_click = [this] { Close(); };
}

F_Main::~F_Main() = default;

Control& F_Main::Window() { return impl_->Loaded(platform_).window; }
Control& F_Main::Label3() { return impl_->Loaded(platform_).label3; }
ComboBox& F_Main::COMB_AutoCADProfile() { return impl_->Loaded(platform_).profile_list; }
CheckBox& F_Main::CHK_ReloadMenues_Auto() { return impl_->Loaded(platform_).reload_auto; }
Control& F_Main::FR_Applications() { return impl_->Loaded(platform_).applications_frame; }

CheckBox& F_Main::CHK_AutoLoadVorlage(int index) {
  auto& boxes = impl_->Loaded(platform_).app_boxes;
  if (index < 0 || index >= static_cast<int>(boxes.size())) {
    throw Error("Control array element '" + std::to_string(index) + "' doesn't exist");
  }
  return *boxes[static_cast<std::size_t>(index)];
}

int F_Main::CHK_AutoLoadVorlageCount() {
  return static_cast<int>(impl_->Loaded(platform_).app_boxes.size());
}

Control& F_Main::FR_Update() { return impl_->Loaded(platform_).update_frame; }
ComboBox& F_Main::COMB_UpdateProfile() { return impl_->Loaded(platform_).update_profiles; }
Button& F_Main::CMD_Install() { return impl_->Loaded(platform_).install; }
Button& F_Main::CMD_SetToAllProfiles() { return impl_->Loaded(platform_).set_to_all_profiles; }
Button& F_Main::CMD_Exit() { return impl_->Loaded(platform_).exit; }
StatusBar& F_Main::StatusBar1() { return impl_->Loaded(platform_).status_bar; }

std::vector<Control*> F_Main::AllControls() { return impl_->Loaded(platform_).All(); }

void F_Main::BuildAppList(catalogue::AppConfColl& records) {
  auto& impl = impl_->Loaded(platform_);
  const auto own_file_name = platform_.Module().file_name;

  int n = 0;
  for (const auto& record : records) {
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
  }

  // Fit the window to the list, keeping the distances of the controls below the list.
  const int m = Twips(n + 1);
  const int above_list = impl.window.height - impl.applications_frame.height;
  const int below_update_top = impl.window.height - impl.update_frame.top;
  impl.applications_frame.height = Twips(m * kListRowHeight);
  // A window cannot be made taller than its 16-bit height holds (the system limits a real
  // window to the screen the same way); the controls below follow the height it really got.
  impl.window.height = static_cast<std::int16_t>(std::min<int>(
      impl.applications_frame.height + above_list, std::numeric_limits<std::int16_t>::max()));
  impl.update_frame.top = Twips(impl.window.height - below_update_top);
  impl.set_to_all_profiles.top = Twips(impl.update_frame.top + kButtonOffsetInUpdateFrame);
  impl.exit.top = impl.set_to_all_profiles.top;
  // The status bar stays on the bottom edge of the client area.
  impl.status_bar.top = Twips(impl.window.height - impl.frame_allowance - impl.status_bar.height);
}

void F_Main::FillProfileList(host::Application& acad_app, const std::string& /*root*/) {
  ComboBox& list = impl_->Loaded(platform_).profile_list;
  list.Clear();
  for (const auto& name : acad_app.GetAllProfileNames()) {
    list.AddItem(name);
    // Selecting raises the list's click, which shows that profile's activation.
    if (EqualsIgnoringCase(acad_app.ActiveProfile(), name)) list.SetListIndex(list.ListCount() - 1);
  }
}

void F_Main::ReadActivation(catalogue::AppConfColl& records, const std::string& profile) {
  auto& impl = impl_->Loaded(platform_);
  const std::string shown = profile.empty() ? impl.profile_list.Text() : profile;
  FlagScope filling(impl.filling_boxes);
  for (const auto& record : records) {
    if (record->FormIndex <= 0) continue;
    const auto stored =
        RestoreControlState(platform_, ActivationKey(shown, record->AppName), std::string("1"));
    const bool activated = ControlValueText(stored) == "1";
    if (!FormClosing)
      CHK_AutoLoadVorlage(record->FormIndex).SetValue(activated ? kChecked : kUnchecked);
    record->AutoLoad = activated ? "1" : "0";
  }
}

void F_Main::WriteActivation(catalogue::AppConfColl& records) {
  if (FormClosing) return;
  const std::string shown = impl_->Loaded(platform_).profile_list.Text();
  for (const auto& record : records) {
    if (record->FormIndex <= 0) continue;
    const bool activated = CHK_AutoLoadVorlage(record->FormIndex).Value() == kChecked;
    record->AutoLoad = activated ? "1" : "0";
    SaveControlState(platform_, ActivationKey(shown, record->AppName), record->AutoLoad);
  }
}

void F_Main::SetLoaderInAllProfiles(host::Application& acad_app, const std::string& root) {
  const std::string release_key =
      "Software\\Autodesk\\AutoCAD\\R" + ReleaseNumber(acad_app.Version()) + ".0";
  // An empty root would be "found" nowhere and appended as an empty entry everywhere.
  if (Trim(root).empty()) return;
  for (const auto& product : RegEnumSubKeys(platform_, release_key)) {
    const std::string profiles_key = release_key + "\\" + product + "\\Profiles";
    for (const auto& profile : RegEnumSubKeys(platform_, profiles_key)) {
      const std::string value_path = profiles_key + "\\" + profile + "\\General\\ACAD";
      const std::string folders = RegReadString(platform_, value_path, "");
      if (folders.empty() || FolderListHolds(folders, root)) continue;
      RegWriteString(platform_, value_path, ReplaceAll(folders + ";" + root + ";", ";;", ";"));
    }
  }
}

void F_Main::Show() {
  Window();  // the load step, if nothing has run it yet
  if (view_ == nullptr) {
    Close();
    return;
  }
  impl_->window.visible = true;
  view_->ShowModal(*this);
  // However the view ended, the window has closed now.
  if (!FormClosing) Close();
}

void F_Main::Close() {
  // The closing is never refused.
  FormClosing = true;
  impl_->window.visible = false;
}

// The handlers catch nothing, so their errors leave through here. A view that calls these
// must catch and show them: an error must never end the host.
bool F_Main::UserClick(std::string_view name, int index) {
  const RegistrySaveAtEnd save(platform_);  // a user's choice is never left unsaved
  auto& impl = impl_->Loaded(platform_);
  Control* control = impl.Find(name, index);
  if (control == nullptr || !control->visible || !control->enabled || FormClosing) return false;
  switch (control->kind) {
    case ControlKind::CheckBox: {
      auto& box = static_cast<CheckBox&>(*control);
      box.SetValue(box.Value() == kChecked ? kUnchecked : kChecked);
      break;
    }
    case ControlKind::ComboBox: {
      // Choosing the entry the list shows again.
      auto& list = static_cast<ComboBox&>(*control);
      list.SetListIndex(list.ListIndex());
      break;
    }
    case ControlKind::Button: {
      auto& button = static_cast<Button&>(*control);
      if (button.on_click) button.on_click();
      break;
    }
    default:
      break;
  }
  return true;
}

void F_Main::UserCloseBox() {
  const RegistrySaveAtEnd save(platform_);
  Close();
}

bool F_Main::UserSelect(std::string_view combo_name, std::string_view text) {
  const RegistrySaveAtEnd save(platform_);
  auto& impl = impl_->Loaded(platform_);
  Control* control = impl.Find(combo_name, -1);
  if (control == nullptr || control->kind != ControlKind::ComboBox || !control->visible ||
      !control->enabled || FormClosing) {
    return false;
  }
  auto& list = static_cast<ComboBox&>(*control);
  const auto& entries = list.Entries();
  const auto at = std::find(entries.begin(), entries.end(), text);
  if (at == entries.end()) return false;
  list.SetListIndex(static_cast<int>(at - entries.begin()));
  return true;
}

}  // namespace zet::dialog
