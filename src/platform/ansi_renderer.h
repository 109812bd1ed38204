#pragma once

#include <array>
#include <string>

#include "platform/screen_model.h"

namespace talven {

// What the terminal can show, found once at start-up.
struct TerminalCaps {
  int colours = 16;           // 16 or more: bright colours as SGR 90-97; else bold + 30-37
  bool blink = true;          // the terminal description has `blink`
  bool utf8 = true;           // the locale's character set is UTF-8
  bool linuxConsole = false;  // cursor shapes through ESC [ ? n c
};

// Turns frames of the screen model into the bytes that bring the terminal
// from what it shows to the new frame. Keeps a copy of what the terminal
// shows, so a frame sends only the cells that changed; does no I/O.
class AnsiRenderer {
 public:
  explicit AnsiRenderer(TerminalCaps caps) : caps_(caps) {}

  // The bytes for the next frame; empty when the terminal already shows it.
  // While the terminal is smaller than the model, the frame is a notice
  // saying so, centred in the terminal, in place of the picture.
  std::string render(const ScreenModel& model);
  // Forgets what the terminal shows: the next frame clears the screen and
  // sends every cell (after a resize or a stop and continue).
  void invalidate() {
    valid_ = false;
    noticeShown_ = false;
  }
  // The terminal's size (80x25 until told). A new size forgets what the
  // terminal shows, since the terminal may have moved or cut it.
  void setTerminalSize(int cols, int rows);
  bool terminalTooSmall() const {
    return termCols_ < ScreenModel::Cols || termRows_ < ScreenModel::Rows;
  }

  // The SGR sequence that sets a cell's colours from scratch.
  std::string sgr(const Cell& cell) const;
  // The bytes that put the terminal back to normal at an end: default
  // colours, visible cursor of the default shape, and the cursor at column 1
  // of the row under the last row that shows text, so the shell prompt
  // comes right under the last screen and nothing scrolls off the top. Only
  // text on the picture's 25th row (or the notice on the terminal's last)
  // needs a line feed there, which scrolls a terminal of that height by one.
  // Follows the frames rendered so far.
  std::string restoreBytes() const;

 private:
  struct Attr {
    int fg = -1;  // ANSI order 0-7, -1 unknown
    bool bright = false;
    bool blink = false;
    int bg = -1;
    bool operator==(const Attr&) const = default;
  };

  Attr attrOf(const Cell& cell) const;
  void sendCell(std::string& out, int row, int col, const Cell& cell);
  void moveTo(std::string& out, int row, int col);
  void setAttr(std::string& out, const Attr& a);
  void sendCursor(std::string& out, const ScreenModel& model);
  std::string shapeBytes(CursorShape shape) const;
  std::string renderNotice();
  int lastTextRowShown() const;

  TerminalCaps caps_;
  bool valid_ = false;
  std::array<Cell, ScreenModel::Rows * ScreenModel::Cols> shown_{};
  // The terminal's cursor; col 81 means just after column 80, where only a
  // CR LF or an absolute move is safe. Row 0 is unknown.
  int curRow_ = 0;
  int curCol_ = 0;
  Attr attr_;
  bool attrKnown_ = false;
  bool cursorShown_ = true;
  bool shapeKnown_ = false;
  CursorShape shape_ = CursorShape::Underline;
  int termCols_ = ScreenModel::Cols;
  int termRows_ = ScreenModel::Rows;
  // The last row of the picture holding a non-blank character, 0 for none,
  // as of the last frame.
  int lastTextRow_ = 0;
  // The terminal shows the too-small notice, whose last line is on this row.
  bool noticeShown_ = false;
  int noticeLastRow_ = 0;
};

}  // namespace talven
