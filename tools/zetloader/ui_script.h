#pragma once

// The dialog driven by a script of user events, for the command-line program:
//   click:NAME, click:NAME(INDEX), select:COMBO=TEXT, close

#include <iosfwd>
#include <string>
#include <vector>

#include "dialog/f_main.h"

namespace zet::tools {

struct UiEvent {
  enum class Kind { Click, Select, Close } kind = Kind::Close;
  std::string control;
  int index = -1;
  std::string text;      // the entry to select
  std::string spelling;  // as given, for messages
};

// Throws zet::Error for an event that is not of one of the forms above.
UiEvent ParseUiEvent(const std::string& text);

// Plays the events in order when the dialog is shown; the dialog closes at the first event that
// closes it or after the last one. Ineffective events are noted on `notes` and skipped.
class ScriptedView : public dialog::DialogView {
 public:
  ScriptedView(std::vector<UiEvent> events, std::ostream& notes);
  std::int16_t FrameAllowance() override { return dialog::kHeadlessFrameAllowance; }
  void ShowModal(dialog::F_Main& form) override;

 private:
  std::vector<UiEvent> events_;
  std::ostream& notes_;
};

}  // namespace zet::tools
