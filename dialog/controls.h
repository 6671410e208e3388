#pragma once

// The dialog's controls as a small model: what a view shows and what the handlers read and set.
// Geometry is in twips. The designed positions and the list's rows are 16-bit numbers; the
// window's height and what lies below the list follow the list and pass that range at the list's
// limit, so the fields are wider. The set of control classes is closed: a view tells them apart
// through ControlVisitor (or Kind() for the plain ones).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zet::dialog {

enum class ControlKind { Window, Label, Frame, CheckBox, ComboBox, Button, StatusBar };

// System colour indices (the platform's GetSysColor numbering).
inline constexpr int kColorHighlight = 13;
inline constexpr int kColorButtonText = 18;

enum CheckState : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

class Control;
class CheckBox;
class ComboBox;
class Button;
class StatusBar;

// One Visit per control class; the plain controls (window, label, frame) share the first. Each
// default passes the control on as a plain one, so a visitor overrides only what it needs.
class ControlVisitor {
 public:
  virtual ~ControlVisitor() = default;
  virtual void Visit(const Control& /*control*/) {}
  virtual void Visit(const CheckBox& box);
  virtual void Visit(const ComboBox& list);
  virtual void Visit(const Button& button);
  virtual void Visit(const StatusBar& bar);
};

// A window, label or frame; the base of the others. Public fields are the properties a view
// shows; a change to them by the dialog is announced through the dialog's change listener.
class Control {
 public:
  explicit Control(ControlKind kind) : kind_(kind) {}
  virtual ~Control() = default;

  ControlKind Kind() const { return kind_; }
  virtual void Accept(ControlVisitor& visitor) const { visitor.Visit(*this); }
  // A user's click on the control (only reached for a visible, enabled control).
  virtual void Click() {}

  std::string name;
  int index = -1;         // element of a control array, -1 when the control is not in one
  std::string container;  // name of the containing control; "F_Main" for the window
  std::string caption;
  std::string tool_tip;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool visible = true;
  bool enabled = true;
  int text_color = kColorButtonText;

  // Called after every change of the control's state or properties made by the model.
  std::function<void(const Control&)> on_change;
  void NotifyChanged() const {
    if (on_change) on_change(*this);
  }

 protected:
  Control(const Control&) = default;
  Control& operator=(const Control&) = delete;

 private:
  ControlKind kind_;
};

class CheckBox : public Control {
 public:
  CheckBox() : Control(ControlKind::CheckBox) {}
  void Accept(ControlVisitor& visitor) const override { visitor.Visit(*this); }
  // A user's click toggles between ticked and unticked.
  void Click() override { SetValue(Value() == kChecked ? kUnchecked : kChecked); }

  int Value() const { return value_; }
  // Sets the state (0, 1, 2) and runs the click handler, as the toolkit does for code.
  void SetValue(int state);
  std::function<void()> on_click;

  // A new element of the control array this box is the template of: its properties, its
  // handler, unticked.
  std::unique_ptr<CheckBox> NewElement(int element_index) const;

 private:
  CheckBox(const CheckBox&) = default;
  int value_ = kUnchecked;
};

class ComboBox : public Control {
 public:
  ComboBox() : Control(ControlKind::ComboBox) {}
  void Accept(ControlVisitor& visitor) const override { visitor.Visit(*this); }
  // A user's click chooses the entry the list shows again.
  void Click() override { SetListIndex(ListIndex()); }

  const std::vector<std::string>& Entries() const { return entries_; }
  int ListIndex() const { return list_index_; }  // -1 when nothing is selected
  std::string Text() const;                      // the selected entry, "" when none
  void Clear();                                  // empties the list, selects nothing
  void AddItem(std::string entry);
  int ListCount() const { return static_cast<int>(entries_.size()); }
  // Selects a position and runs the click handler, as the toolkit does for code.
  void SetListIndex(int position);
  std::function<void()> on_click;

 private:
  std::vector<std::string> entries_;
  int list_index_ = -1;
};

class Button : public Control {
 public:
  Button() : Control(ControlKind::Button) {}
  void Accept(ControlVisitor& visitor) const override { visitor.Visit(*this); }
  void Click() override {
    if (on_click) on_click();
  }
  std::function<void()> on_click;
};

class StatusBar : public Control {
 public:
  StatusBar() : Control(ControlKind::StatusBar) {}
  void Accept(ControlVisitor& visitor) const override { visitor.Visit(*this); }
  std::array<std::string, 3> panels;
};

}  // namespace zet::dialog
