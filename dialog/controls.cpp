/*
 * Carries out the state changes of check boxes and combo boxes: the new state is stored, then
 * on_change is told, then the click handler runs, so both see the new value. Clear and AddItem
 * raise no click.
 */
#include "dialog/controls.h"

#include <utility>

#include "support/error.h"

namespace zet::dialog {

// The cast picks the base overload; without it the call would recurse into itself.
void ControlVisitor::Visit(const CheckBox& box) { Visit(static_cast<const Control&>(box)); }
void ControlVisitor::Visit(const ComboBox& list) { Visit(static_cast<const Control&>(list)); }
void ControlVisitor::Visit(const Button& button) { Visit(static_cast<const Control&>(button)); }
void ControlVisitor::Visit(const StatusBar& bar) { Visit(static_cast<const Control&>(bar)); }

void CheckBox::SetValue(int state) {
  if (state < kUnchecked || state > kGrayed) throw Error("Invalid property value");
  value_ = state;
  NotifyChanged();
  // The toolkit raises the click for a state set by code as well; the handlers decide whether
  // such a change means anything.
  if (on_click) on_click();
}

std::unique_ptr<CheckBox> CheckBox::NewElement(int element_index) const {
  // The private copy constructor is out of make_unique's reach. The copy brings on_change and
  // on_click along.
  std::unique_ptr<CheckBox> element(new CheckBox(*this));
  element->index = element_index;
  element->value_ = kUnchecked;
  return element;
}

std::string ComboBox::Text() const {
  return list_index_ >= 0 ? entries_[static_cast<std::size_t>(list_index_)] : std::string();
}

void ComboBox::Clear() {
  entries_.clear();
  list_index_ = -1;
  NotifyChanged();
}

void ComboBox::AddItem(std::string entry) {
  entries_.push_back(std::move(entry));
  NotifyChanged();
}

void ComboBox::SetListIndex(int position) {
  // -1 is allowed and deselects; with three entries the range is -1 to 2.
  if (position < -1 || position >= ListCount()) throw Error("Invalid property value");
  list_index_ = position;
  NotifyChanged();
  if (on_click) on_click();
}

}  // namespace zet::dialog
