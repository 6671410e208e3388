#include "tools/zetloader/ui_script.h"

#include <ostream>
#include <utility>

#include "support/error.h"
#include "support/text.h"

namespace zet::tools {

UiEvent ParseUiEvent(const std::string& text) {
  UiEvent event;
  event.spelling = text;
  if (text == "close") return event;
  if (StartsWith(text, "click:")) {
    event.kind = UiEvent::Kind::Click;
    event.control = text.substr(6);
    const auto open = event.control.find('(');
    if (open != std::string::npos) {
      if (!EndsWith(event.control, ")")) throw Error("Malformed event: " + text);
      const auto digits = event.control.substr(open + 1, event.control.size() - open - 2);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
          digits.size() > 5) {
        throw Error("Malformed element index in event: " + text);
      }
      event.index = std::stoi(digits);
      event.control.resize(open);
    }
    if (event.control.empty()) throw Error("Missing control name in event: " + text);
    return event;
  }
  if (StartsWith(text, "select:")) {
    event.kind = UiEvent::Kind::Select;
    const auto rest = text.substr(7);
    const auto equals = rest.find('=');
    if (equals == std::string::npos || equals == 0) throw Error("Malformed event: " + text);
    event.control = rest.substr(0, equals);
    event.text = rest.substr(equals + 1);
    return event;
  }
  throw Error("Unknown event: " + text + " (expected click:NAME, select:NAME=TEXT or close)");
}

ScriptedView::ScriptedView(std::vector<UiEvent> events, std::ostream& notes)
    : events_(std::move(events)), notes_(notes) {}

void ScriptedView::ShowModal(dialog::F_Main& form) {
  for (const auto& event : events_) {
    if (form.IsClosed()) break;
    // The handlers let their errors through; a person's dialog would show them and stay
    // usable, so the script notes them and goes on.
    try {
      bool effective = true;
      switch (event.kind) {
        case UiEvent::Kind::Close:
          form.UserCloseBox();
          break;
        case UiEvent::Kind::Click:
          effective = form.UserClick(event.control, event.index);
          break;
        case UiEvent::Kind::Select:
          effective = form.UserSelect(event.control, event.text);
          break;
      }
      if (!effective) {
        notes_ << "zetloader: " << event.spelling
               << ": no effect (unknown, hidden or disabled control, or no such entry)\n";
      }
    } catch (const std::exception& error) {
      notes_ << "zetloader: " << event.spelling << ": " << error.what() << "\n";
    }
  }
  if (!form.IsClosed()) form.Close();
}

}  // namespace zet::tools
