#pragma once

#include <cstdint>
#include <string>

#include "platform/key_code.h"

namespace talven {

// A use count as the browsers print it: right-aligned in three characters,
// or in full behind "%" when it does not fit (1000 gives "%1000").
std::string formatCount(std::int32_t count);

// A cell of the name browser's 20x4 grid: row 1-20, column 0-3.
struct GridCell {
  int row = 1;
  int column = 0;
  bool operator==(const GridCell&) const = default;
};

// What a key did to the name browser.
enum class NameKeyEffect { None, NewPage, HighlightMoved, Replace, Delete, Leave };

// The page and the highlight of the name browser over positions 1..names,
// kept apart from the drawing so that every paging rule can be checked
// without a screen.
class NameBrowserState {
 public:
  static constexpr int Rows = 20;
  static constexpr int Columns = 4;
  static constexpr std::int32_t PageSize = Rows * Columns;

  explicit NameBrowserState(std::int32_t names) : names_(names) { showPageFrom(1); }

  // The page that starts at first, with the highlight on its first cell.
  void showPageFrom(std::int32_t first);
  // The highlight on position: moved within the page when the page shows
  // it, otherwise a new page that starts at it.
  NameKeyEffect jumpTo(std::int32_t position);
  NameKeyEffect onKey(KeyCode key);

  std::int32_t pageTop() const { return top_; }
  std::int32_t lastDrawn() const { return last_; }
  GridCell highlight() const { return highlight_; }
  std::int32_t highlightPosition() const { return positionOf(highlight_); }
  std::int32_t positionOf(GridCell cell) const {
    return top_ + Rows * cell.column + (cell.row - 1);
  }
  bool holdsName(GridCell cell) const { return positionOf(cell) <= names_; }

 private:
  NameKeyEffect page(std::int32_t first);
  NameKeyEffect moveTo(GridCell cell);
  NameKeyEffect up();
  NameKeyEffect down();
  NameKeyEffect right();
  NameKeyEffect left();

  std::int32_t names_;
  std::int32_t top_ = 1;
  std::int32_t last_ = 1;
  GridCell highlight_;
};

}  // namespace talven
