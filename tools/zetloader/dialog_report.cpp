/*
 * Turns the dialog's state into one JSON object. DialogReport writes the properties common to all
 * controls, then sends a StateReport visitor to the control, which adds to the same JSON item what
 * only a check box, combo box or status bar has. The window is kept apart from the list of
 * controls.
 */
#include "tools/zetloader/dialog_report.h"

namespace zet::tools {
namespace {

const char* KindName(dialog::ControlKind kind) {
  switch (kind) {
    case dialog::ControlKind::Window:
      return "window";
    case dialog::ControlKind::Label:
      return "label";
    case dialog::ControlKind::Frame:
      return "frame";
    case dialog::ControlKind::CheckBox:
      return "checkbox";
    case dialog::ControlKind::ComboBox:
      return "combobox";
    case dialog::ControlKind::Button:
      return "button";
    case dialog::ControlKind::StatusBar:
      return "statusbar";
  }
  // Reached only for a value outside the enumerators above.
  return "unknown";
}

}  // namespace

// What each control class adds to the common properties.
class StateReport : public dialog::ControlVisitor {
 public:
  explicit StateReport(nlohmann::json& item) : item_(item) {}
  using ControlVisitor::Visit;
  void Visit(const dialog::CheckBox& box) override { item_["state"] = box.Value(); }
  void Visit(const dialog::ComboBox& list) override {
    item_["entries"] = list.Entries();
    item_["selected"] = list.ListIndex();
  }
  void Visit(const dialog::StatusBar& bar) override { item_["panels"] = bar.panels; }

 private:
  nlohmann::json& item_;
};

nlohmann::json DialogReport(const dialog::F_Main& form) {
  nlohmann::json controls = nlohmann::json::array();
  nlohmann::json window;
  for (const auto* control : form.AllControls()) {
    // A negative index means a control without one: "Opt" with index 2 is named "Opt(2)", with
    // index 0 "Opt(0)", and with -1 just "Opt".
    nlohmann::json item = {
        {"name", control->index >= 0 ? control->name + "(" + std::to_string(control->index) + ")"
                                     : control->name},
        {"kind", KindName(control->Kind())},
        {"container", control->container},
        {"caption", control->caption},
        {"tool_tip", control->tool_tip},
        {"left", control->left},
        {"top", control->top},
        {"width", control->width},
        {"height", control->height},
        {"visible", control->visible},
        {"enabled", control->enabled},
        {"text_color", control->text_color},
    };
    // The visitor writes through a reference into item, so it has to run before item is copied
    // into the report below.
    StateReport state(item);
    control->Accept(state);
    if (control->Kind() == dialog::ControlKind::Window) {
      window = item;
    } else {
      controls.push_back(item);
    }
  }
  // With no control of kind Window among them, "window" stays null.
  return {{"window", window}, {"controls", controls}, {"closed", form.IsClosed()}};
}

}  // namespace zet::tools
