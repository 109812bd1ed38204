/*
 * Checks AnsiRenderer by feeding its bytes into TinyTerminal, a small terminal emulator that
 * rebuilds the screen and records the cursor's position, visibility and shape, clearing and
 * scrolling. TinyTerminal fails the test on any byte or sequence outside the subset it knows, so
 * each test also checks that the renderer sends nothing else. `expected` maps each model cell to
 * the glyph it must become, apart from the renderer's own code. The tests cover exact SGR strings,
 * exact bytes for small changes, cursor shapes, where `restoreBytes` leaves the prompt, and random
 * frames whose result must equal the model, sending exactly the changed cells. They end with the
 * too-small notice and its sizes.
 */
#include "platform/ansi_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace talven {
namespace {

// Just enough of a terminal to read the renderer's output back: cursor
// moves, SGR colours, the cursor's visibility and shape, clearing, UTF-8
// text and a line feed that scrolls on the bottom row. Anything else it is
// sent fails the test. 25 rows of 80 columns unless told otherwise.
class TinyTerminal {
 public:
  // The default is 25 rows of 80 columns, from the member initialisers below (a 2000-glyph grid).
  TinyTerminal() = default;
  // For the notice tests, which need a terminal smaller than the picture.
  TinyTerminal(int rows, int cols)
      : rows_(rows), cols_(cols), grid_(static_cast<std::size_t>(rows * cols)) {}

  // One screen position: the bytes of the character written there, and the colours and attributes
  // in force when it was written.
  struct Glyph {
    std::string text = " ";
    int fg = -1;  // SGR code 30-37 or 90-97, -1 default
    int bg = -1;  // SGR code 40-47
    bool bold = false;
    bool blink = false;
    bool operator==(const Glyph&) const = default;
  };

  void feed(const std::string& bytes) {
    // Counts only the cells of this call, so `cellsWritten` can be checked frame by frame.
    written_ = 0;
    std::size_t i = 0;
    while (i < bytes.size()) i = step(bytes, i);
  }
  const Glyph& at(int row, int col) const {
    return grid_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)];
  }
  // A row's characters as text.
  std::string rowText(int row) const {
    // Glyph texts are joined as sent, so a UTF-8 row can be longer in bytes than the number of
    // columns.
    std::string text;
    for (int c = 1; c <= cols_; ++c) text += at(row, c).text;
    return text;
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return visible_; }
  const std::string& shape() const { return shape_; }
  int cellsWritten() const { return written_; }
  bool cleared() const { return cleared_; }
  void resetCleared() { cleared_ = false; }
  int scrolls() const { return scrolls_; }
  // Colours and attributes as SGR 0 leaves them.
  bool defaultColours() const { return fg_ < 0 && bg_ < 0 && !bold_ && !blink_; }

 private:
  std::size_t step(const std::string& b, std::size_t i) {
    // Handles one unit at a time (an escape sequence, CR, LF or one character) and returns the
    // index just after it.
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B) return escape(b, i);
    if (c == '\r') {
      col_ = 1;
      return i + 1;
    }
    if (c == '\n') {
      // LF does not move to column 1; only CR does, just as the renderer sends "\r\n".
      if (row_ < rows_) {
        ++row_;
      } else {
        // On the bottom row LF scrolls: the top row is dropped, a blank row is appended and the
        // scroll is counted for the restore tests.
        grid_.erase(grid_.begin(), grid_.begin() + cols_);
        grid_.resize(static_cast<std::size_t>(rows_ * cols_));
        ++scrolls_;
      }
      return i + 1;
    }
    // The renderer must send control bytes as their CP437 symbols, never raw.
    if (c < 0x20 || c == 0x7F) {
      ADD_FAILURE() << "control byte " << int{c} << " sent as text";
      return i + 1;
    }
    // The length of a UTF-8 character comes from its lead byte. For example, 0xE2 gives 3 bytes.
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    put(b.substr(i, n));
    return i + n;
  }

  void put(const std::string& text) {
    // There is no auto-wrap. After the last column `col_` is cols+1, and only a move or CR LF may
    // follow; more text there fails.
    if (row_ < 1 || row_ > rows_ || col_ < 1 || col_ > cols_) {
      ADD_FAILURE() << "text outside the screen at " << row_ << "," << col_;
      return;
    }
    grid_[static_cast<std::size_t>((row_ - 1) * cols_ + col_ - 1)] =
        Glyph{text, fg_, bg_, bold_, blink_};
    ++col_;
    ++written_;
  }

  std::size_t escape(const std::string& b, std::size_t i) {
    // Only CSI sequences are known. Their parameters may hold digits, ';', '?' and a space, the
    // space for the " q" shape sequences.
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      ADD_FAILURE() << "unknown escape";
      return i + 1;
    }
    std::size_t j = i + 2;
    std::string params;
    while (j < b.size() &&
           ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == '?' || b[j] == ' ')) {
      params += b[j++];
    }
    if (j >= b.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return j;
    }
    control(params, b[j]);
    return j + 1;
  }

  static std::vector<int> numbers(const std::string& params) {
    // An empty parameter reads as -1. For example, "5;93;41" gives {5, 93, 41}, "3;" gives {3, -1}
    // and "" gives {-1}.
    std::vector<int> out;
    int v = -1;
    for (char ch : params) {
      if (ch == ';') {
        out.push_back(v);
        v = -1;
      } else if (ch >= '0' && ch <= '9') {
        v = (v < 0 ? 0 : v * 10) + (ch - '0');
      }
    }
    out.push_back(v);
    return out;
  }

  void control(const std::string& params, char final) {
    const auto p = numbers(params);
    const int first = p[0];
    if (final == 'H') {
      // A missing row or column means 1, so ESC [ H is home and ESC [ 7 H is column 1 of row 7.
      row_ = first < 0 ? 1 : first;
      col_ = p.size() > 1 ? p[1] : 1;
    } else if (final == 'C' && params.find_first_of("? ") == std::string::npos) {
      col_ += first < 0 ? 1 : first;
    } else if (final == 'J' && first == 2) {
      // A clear fills with the current attributes. The renderer sends SGR 0 just before ESC [ 2 J,
      // so cleared cells carry the defaults.
      grid_.assign(grid_.size(), Glyph{" ", fg_, bg_, bold_, blink_});
      cleared_ = true;
    } else if (final == 'm') {
      for (int v : p) sgr(v);
    } else if (params == "?25" && (final == 'h' || final == 'l')) {
      visible_ = final == 'h';
    } else if ((final == 'q' && params.ends_with(" ")) || (final == 'c' && params[0] == '?')) {
      // The shape is kept as its parameters and final byte, such as "4 q" or "?2c", without the
      // ESC [.
      shape_ = params + final;
    } else {
      ADD_FAILURE() << "unknown sequence ESC [" << params << final;
    }
  }

  void sgr(int v) {
    // `v <= 0` catches both 0 and an empty parameter (-1) as a full reset.
    if (v <= 0) {
      fg_ = bg_ = -1;
      bold_ = blink_ = false;
    } else if (v == 1 || v == 22) {
      bold_ = v == 1;
    } else if (v == 5 || v == 25) {
      blink_ = v == 5;
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
      fg_ = v;
    } else if (v >= 40 && v <= 47) {
      bg_ = v;
    } else {
      ADD_FAILURE() << "unknown SGR " << v;
    }
  }

  int rows_ = 25, cols_ = 80;
  std::vector<Glyph> grid_ = std::vector<Glyph>(2000);
  int row_ = 1, col_ = 1;
  int fg_ = -1, bg_ = -1;
  bool bold_ = false, blink_ = false;
  bool visible_ = true;
  std::string shape_;
  int written_ = 0;
  bool cleared_ = false;
  int scrolls_ = 0;
};

// What a model cell must look like on the terminal.
TinyTerminal::Glyph expected(const Cell& cell, const TerminalCaps& caps) {
  // Restates the DOS-to-ANSI colour swap on its own. For example, fg 14 (binary 1110) takes 6,
  // which becomes 3, so the foreground is 93 at 16 colours, or bold with 33 at 8 colours.
  auto ansi = [](int dos) { return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); };
  const bool bright = (cell.fg & 8) != 0;
  TinyTerminal::Glyph g;
  g.text = caps.utf8 ? std::string(cp437::utf8(cell.ch)) : std::string(1, cp437::ascii(cell.ch));
  g.fg = (bright && caps.colours >= 16 ? 90 : 30) + ansi(cell.fg & 7);
  g.bold = bright && caps.colours < 16;
  g.blink = caps.blink && (cell.fg & 16) != 0;
  g.bg = 40 + ansi(cell.bg);
  return g;
}

TEST(AnsiRenderer, ColoursToSgr) {
  struct Case {
    int fg, bg;
    // Each expected string starts with 0, since `sgr` sets colours from scratch.
    const char* sixteen;  // 16 colours, blink
    const char* eight;    // 8 colours, blink
    const char* noBlink;  // 16 colours, no blink
  };
  // fg 30 is 16 + 14: blink plus bright yellow. At 8 colours the order is bold 1, blink 5, then
  // 33. Without blink capability the blink bit is dropped.
  const Case cases[] = {
      {7, 0, "\x1b[0;37;40m", "\x1b[0;37;40m", "\x1b[0;37;40m"},
      {0, 7, "\x1b[0;30;47m", "\x1b[0;30;47m", "\x1b[0;30;47m"},
      // blue and red swap places, as do cyan and brown
      {1, 4, "\x1b[0;34;41m", "\x1b[0;34;41m", "\x1b[0;34;41m"},
      {3, 6, "\x1b[0;36;43m", "\x1b[0;36;43m", "\x1b[0;36;43m"},
      {2, 5, "\x1b[0;32;45m", "\x1b[0;32;45m", "\x1b[0;32;45m"},
      // bright foregrounds
      {14, 4, "\x1b[0;93;41m", "\x1b[0;1;33;41m", "\x1b[0;93;41m"},
      {15, 1, "\x1b[0;97;44m", "\x1b[0;1;37;44m", "\x1b[0;97;44m"},
      {9, 0, "\x1b[0;94;40m", "\x1b[0;1;34;40m", "\x1b[0;94;40m"},
      {8, 0, "\x1b[0;90;40m", "\x1b[0;1;30;40m", "\x1b[0;90;40m"},
      // blinking: 16 added to the foreground
      {30, 4, "\x1b[0;5;93;41m", "\x1b[0;1;5;33;41m", "\x1b[0;93;41m"},
      {23, 0, "\x1b[0;5;37;40m", "\x1b[0;5;37;40m", "\x1b[0;37;40m"},
  };
  // These can be const because `sgr` does not touch the renderer's record of the screen.
  const AnsiRenderer sixteen(TerminalCaps{16, true, true, false});
  const AnsiRenderer eight(TerminalCaps{8, true, true, false});
  const AnsiRenderer noBlink(TerminalCaps{256, false, true, false});
  for (const auto& c : cases) {
    const Cell cell{'x', static_cast<std::uint8_t>(c.fg), static_cast<std::uint8_t>(c.bg)};
    EXPECT_EQ(sixteen.sgr(cell), c.sixteen) << c.fg << " on " << c.bg;
    EXPECT_EQ(eight.sgr(cell), c.eight) << c.fg << " on " << c.bg;
    EXPECT_EQ(noBlink.sgr(cell), c.noBlink) << c.fg << " on " << c.bg;
  }
}

// From a drawn blank screen with a hidden cursor (left after column 80 of
// row 25), the exact bytes of small changes.
TEST(AnsiRenderer, SendsOnlyChangesWithShortMoves) {
  struct Change {
    int row, col, ch, fg, bg;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
    const char* bytes;
  };
  // No SGR appears where 7 on 0 matches the attribute the first frame left. After A at column 5
  // the cursor is at 6, so B at 7 costs ESC [ C and B at 9 costs ESC [ 3 C, both shorter than an
  // absolute move. After column 80, "\r\n" beats ESC [ 4 H. Byte 27 goes out as its CP437 glyph in
  // UTF-8.
  const Case cases[] = {
      {"one cell at home", {{1, 1, 'A', 7, 0}}, "\x1b[HA"},
      {"same row, gap of one", {{3, 5, 'A', 7, 0}, {3, 7, 'B', 7, 0}}, "\x1b[3;5HA\x1b[CB"},
      {"same row, gap of three", {{3, 5, 'A', 7, 0}, {3, 9, 'B', 7, 0}}, "\x1b[3;5HA\x1b[3CB"},
      {"adjacent cells", {{2, 2, 'A', 7, 0}, {2, 3, 'B', 7, 0}}, "\x1b[2;2HAB"},
      {"wrap to the next row", {{3, 80, 'A', 7, 0}, {4, 1, 'B', 7, 0}}, "\x1b[3;80HA\r\nB"},
      {"colour change only where needed",
       {{5, 1, 'A', 14, 4}, {5, 2, 'B', 14, 4}, {5, 3, 'C', 15, 4}, {5, 4, 'D', 7, 0}},
       "\x1b[5H\x1b[93;41mAB\x1b[97mC\x1b[37;40mD"},
      {"blink on and off",
       {{6, 1, 'W', 30, 4}, {6, 2, 'x', 14, 4}},
       "\x1b[6H\x1b[5;93;41mW\x1b[25mx"},
      {"control byte as its symbol", {{7, 1, 27, 7, 0}}, "\x1b[7H\xe2\x86\x90"},
  };
  for (const auto& c : cases) {
    AnsiRenderer renderer(TerminalCaps{16, true, true, false});
    ScreenModel model;
    // With the cursor hidden, the second frame holds only cell bytes. The first full frame leaves
    // the terminal's cursor just past row 25, column 80.
    model.setCursorVisible(false);
    renderer.render(model);
    for (const auto& ch : c.changes) {
      model.setColours(ch.fg, ch.bg);
      model.writeAt(ch.row, ch.col, std::string(1, static_cast<char>(ch.ch)));
    }
    const std::string bytes = renderer.render(model);
    EXPECT_EQ(bytes, c.bytes) << c.what;
    // A frame that changes nothing sends no bytes at all.
    EXPECT_EQ(renderer.render(model), "") << c.what << ": nothing changed";
  }
}

TEST(AnsiRenderer, CursorShapesAndRestore) {
  struct Case {
    bool linuxConsole;
    const char* underline;
    const char* block;
    const char* restore;
  };
  const Case cases[] = {
      // A blank screen: the prompt goes to the top.
      {false, "\x1b[4 q", "\x1b[2 q", "\x1b[0m\x1b[?25h\x1b[0 q\x1b[1;1H"},
      {true, "\x1b[?2c", "\x1b[?6c", "\x1b[0m\x1b[?25h\x1b[?0c\x1b[1;1H"},
  };
  for (const auto& c : cases) {
    AnsiRenderer renderer(TerminalCaps{16, true, true, c.linuxConsole});
    ScreenModel model;
    model.moveTo(3, 4);
    // The first frame shows the cursor at 3,4. Changing only the shape then sends only the shape
    // bytes, with no move.
    renderer.render(model);
    model.setCursorShape(CursorShape::Block);
    EXPECT_EQ(renderer.render(model), c.block);
    model.setCursorShape(CursorShape::Underline);
    model.moveTo(3, 6);
    // The shape bytes come first, then ESC [ 2 C, which is shorter than ESC [ 3;6 H.
    EXPECT_EQ(renderer.render(model), std::string(c.underline) + "\x1b[2C");
    model.setCursorVisible(false);
    EXPECT_EQ(renderer.render(model), "\x1b[?25l");
    model.moveTo(9, 9);
    EXPECT_EQ(renderer.render(model), "") << "a hidden cursor is not moved";
    model.setCursorVisible(true);
    // The move comes before ESC [ ?25h, so the cursor never shows at its old place.
    EXPECT_EQ(renderer.render(model), "\x1b[9;9H\x1b[?25h");
    EXPECT_EQ(renderer.restoreBytes(), c.restore);
  }
}

// At the end the shell prompt comes right under the last row that shows
// text, so nothing of the last screen is scrolled away; only text on the
// 25th row needs a line feed to make room.
TEST(AnsiRenderer, RestorePutsThePromptUnderTheLastText) {
  struct Text {
    int row, col;
    std::string bytes;
    int fg = 7, bg = 0;
  };
  struct Case {
    const char* what;
    std::vector<Text> texts;
    int promptRow;
    int scrolls;
  };
  // Blank cells, even with a blue background, are not text, so they do not push the prompt down.
  const std::string blueBlanks(80, ' ');
  // Text reaching row 24 puts the prompt on row 25 without scrolling. Text on row 25 needs ESC [
  // 25;1 H then CR LF, which scrolls once and leaves the prompt on row 25. Bytes 0 and 255 on row
  // 25 are drawn as blanks, so the last text row is 6 and the prompt goes to 7.
  const Case cases[] = {
      {"a blank screen", {}, 1, 0},
      {"a message on row 1", {{1, 1, "TALVEN stopped: Cannot read NAME2.DAT"}}, 2, 0},
      {"a message with a blank line in it",
       {{1, 1, "TALVEN stopped: Cannot read NAME2.DAT"}, {3, 1, "Nothing has been changed."}},
       4,
       0},
      {"text down to row 24", {{1, 1, "top"}, {24, 79, "x"}}, 25, 0},
      {"text on row 25", {{1, 1, "top"}, {25, 1, "bottom"}}, 25, 1},
      {"one character in the last cell", {{25, 80, "#"}}, 25, 1},
      {"box characters are text", {{12, 5, "\xc4\xc4\xbf"}}, 13, 0},
      {"coloured blanks and the bytes drawn as blanks are not text",
       {{6, 2, "text"},
        {20, 1, blueBlanks, 7, 1},
        {25, 1, blueBlanks, 7, 1},
        {25, 10, std::string("\0\xff", 2)}},
       7,
       0},
  };
  for (const auto& c : cases) {
    AnsiRenderer renderer(TerminalCaps{16, true, true, false});
    TinyTerminal term;
    ScreenModel model;
    for (const auto& t : c.texts) {
      model.setColours(t.fg, t.bg);
      model.writeAt(t.row, t.col, t.bytes);
    }
    term.feed(renderer.render(model));
    // Row 1 is kept, so that when nothing scrolls, the test can prove the top of the last screen
    // is still there.
    const std::string before = term.rowText(1);
    term.feed(renderer.restoreBytes());
    EXPECT_EQ(term.row(), c.promptRow) << c.what;
    EXPECT_EQ(term.col(), 1) << c.what;
    EXPECT_EQ(term.scrolls(), c.scrolls) << c.what;
    if (c.scrolls == 0) {
      EXPECT_EQ(term.rowText(1), before) << c.what << ": the top row stays";
    }
    EXPECT_TRUE(term.cursorVisible()) << c.what;
    EXPECT_EQ(term.shape(), "0 q") << c.what;
    EXPECT_TRUE(term.defaultColours()) << c.what;
  }
}

// The restore bytes follow what the terminal shows, frame by frame.
TEST(AnsiRenderer, RestoreFollowsTheLastFrame) {
  AnsiRenderer renderer(TerminalCaps{16, true, true, false});
  ScreenModel model;
  model.writeAt(25, 1, "bottom");
  renderer.render(model);
  EXPECT_TRUE(renderer.restoreBytes().ends_with("\x1b[25;1H\r\n"));
  model.clear();
  model.writeAt(3, 1, "short");
  renderer.render(model);
  EXPECT_TRUE(renderer.restoreBytes().ends_with("\x1b[4;1H"));
  // The model changes without a render, and `restoreBytes` must still follow the last rendered
  // frame.
  model.writeAt(9, 1, "not sent yet");
  EXPECT_TRUE(renderer.restoreBytes().ends_with("\x1b[4;1H"))
      << "what the terminal shows counts, not what the model holds";
}

void randomChange(ScreenModel& model, std::mt19937& rng) {
  // pick(0, 9) gives 1 in 10 a clear, 1 in 10 a cursor change and 8 in 10 a write. Colours 0-31
  // include the bright (8) and blink (16) bits.
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 9)) {
    case 0:
      model.setColours(pick(0, 31), pick(0, 7));
      model.clear();
      break;
    case 1:
      model.setCursorVisible(pick(0, 1) == 1);
      model.setCursorShape(pick(0, 1) == 1 ? CursorShape::Block : CursorShape::Underline);
      break;
    default: {
      model.setColours(pick(0, 31), pick(0, 7));
      model.moveTo(pick(1, 25), pick(1, 80));
      std::string text(static_cast<std::size_t>(pick(1, 90)), ' ');
      // Any byte value may be written, control bytes and 0 and 255 included, at a random place and
      // with up to 90 of them.
      for (char& ch : text) ch = static_cast<char>(pick(0, 255));
      model.write(text);
    }
  }
}

int changedCells(const ScreenModel& before, const ScreenModel& after) {
  // The number of cells a frame after `before` must send, which is checked against `cellsWritten`.
  int n = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) n += before.cell(r, c) == after.cell(r, c) ? 0 : 1;
  return n;
}

void expectShows(const TinyTerminal& term, const ScreenModel& model, const TerminalCaps& caps,
                 int frame) {
  // Every cell must match `expected`. The cursor's position and shape are checked only when it is
  // visible, since a hidden cursor is not moved.
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(term.at(r, c), expected(model.cell(r, c), caps))
          << "frame " << frame << " cell " << r << "," << c;
    }
  }
  ASSERT_EQ(term.cursorVisible(), model.cursorVisible()) << "frame " << frame;
  if (!model.cursorVisible()) return;
  ASSERT_EQ(term.row(), model.row()) << "frame " << frame;
  ASSERT_EQ(term.col(), model.col()) << "frame " << frame;
  const bool block = model.cursorShape() == CursorShape::Block;
  // The strings are the shape bytes less ESC [, as TinyTerminal keeps them.
  const std::string shape = caps.linuxConsole ? (block ? "?6c" : "?2c") : (block ? "2 q" : "4 q");
  ASSERT_EQ(term.shape(), shape) << "frame " << frame;
}

// Whatever the frames, the terminal ends up showing exactly the last one,
// and each frame sends exactly the cells that changed.
TEST(AnsiRenderer, TerminalShowsTheLastFrame) {
  // Between them the four sets cover 8, 16 and 256 colours, blink on and off, UTF-8 and ASCII, and
  // both ways of shaping the cursor.
  const TerminalCaps capsList[] = {{16, true, true, false},
                                   {8, true, true, true},
                                   {256, false, false, false},
                                   {8, false, false, true}};
  // A fixed seed makes a failing frame repeat on every run.
  std::mt19937 rng(20261212);
  for (const auto& caps : capsList) {
    SCOPED_TRACE(testing::Message() << "colours " << caps.colours << " blink " << caps.blink
                                    << " utf8 " << caps.utf8 << " linux " << caps.linuxConsole);
    AnsiRenderer renderer(caps);
    TinyTerminal term;
    ScreenModel model;
    ScreenModel shown = model;
    for (int frame = 0; frame < 300; ++frame) {
      const int changes = std::uniform_int_distribution<int>(0, 4)(rng);
      for (int i = 0; i < changes; ++i) randomChange(model, rng);
      // A forced redraw on frame 0 and every 97th frame stands in for a resize or a stop and
      // continue. Such a frame must clear and write all 2000 (25 x 80) cells, and no other frame
      // may clear.
      const bool full = frame == 0 || frame % 97 == 0;
      if (full) renderer.invalidate();
      term.resetCleared();
      term.feed(renderer.render(model));
      ASSERT_EQ(term.cleared(), full) << "frame " << frame;
      ASSERT_EQ(term.cellsWritten(), full ? 2000 : changedCells(shown, model)) << "frame " << frame;
      expectShows(term, model, caps, frame);
      shown = model;
    }
  }
}

// The words of the notice as one line of text.
std::string joined(const std::vector<std::string>& lines) {
  // Joining with single spaces makes the notice's words comparable however they were wrapped into
  // lines.
  std::string all;
  for (const auto& line : lines) all += (all.empty() ? "" : " ") + line;
  return all;
}

// A terminal smaller than the picture shows a notice centred in it, with
// the size it has and the size needed, and nothing of the picture; once it
// is large enough the picture comes back whole.
TEST(AnsiRenderer, TooSmallTerminalShowsANoticeThenTheWholePicture) {
  struct Case {
    int cols, rows;
    std::string shown;  // the notice's words, read line after line
    int lines;
  };
  // At 40x12, "Terminal too small: 40x12," (26) plus a space plus "TALVEN needs at least 80x25"
  // (27) is 54, which is over 40, so there are two lines. At 20x6 each part wraps at 20: "Terminal
  // too small:", "20x6,", "TALVEN needs at" and "least 80x25". At 12x2 only the first two of four
  // lines are kept.
  const Case cases[] = {
      {60, 20, "Terminal too small: 60x20, TALVEN needs at least 80x25", 1},
      {79, 25, "Terminal too small: 79x25, TALVEN needs at least 80x25", 1},
      {200, 24, "Terminal too small: 200x24, TALVEN needs at least 80x25", 1},
      // Narrower than the sentence: a line for the size found, one for the
      // size needed; narrower still, as many words a line as fit.
      {40, 12, "Terminal too small: 40x12, TALVEN needs at least 80x25", 2},
      {20, 6, "Terminal too small: 20x6, TALVEN needs at least 80x25", 4},
      // Fewer rows than lines: the first lines, the size found among them.
      {30, 1, "Terminal too small: 30x1,", 1},
      {12, 2, "Terminal too small: 12x2,", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
    AnsiRenderer renderer(TerminalCaps{16, true, true, false});
    ScreenModel model;
    for (int r = 1; r <= 25; ++r) model.writeAt(r, 1, "picture row " + std::to_string(r));
    renderer.render(model);

    renderer.setTerminalSize(c.cols, c.rows);
    TinyTerminal small(c.rows, c.cols);
    small.feed(renderer.render(model));
    EXPECT_TRUE(small.cleared());
    EXPECT_FALSE(small.cursorVisible());
    EXPECT_TRUE(small.defaultColours());
    std::vector<std::string> lines;
    int first = 0, last = 0;
    for (int r = 1; r <= c.rows; ++r) {
      const std::string text = small.rowText(r);
      const std::size_t left = text.find_first_not_of(' ');
      if (left == std::string::npos) continue;
      const std::size_t right = text.size() - 1 - text.find_last_not_of(' ');
      // The left margin is (cols - length) / 2 rounded down, so the two margins differ by at most
      // one.
      EXPECT_LE(left > right ? left - right : right - left, 1u) << "row " << r << " centred";
      lines.push_back(text.substr(left, text.size() - left - right));
      if (first == 0) first = r;
      last = r;
    }
    EXPECT_EQ(joined(lines), c.shown);
    EXPECT_EQ(static_cast<int>(lines.size()), c.lines);
    EXPECT_EQ(last - first + 1, c.lines) << "no blank row inside the notice";
    // The blank rows above and below the notice differ by at most one.
    EXPECT_LE(std::abs((first - 1) - (c.rows - last)), 1) << "centred from top to bottom";

    model.writeAt(12, 1, "changed while too small");
    // The notice is already shown, so even a changed model renders nothing until the size changes.
    EXPECT_EQ(renderer.render(model), "") << "the notice stays; the picture waits";
    TinyTerminal ended = small;
    ended.feed(renderer.restoreBytes());
    // When the notice fills the bottom row, as at 30x1 and 12x2, the prompt needs a line feed and
    // one scroll.
    EXPECT_EQ(ended.row(), last < c.rows ? last + 1 : c.rows) << "the prompt under the notice";
    EXPECT_EQ(ended.scrolls(), last < c.rows ? 0 : 1);

    // Back at full size, the next frame clears and sends the whole picture, including the change
    // made while the terminal was too small.
    renderer.setTerminalSize(80, 25);
    TinyTerminal large;
    large.feed(renderer.render(model));
    EXPECT_TRUE(large.cleared());
    EXPECT_EQ(large.cellsWritten(), 2000) << "the whole picture again";
    expectShows(large, model, TerminalCaps{16, true, true, false}, 0);
  }
}

// Each new size that is still too small gets its own notice.
TEST(AnsiRenderer, NoticeFollowsTheSize) {
  // Each new size still too small forgets the old notice. So does `invalidate`, so the next render
  // draws the notice again.
  AnsiRenderer renderer(TerminalCaps{16, true, true, false});
  ScreenModel model;
  renderer.setTerminalSize(60, 20);
  EXPECT_NE(renderer.render(model).find("60x20"), std::string::npos);
  renderer.setTerminalSize(70, 24);
  EXPECT_NE(renderer.render(model).find("70x24"), std::string::npos);
  renderer.invalidate();  // a stop and continue: drawn again
  EXPECT_NE(renderer.render(model).find("70x24"), std::string::npos);
  // Any size at least 80x25 (here 100x30) brings back the picture, starting with a clear.
  renderer.setTerminalSize(100, 30);
  const std::string picture = renderer.render(model);
  EXPECT_EQ(picture.find("too small"), std::string::npos);
  EXPECT_NE(picture.find("\x1b[2J"), std::string::npos);
}

}  // namespace
}  // namespace talven
