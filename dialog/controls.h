#pragma once

// The dialog's controls as a small model: what a view shows and what the handlers read and set.
// Geometry is in twips, as 16-bit signed numbers.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zet::dialog {

enum class ControlKind { Window, Label, Frame, CheckBox, ComboBox, Button, StatusBar };

// System colour indices (the platform's GetSysColor numbering).
inline constexpr int kColorHighlight = 13;
inline constexpr int kColorButtonText = 18;

enum CheckState : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

struct Control {
  std::string name;
  int index = -1;  // element of a control array, -1 when the control is not in one
  ControlKind kind = ControlKind::Label;
  std::string container;  // name of the containing control; "F_Main" for the window
  std::string caption;
  std::string tool_tip;
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  bool visible = true;
  bool enabled = true;
  int text_color = kColorButtonText;
};

class CheckBox : public Control {
 public:
  int Value() const { return value_; }
  // Sets the state (0, 1, 2) and runs the click handler, as the toolkit does for code.
  void SetValue(int state);
  std::function<void()> on_click;

 private:
  int value_ = kUnchecked;
};

class ComboBox : public Control {
 public:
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
  std::function<void()> on_click;
};

struct StatusBar : Control {
  std::array<std::string, 3> panels;
};

}  // namespace zet::dialog
