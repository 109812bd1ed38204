/*
 * Formats use counts and keeps the name browser's page and highlight. Each key or jump becomes a
 * NameKeyEffect that tells the caller what to redraw. A page runs from top_ to last_, at most 80
 * positions laid down each of four 20-row columns, and each page change resets the highlight to
 * the first cell.
 */
#include <algorithm>

#include "review/name_browser.h"

namespace talven {

std::string formatCount(std::int32_t count) {
  // Three characters hold -99 to 999: 7 gives "  7", -12 gives "-12"; -100 and 1000 take the %
  // form.
  if (count >= -99 && count <= 999) {
    std::string digits = std::to_string(count);
    return std::string(3 - digits.size(), ' ') + digits;
  }
  return "%" + std::to_string(count);
}

void NameBrowserState::showPageFrom(std::int32_t first) {
  top_ = first;
  // A short last page: with 100 names, first 81 gives last_ 100.
  last_ = std::min(first + PageSize - 1, names_);
  highlight_ = GridCell{};
}

NameKeyEffect NameBrowserState::jumpTo(std::int32_t position) {
  if (position < 1 || position > names_) return NameKeyEffect::None;
  if (position < top_ || position > last_) return page(position);
  const std::int32_t offset = position - top_;
  // For example, an offset of 25 from the top is row 6, column 1.
  return moveTo({static_cast<int>(offset % Rows) + 1, static_cast<int>(offset / Rows)});
}

NameKeyEffect NameBrowserState::onKey(KeyCode key) {
  switch (key) {
    case keys::Enter:
      return NameKeyEffect::Replace;
    case keys::CtrlF10:
      return NameKeyEffect::Delete;
    case keys::Esc:
      return NameKeyEffect::Leave;
    case keys::Home:
      return page(1);
    case keys::End:
      // With 100 names, End shows 21 to 100; with 80 or fewer, it shows from 1.
      return page(std::max(names_ - PageSize, 0) + 1);
    case keys::PageUp:
      // Counted back from the last name drawn, so a short last page does not
      // lead back to a page boundary.
      return page(last_ - 2 * PageSize <= 1 ? 1 : last_ - 2 * PageSize + 1);
    case keys::PageDown:
      return last_ == names_ ? NameKeyEffect::None : page(last_ + 1);
    case keys::Up:
      return up();
    case keys::Down:
      return down();
    case keys::Right:
      return right();
    case keys::Left:
      return left();
    default:
      return NameKeyEffect::None;
  }
}

NameKeyEffect NameBrowserState::page(std::int32_t first) {
  showPageFrom(first);
  return NameKeyEffect::NewPage;
}

NameKeyEffect NameBrowserState::moveTo(GridCell cell) {
  // Refusing cells past names_ keeps the highlight off the empty cells of a short last page.
  if (cell == highlight_ || !holdsName(cell)) return NameKeyEffect::None;
  highlight_ = cell;
  return NameKeyEffect::HighlightMoved;
}

NameKeyEffect NameBrowserState::up() {
  auto [row, column] = highlight_;
  if (row > 1) return moveTo({row - 1, column});
  if (column > 0) return moveTo({Rows, column - 1});
  return NameKeyEffect::None;
}

NameKeyEffect NameBrowserState::down() {
  auto [row, column] = highlight_;
  if (row < Rows) return moveTo({row + 1, column});
  if (column < Columns - 1) return moveTo({1, column + 1});
  return NameKeyEffect::None;
}

NameKeyEffect NameBrowserState::right() {
  auto [row, column] = highlight_;
  // From the last column, or when the next cell is empty, Right goes to column 0 of the next row,
  // except from row 20.
  if (column < Columns - 1 && holdsName({row, column + 1})) return moveTo({row, column + 1});
  if (row == Rows) return NameKeyEffect::None;
  return moveTo({row + 1, 0});
}

NameKeyEffect NameBrowserState::left() {
  auto [row, column] = highlight_;
  if (column > 0) return moveTo({row, column - 1});
  if (row == 1) return NameKeyEffect::None;
  return moveTo({row - 1, Columns - 1});
}

}  // namespace talven
