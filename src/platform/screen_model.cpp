/*
 * Keeps an in-memory copy of a text console: a grid of cells, each holding a byte with foreground
 * and background colours, plus a 1-based cursor and a version counter that moveTo, write, newLine
 * and clear bump. write places characters in the current colours and wraps only when the next
 * character arrives, while newLine, clear and scrollUp move the cursor and shift or blank rows.
 * rowText and text read the grid back as strings.
 */
#include "platform/screen_model.h"

#include <algorithm>
#include <ostream>

namespace talven {

// Lets test failures show a cell as its byte in hex, the character too when printable, and its two
// colours.
void PrintTo(const Cell& cell, std::ostream* out) {
  constexpr char Hex[] = "0123456789ABCDEF";
  *out << "{0x" << Hex[cell.ch >> 4] << Hex[cell.ch & 0xF];
  if (cell.ch >= 0x20 && cell.ch < 0x7F) *out << " '" << static_cast<char>(cell.ch) << '\'';
  *out << ", fg " << static_cast<int>(cell.fg) << ", bg " << static_cast<int>(cell.bg) << '}';
}

ScreenModel::ScreenModel() {
  cells_.fill(Cell{});
}

void ScreenModel::setColours(int fg, int bg) {
  setForeground(fg);
  setBackground(bg);
}

void ScreenModel::setForeground(int fg) {
  // Only the low five bits are kept, so 33 becomes 1.
  fg_ = fg & 31;
}
void ScreenModel::setBackground(int bg) {
  // Only the low three bits are kept, so 9 becomes 1.
  bg_ = bg & 7;
}

void ScreenModel::moveTo(int row, int col) {
  // Out-of-range positions are clamped to the nearest edge rather than refused.
  row_ = std::clamp(row, 1, Rows);
  col_ = std::clamp(col, 1, Cols);
  pendingWrap_ = false;
  ++version_;
}

void ScreenModel::write(std::string_view bytes) {
  for (char c : bytes) {
    // A wrap deferred by the previous character happens now, scrolling when the cursor is on the
    // last row.
    if (pendingWrap_) {
      pendingWrap_ = false;
      col_ = 1;
      if (row_ == Rows) {
        scrollUp();
      } else {
        ++row_;
      }
    }
    cells_[index(row_, col_)] = Cell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(fg_),
                                     static_cast<std::uint8_t>(bg_)};
    // A console wraps only when the next character arrives, so a write that
    // ends in column 80 of row 25 does not scroll the screen.
    if (col_ == Cols) {
      pendingWrap_ = true;
    } else {
      ++col_;
    }
  }
  ++version_;
}

void ScreenModel::writeClipped(std::string_view bytes) {
  // With 80 columns and the cursor at column 78, room is 3, so only three bytes are written.
  const auto room = static_cast<std::size_t>(Cols - col_ + 1);
  const bool fills = bytes.size() >= room;
  write(bytes.substr(0, std::min(room, bytes.size())));
  // The cursor then stays on the last column with no pending wrap, so the next write overwrites
  // that column instead of wrapping.
  if (fills) {
    pendingWrap_ = false;
    col_ = Cols;
  }
}

void ScreenModel::newLine() {
  pendingWrap_ = false;
  col_ = 1;
  if (row_ == Rows) {
    scrollUp();
  } else {
    ++row_;
  }
  ++version_;
}

void ScreenModel::clear() {
  // Blanks take the current colours, unlike the constructor's default Cell.
  cells_.fill(Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)});
  row_ = 1;
  col_ = 1;
  pendingWrap_ = false;
  ++version_;
}

void ScreenModel::scrollUp() {
  // The vacated bottom row is blanked in the current colours; callers bump the version.
  std::copy(cells_.begin() + Cols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - Cols, cells_.end(),
            Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)});
}

std::string ScreenModel::rowText(int row) const {
  std::string text(Cols, ' ');
  for (int c = 1; c <= Cols; ++c)
    text[static_cast<std::size_t>(c - 1)] = static_cast<char>(cell(row, c).ch);
  return text;
}

std::string ScreenModel::text() const {
  std::string all;
  for (int r = 1; r <= Rows; ++r) {
    // Rows are joined by newlines, with none after the last.
    if (r > 1) all += '\n';
    all += rowText(r);
  }
  return all;
}

}  // namespace talven
