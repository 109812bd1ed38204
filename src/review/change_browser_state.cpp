#include <algorithm>

#include "review/change_browser.h"

namespace talven {

void ChangeBrowserState::showPageFrom(std::int32_t first) {
  top_ = first;
  last_ = std::min(first + Rows - 1, count_);
  row_ = 1;
}

ChangeKeyEffect ChangeBrowserState::onKey(KeyCode key, MousePosition at) {
  switch (key) {
    case keys::CtrlF10:
      return ChangeKeyEffect::Quit;
    case keys::Delete:
      return ChangeKeyEffect::Remove;
    case keys::Esc:
      return ChangeKeyEffect::Leave;
    case keys::Home:
      return page(1);
    case keys::End:
      return page(std::max(count_ - Rows, 0) + 1);
    case keys::PageUp:
    case keys::WheelUp:
      return page(last_ - 2 * Rows <= 1 ? 1 : last_ - 2 * Rows + 1);
    case keys::PageDown:
    case keys::WheelDown:
      return last_ == count_ ? ChangeKeyEffect::None : page(last_ + 1);
    case keys::MouseClick:
    case keys::MouseDoubleClick:
      return click(at.row);
    case keys::Up:
      return up();
    case keys::Down:
      return down();
    default:
      return ChangeKeyEffect::None;
  }
}

ChangeKeyEffect ChangeBrowserState::page(std::int32_t first) {
  showPageFrom(first);
  return ChangeKeyEffect::NewPage;
}

// Enter does nothing in this browser, so a double click is a click.
// Rows under the last change drawn and the help lines take no click.
ChangeKeyEffect ChangeBrowserState::click(int row) {
  if (row < 1 || row > last_ - top_ + 1 || row == row_) return ChangeKeyEffect::None;
  row_ = row;
  return ChangeKeyEffect::HighlightMoved;
}

// On the first row the page turns back by one change, counted from the
// last change drawn.
ChangeKeyEffect ChangeBrowserState::up() {
  if (row_ > 1) {
    --row_;
    return ChangeKeyEffect::HighlightMoved;
  }
  return page(last_ - (Rows + 1) <= 1 ? 1 : last_ - Rows);
}

// On the last row the page turns on by one change, counted from the last
// change drawn.
ChangeKeyEffect ChangeBrowserState::down() {
  if (highlighted() == count_) return ChangeKeyEffect::None;
  if (row_ < Rows) {
    ++row_;
    return ChangeKeyEffect::HighlightMoved;
  }
  return page(last_ - (Rows - 1) <= 1 ? 1 : last_ - (Rows - 2));
}

}  // namespace talven
