#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::VirtualTerminal;

TEST(TrimRight, RemovesTrailingBlanksOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABC   ", "ABC"}, {"   ", ""}, {"", ""}, {"  BO  ", "  BO"}, {"A B", "A B"}, {"A\t", "A\t"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimRight(in), out) << '"' << in << '"';
}

std::vector<KeyCode> typed(const std::string& text) {
  std::vector<KeyCode> keys;
  for (char c : text) keys.push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
  return keys;
}

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<KeyCode> times(int n, KeyCode key) {
  return std::vector<KeyCode>(static_cast<std::size_t>(n), key);
}

struct EditCase {
  std::string name;
  std::string text;
  std::vector<KeyCode> keys;  // Enter is added at the end
  std::string result;
  int position;  // where the cursor stands at the Enter
  int beeps;
  std::string screen = {};  // what the editor left from its column, when it matters
  CursorShape shape = CursorShape::Underline;
};

const std::string Sixteen = "ABCDEFGHIJKLMNOP";

// Every rule of the editor's key table, driven from the editor's own cursor
// column (30) on a row filled with '#' so that what it writes shows.
TEST(EditLine, FollowsItsKeyRules) {
  using namespace keys;
  const std::vector<EditCase> cases = {
      // Typing and the maximum length.
      {"type SMITH", "", typed("SMITH"), "SMITH", 5, 0, "SMITH#"},
      {"17th insert pushes the last off", Sixteen, typed("X"), "XABCDEFGHIJKLMNO", 1, 0},
      {"17th at the end falls off", "", typed(Sixteen + "Q"), Sixteen, 16, 1, Sixteen + "#"},
      {"insert in the middle", "SMTH", {Right, Right, 'I'}, "SMITH", 3, 0},
      {"overtype replaces", "SMITH", {Insert, 'X'}, "XMITH", 1, 0, "", CursorShape::Block},
      {"overtype after the text stores nothing", "",
       typed("ANN") + std::vector<KeyCode>{Insert, 'X'}, "ANN", 4, 0, "ANN#", CursorShape::Block},
      {"overtype at the maximum beeps",
       Sixteen,
       {End, Insert, 'X', 'Y'},
       "ABCDEFGHIJKLMNOX",
       16,
       1,
       "",
       CursorShape::Block},
      {"Insert twice is insert again", "AB", {Insert, Insert, 'X'}, "XAB", 1, 0},
      // Backspace and Delete keep the length on screen.
      {"Backspace on the T", "SMITH", {Right, Right, Right, Backspace}, "SMTH", 2, 0, "SMTH #"},
      {"Backspace at position 0", "SMITH", {Backspace}, "SMITH", 0, 0},
      {"Delete in the middle", "SMITH", {Right, Delete}, "SITH", 1, 0, "SITH #"},
      {"Delete on the last character", "SMITH", {End, Delete}, "SMIT", 4, 0, "SMIT #"},
      {"Delete on an empty text", "", {Delete}, "", 0, 0},
      {"Delete past the end removes nothing",
       "AB",
       {Insert, End, 'X', 'Y', Delete},
       "AX",
       3,
       0,
       "",
       CursorShape::Block},
      // Cursor moves.
      {"Left at position 0", "AB", {Left}, "AB", 0, 0},
      {"Right stops on the last character", "AB", {Right, Right, Right}, "AB", 1, 0},
      {"Right on an empty text", "", {Right}, "", 0, 0},
      {"End then Left", "SMITH", {End, Left}, "SMITH", 3, 0},
      {"Home", "SMITH", {End, Home}, "SMITH", 0, 0},
      {"End on an empty text, then typing", "", typed("") + std::vector<KeyCode>{End, 'A', 'B'},
       "AB", 2, 0},
      // Word moves.
      {"Ctrl-Right once", "ANN MARIE", {CtrlRight}, "ANN MARIE", 4, 0},
      {"Ctrl-Right twice", "ANN MARIE", {CtrlRight, CtrlRight}, "ANN MARIE", 8, 0},
      {"Ctrl-Right three times", "ANN MARIE", times(3, CtrlRight), "ANN MARIE", 8, 0},
      {"Ctrl-Right on an empty text", "", {CtrlRight}, "", 0, 0},
      {"Ctrl-Right over several blanks", "A   B", {CtrlRight}, "A   B", 4, 0},
      {"Ctrl-Left from inside a word", "ANN MARIE",
       times(6, Right) + std::vector<KeyCode>{CtrlLeft}, "ANN MARIE", 0, 0},
      {"Ctrl-Left from a word's start", "ANN MARIE",
       times(4, Right) + std::vector<KeyCode>{CtrlLeft}, "ANN MARIE", 0, 0},
      {"Ctrl-Left to the previous word", "AB CD EF", {End, CtrlLeft}, "AB CD EF", 3, 0},
      {"Ctrl-Left twice", "AB CD EF", {End, CtrlLeft, CtrlLeft}, "AB CD EF", 0, 0},
      {"Ctrl-Left at position 0", "AB", {CtrlLeft}, "AB", 0, 0},
      {"Ctrl-Left past the end of the text",
       "AB",
       {Insert, End, 'B', 'C', CtrlLeft},
       "AB",
       0,
       0,
       "",
       CursorShape::Block},
      // Keys that only beep; the edit goes on.
      {"Esc beeps", "AB", {Esc, 'C'}, "CAB", 1, 1},
      {"F11 beeps", "AB", {F11}, "AB", 0, 1},
      {"control codes beep", "AB", {1, 9, 10, 31}, "AB", 0, 4},
      {"other extended keys beep", "AB", {F1, PageUp, PageDown, Up, Down, CtrlF10}, "AB", 0, 6},
      {"the mouse does nothing, silently",
       "AB",
       {MouseClick, MouseDoubleClick, WheelUp, WheelDown, 'C'},
       "CAB",
       1,
       0},
      // Characters 128-255 are text like any other.
      {"high characters", "", {0x8E, 0xFF}, "\x8E\xFF", 2, 0},
      // Trailing blanks go at the end, leading blanks stay.
      {"blanks", "  BO  ", {}, "  BO", 0, 0},
      {"all blanks", "   ", {}, "", 0, 0},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    term.screen().writeAt(10, 1, std::string(80, '#'));
    term.screen().setColours(11, 3);
    term.screen().moveTo(10, 30);
    for (KeyCode k : c.keys) term.type({k});
    term.type({keys::Enter});
    std::string text = c.text;
    editLine(term, text, 16);
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(term.beeps(), c.beeps) << c.name;
    EXPECT_FALSE(term.keysExhausted()) << c.name;
    EXPECT_EQ(term.screen().row(), 10) << c.name;
    EXPECT_EQ(term.screen().col(), 30 + c.position) << c.name;
    EXPECT_TRUE(term.screen().cursorVisible()) << c.name;
    EXPECT_EQ(term.screen().cursorShape(), c.shape) << c.name;
    EXPECT_EQ(term.text(10, 1, 29), std::string(29, '#')) << c.name;
    if (!c.screen.empty()) {
      EXPECT_EQ(term.text(10, 30, static_cast<int>(c.screen.size())), c.screen) << c.name;
    }
  }
}

// The text is written in the colours current at the call, and the cursor
// is hidden while the text is redrawn and shows the mode by its shape.
TEST(EditLine, DrawsInCallersColoursAndShowsTheMode) {
  VirtualTerminal term{'A', keys::Insert, keys::Enter};
  term.screen().setColours(11, 3);
  term.screen().moveTo(4, 7);
  std::string text;
  editLine(term, text, 16);
  EXPECT_EQ(term.cell(4, 7).ch, 'A');
  EXPECT_EQ(term.cell(4, 7).fg, 11);
  EXPECT_EQ(term.cell(4, 7).bg, 3);
  EXPECT_EQ(term.screen().cursorShape(), CursorShape::Block);
}

struct ReadLineCase {
  std::string name;
  std::vector<KeyCode> keys;  // Enter is added at the end
  std::string result;
  std::string shown;  // row 21 from column 25
};

// The plain line input of the path entry: bytes are echoed and kept as
// typed, Backspace takes back the last one, Esc drops the line, and keys
// that are not characters are ignored rather than echoed.
TEST(ReadLine, TakesTheLineAsTyped) {
  using namespace keys;
  const std::vector<ReadLineCase> cases = {
      {"path", typed("c:\\Paf\\data"), "c:\\Paf\\data", "c:\\Paf\\data#"},
      {"empty", {}, "", "#"},
      {"Backspace", typed("ABC") + std::vector<KeyCode>{Backspace, Backspace, 'D'}, "AD", "AD #"},
      {"Backspace on nothing", std::vector<KeyCode>{Backspace} + typed("A"), "A", "A#"},
      {"Esc drops the line", typed("ABC") + std::vector<KeyCode>{Esc} + typed("X"), "X", "X  #"},
      {"non-characters ignored",
       {'A', 1, 7, 9, 10, F1, Left, Home, Delete, F11, 0x7F, 'B'},
       "A\x7F"
       "B",
       "A\x7F"
       "B#"},
      {"mouse keys ignored",
       {'A', MouseClick, MouseDoubleClick, WheelUp, WheelDown, 'B'},
       "AB",
       "AB#"},
      {"blanks and high bytes kept", typed(" A \x8E"), " A \x8E", " A \x8E#"},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    term.screen().writeAt(21, 1, std::string(80, '#'));
    term.screen().setColours(15, 0);
    term.screen().moveTo(21, 25);
    term.screen().setCursorVisible(false);
    for (KeyCode k : c.keys) term.type({k});
    term.type({keys::Enter});
    EXPECT_EQ(readLine(term), c.result) << c.name;
    EXPECT_FALSE(term.keysExhausted()) << c.name;
    EXPECT_EQ(term.text(21, 25, static_cast<int>(c.shown.size())), c.shown) << c.name;
    EXPECT_FALSE(term.screen().cursorVisible()) << c.name << ": visibility restored";
  }
}

// A long path continues on the next row like a console, and Backspace
// erases back across the row boundary; at the bottom row the screen
// scrolls.
TEST(ReadLine, WrapsAndErasesAcrossRows) {
  {
    VirtualTerminal term;
    term.screen().moveTo(21, 25);
    term.typeText(std::string(56, 'a') + "bcde");
    term.type({keys::Backspace, keys::Backspace, keys::Backspace, keys::Backspace, keys::Backspace,
               keys::Enter});
    EXPECT_EQ(readLine(term), std::string(55, 'a'));
    EXPECT_EQ(term.text(21, 25, 56), std::string(55, 'a') + " ");
    EXPECT_EQ(term.row(22), std::string(80, ' '));
    EXPECT_EQ(term.screen().row(), 21);
    EXPECT_EQ(term.screen().col(), 80);
  }
  {
    VirtualTerminal term;
    term.screen().writeAt(1, 1, "top");
    term.screen().moveTo(25, 70);
    term.typeText("0123456789ABCDE");
    term.type({keys::Backspace, keys::Backspace, keys::Backspace, keys::Backspace, keys::Backspace,
               'Z', keys::Enter});
    EXPECT_EQ(readLine(term), "0123456789Z");
    EXPECT_EQ(term.text(24, 70, 11), "0123456789Z");
    EXPECT_EQ(term.row(25), std::string(80, ' '));
    EXPECT_EQ(term.row(1), std::string(80, ' ')) << "the screen scrolled up one row";
  }
}

}  // namespace
}  // namespace talven
