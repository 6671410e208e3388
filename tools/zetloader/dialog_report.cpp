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
  return "unknown";
}

}  // namespace

nlohmann::json DialogReport(dialog::F_Main& form) {
  nlohmann::json controls = nlohmann::json::array();
  nlohmann::json window;
  for (auto* control : form.AllControls()) {
    nlohmann::json item = {
        {"name", control->index >= 0 ? control->name + "(" + std::to_string(control->index) + ")"
                                     : control->name},
        {"kind", KindName(control->kind)},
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
    // The kind tells which model class a control is.
    switch (control->kind) {
      case dialog::ControlKind::CheckBox:
        item["state"] = static_cast<dialog::CheckBox*>(control)->Value();
        break;
      case dialog::ControlKind::ComboBox: {
        const auto* combo = static_cast<dialog::ComboBox*>(control);
        item["entries"] = combo->Entries();
        item["selected"] = combo->ListIndex();
        break;
      }
      case dialog::ControlKind::StatusBar:
        item["panels"] = static_cast<dialog::StatusBar*>(control)->panels;
        break;
      default:
        break;
    }
    if (control->kind == dialog::ControlKind::Window) {
      window = item;
    } else {
      controls.push_back(item);
    }
  }
  return {{"window", window}, {"controls", controls}, {"closed", form.IsClosed()}};
}

}  // namespace zet::tools
