#include "dialog/controls.h"

#include <utility>

#include "support/error.h"

namespace zet::dialog {

void CheckBox::SetValue(int state) {
  if (state < kUnchecked || state > kGrayed) throw Error("Invalid property value");
  value_ = state;
  // The toolkit raises the click for a state set by code as well; the handlers decide whether
  // such a change means anything.
  if (on_click) on_click();
}

std::string ComboBox::Text() const {
  return list_index_ >= 0 ? entries_[static_cast<std::size_t>(list_index_)] : std::string();
}

void ComboBox::Clear() {
  entries_.clear();
  list_index_ = -1;
}

void ComboBox::AddItem(std::string entry) { entries_.push_back(std::move(entry)); }

void ComboBox::SetListIndex(int position) {
  if (position < -1 || position >= ListCount()) throw Error("Invalid property value");
  list_index_ = position;
  if (on_click) on_click();
}

}  // namespace zet::dialog
