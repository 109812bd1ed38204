#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace talven {

// One character cell of the 25x80 text screen: a code page 437 byte and its
// colours. fg is 0-15, plus 16 when the character blinks; bg is 0-7.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};
// How a test failure shows a cell: the byte (and its letter when it is
// printable ASCII), then the colours.
void PrintTo(const Cell& cell, std::ostream* out);

enum class CursorShape { Underline, Block };

// The picture every screen of the program draws into. Rows and columns count
// from 1. Text is written at the cursor in the current colours, like a DOS
// console: writing moves the cursor right, past column 80 it continues on the
// next row, and past row 25 the screen scrolls up one row.
class ScreenModel {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  ScreenModel();

  void setColours(int fg, int bg);
  void setForeground(int fg);
  void setBackground(int bg);
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  // Clamps to the screen.
  void moveTo(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }

  // Writes bytes at the cursor, each byte one cell (no byte is a control).
  void write(std::string_view bytes);
  void writeAt(int row, int col, std::string_view bytes) {
    moveTo(row, col);
    write(bytes);
  }
  // Writes bytes and stops at column 80 of the cursor's row; the cursor then
  // stays at column 80 and nothing wraps or scrolls.
  void writeClipped(std::string_view bytes);
  // The cursor to column 1 of the next row, scrolling at the bottom.
  void newLine();
  // Every cell a blank in the current colours; cursor to (1, 1).
  void clear();

  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorShape(CursorShape shape) { cursorShape_ = shape; }
  CursorShape cursorShape() const { return cursorShape_; }

  const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
  // The 80 bytes of a row.
  std::string rowText(int row) const;
  // The whole screen as 25 lines of 80 bytes joined by '\n'.
  std::string text() const;
  // Counts every change, so a renderer can tell when there is nothing to send.
  std::uint64_t version() const { return version_; }

 private:
  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>((row - 1) * Cols + (col - 1));
  }
  void scrollUp();

  std::array<Cell, Rows * Cols> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool pendingWrap_ = false;
  int fg_ = 7;
  int bg_ = 0;
  bool cursorVisible_ = true;
  CursorShape cursorShape_ = CursorShape::Underline;
  std::uint64_t version_ = 0;
};

}  // namespace talven
