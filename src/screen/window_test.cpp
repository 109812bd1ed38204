#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::VirtualTerminal;

const std::vector<std::string> LocationLines = {
    "1.  A:                       ", "2.  B:                       ",
    "3.  C:\\PAF\\DATA              ", "4.  Other                    ",
    "0.  Return to System         "};
const std::vector<std::string> CapitaliseLines = {
    "1.  Yes, always              ", "2.  No, leave the case as is ",
    "3.  This choice not used     ", "4.  Change the directory     ",
    "0.  Return to System         "};
constexpr std::string_view LocationTitle = " Where is NAME2.DAT located? ";
constexpr std::string_view CapitaliseTitle = "Should the first letter of each name be capitalized?";

WindowSpec menuAt(int left) {
  WindowSpec w = makeScreenSettings().menuWindow;
  w.left = static_cast<std::int16_t>(left);
  return w;
}

WindowSpec phaseFor(std::string_view title) {
  WindowSpec w = makeScreenSettings().phaseWindow;
  w.left = phaseWindowLeft(title);
  return w;
}

void expectColours(const Cell& cell, int fg, int bg, const std::string& where) {
  EXPECT_EQ(cell.fg, fg) << where;
  EXPECT_EQ(cell.bg, bg) << where;
}

struct GeometryCase {
  std::string name;
  WindowSpec window;
  std::vector<std::string> lines;
  std::string title;
  std::string footer;
  int bottom;
  int right;
  int titleCol;
  int footerCol;
};

// Where the frame, the title, the footer and each line land; the windows
// are the program's own (menus, phase title, message) plus the largest one
// that still fits the screen.
TEST(ShowWindow, PlacesFrameTitleFooterAndLines) {
  const std::string footer = makeScreenSettings().menuFooter;
  WindowSpec message = makeScreenSettings().messageWindow;
  WindowSpec corner = message;
  corner.top = 20;
  corner.left = 1;
  const std::vector<GeometryCase> cases = {
      {"location menu", menuAt(20), LocationLines, std::string(LocationTitle), footer, 14, 57, 24,
       22},
      {"capitalisation menu", menuAt(12), CapitaliseLines, std::string(CapitaliseTitle), footer, 14,
       67, 14, 23},
      {"phase title",
       phaseFor("Gathering information"),
       {"Gathering information"},
       "",
       "",
       23,
       52,
       0,
       0},
      {"message",
       message,
       {std::string(29, 'a'), std::string(29, 'b'), std::string(28, 'c')},
       "Sorry",
       "Hit any key to continue",
       25,
       70,
       52,
       43},
      {"longest message", message, {std::string(36, 'm'), "x", "y"}, "Reminder", "", 25, 77, 54, 0},
      {"bottom row 25 and right column 80",
       corner,
       {std::string(76, 'z'), "z", "z", "z"},
       "",
       "",
       25,
       80,
       0,
       0},
  };
  for (const auto& c : cases) {
    // A message window waits for a key and a menu for its answer; Esc does
    // for both.
    VirtualTerminal term;
    if (c.window.mode != WindowMode::ShowOnly) term.type({keys::Esc});
    WindowSpec w = c.window;
    ASSERT_TRUE(showWindow(term, w, c.lines, c.title, c.footer).proceeds()) << c.name;
    const int top = w.top;
    const int left = w.left;
    EXPECT_EQ(term.text(top, left, 1),
              std::string(1, w.edge == WindowEdge::Double ? '\xC9' : '\xDA'))
        << c.name;
    EXPECT_EQ(term.text(top, c.right, 1),
              std::string(1, w.edge == WindowEdge::Double ? '\xBB' : '\xBF'))
        << c.name;
    EXPECT_EQ(term.text(c.bottom, left, 1),
              std::string(1, w.edge == WindowEdge::Double ? '\xC8' : '\xC0'))
        << c.name;
    EXPECT_EQ(term.text(c.bottom, c.right, 1),
              std::string(1, w.edge == WindowEdge::Double ? '\xBC' : '\xD9'))
        << c.name;
    if (c.right < 80) {
      EXPECT_EQ(term.text(top, c.right + 1, 1), " ") << c.name;
    }
    if (!c.title.empty()) {
      EXPECT_EQ(term.text(top, c.titleCol, static_cast<int>(c.title.size())), c.title) << c.name;
    }
    if (!c.footer.empty()) {
      const int length = static_cast<int>(c.footer.size());
      EXPECT_EQ(term.text(c.bottom, c.footerCol, length), c.footer) << c.name;
    }
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const int row = top + 1 + static_cast<int>(i);
      const int width = c.right - left - 3;
      std::string expected = c.lines[i];
      expected.resize(static_cast<std::size_t>(width), ' ');
      EXPECT_EQ(term.text(row, left + 1, width + 2), " " + expected + " ")
          << c.name << " line " << i + 1;
    }
  }
}

// The phase-title window returns at once with result 0 and draws its
// border in 14 on 1 and its text with the blank on each side in 15 on 1.
TEST(ShowWindow, PhaseTitleWindowReturnsAtOnceInItsColours) {
  VirtualTerminal term;
  WindowSpec w = phaseFor("Gathering information");
  w.result = 7;
  ASSERT_TRUE(showWindow(term, w, {"Gathering information"}, "", "").proceeds());
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(term.keysLeft(), 0u);
  EXPECT_FALSE(term.keysExhausted());
  EXPECT_EQ(term.text(22, 28, 25), "\xB3 Gathering information \xB3");
  EXPECT_EQ(term.text(21, 28, 25), "\xDA" + std::string(23, '\xC4') + "\xBF");
  expectColours(term.cell(21, 40), 14, 1, "top border");
  expectColours(term.cell(22, 28), 14, 1, "left border");
  expectColours(term.cell(22, 29), 15, 1, "blank before text");
  expectColours(term.cell(22, 30), 15, 1, "text");
  expectColours(term.cell(22, 51), 15, 1, "blank after text");
  expectColours(term.cell(22, 52), 14, 1, "right border");
}

// Edge style 0 draws blanks in the frame colours; 1 and 2 their lines.
TEST(ShowWindow, DrawsEachEdgeStyle) {
  struct Case {
    WindowEdge edge;
    std::string top;
    std::string middle;
    std::string bottom;
  };
  const std::vector<Case> cases = {
      {WindowEdge::Blank, "      ", "  ab  ", "      "},
      {WindowEdge::Single, "\xDA\xC4\xC4\xC4\xC4\xBF", "\xB3 ab \xB3", "\xC0\xC4\xC4\xC4\xC4\xD9"},
      {WindowEdge::Double, "\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA ab \xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    WindowSpec w{WindowMode::ShowOnly, c.edge, 2, 3, 12, 2, 10, 5, 0, 0, 9, 1, 11, 6, 0};
    ASSERT_TRUE(showWindow(term, w, {"ab", "c"}, "", "").proceeds()) << c.top;
    // W is 2, so the window spans columns 3 to 8 and rows 2 to 5.
    EXPECT_EQ(term.text(2, 3, 7), c.top + " ") << c.top;
    EXPECT_EQ(term.text(3, 3, 7), c.middle + " ") << c.top;
    EXPECT_EQ(term.text(4, 3, 6), c.middle.substr(0, 2) + "c " + c.middle.substr(4)) << c.top;
    EXPECT_EQ(term.text(5, 3, 7), c.bottom + " ") << c.top;
    expectColours(term.cell(2, 3), 12, 2, "corner");
    expectColours(term.cell(3, 3), 12, 2, "vertical");
    expectColours(term.cell(3, 4), 10, 5, "blank column");
    expectColours(term.cell(3, 7), 10, 5, "blank column");
    expectColours(term.cell(3, 8), 12, 2, "vertical");
  }
}

// Callers draw next in whatever showWindow leaves: the highlight after a
// menu, else the footer, title or frame colours; the cursor is back where
// it was and hidden.
TEST(ShowWindow, LeavesColoursOfLastDrawingAndRestoresCursor) {
  struct Case {
    std::string name;
    WindowMode mode;
    std::string title;
    std::string footer;
    int fg;
    int bg;
  };
  const std::vector<Case> cases = {
      {"footer", WindowMode::ShowOnly, "T", "F", 11, 6},
      {"title only", WindowMode::ShowOnly, "T", "", 9, 1},
      {"neither", WindowMode::WaitForKey, "", "", 12, 2},
      {"menu", WindowMode::Menu, "T", "F", 15, 0},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    if (c.mode != WindowMode::ShowOnly)
      term.type({keys::Esc});  // the key a message or menu waits for
    term.screen().moveTo(17, 66);
    WindowSpec w{c.mode, WindowEdge::Single, 2, 3, 12, 2, 10, 5, 15, 0, 9, 1, 11, 6, 1};
    ASSERT_TRUE(showWindow(term, w, {"Alpha", "Beta"}, c.title, c.footer).proceeds()) << c.name;
    EXPECT_EQ(term.screen().foreground(), c.fg) << c.name;
    EXPECT_EQ(term.screen().background(), c.bg) << c.name;
    EXPECT_EQ(term.screen().row(), 17) << c.name;
    EXPECT_EQ(term.screen().col(), 66) << c.name;
    EXPECT_FALSE(term.screen().cursorVisible()) << c.name;
  }
}

// A title or footer over the border takes its own colours.
TEST(ShowWindow, WritesTitleAndFooterInTheirColours) {
  VirtualTerminal term{' '};  // the key the message waits for
  WindowSpec w = makeScreenSettings().messageWindow;
  w.titleFg = 9;
  w.footerFg = 11;
  ASSERT_TRUE(showWindow(term, w,
                         {std::string(29, 'a'), std::string(29, 'b'), std::string(28, 'c')},
                         "Sorry", "Hit any key to continue")
                  .proceeds());
  expectColours(term.cell(21, 52), 9, 4, "title");
  expectColours(term.cell(21, 51), 14, 4, "border before title");
  expectColours(term.cell(25, 43), 11, 4, "footer");
}

// Mode 1 returns the code of whichever key comes, extended keys included
// and letters unchanged.
TEST(ShowWindow, MessageWindowReturnsTheKeyPressed) {
  for (KeyCode key : {keys::F1, keys::Enter, KeyCode{'a'}, keys::F11, keys::Esc}) {
    VirtualTerminal term{key};
    WindowSpec w = makeScreenSettings().messageWindow;
    ASSERT_TRUE(showWindow(term, w, {"One", "Two", "Three"}, "Sorry", "").proceeds());
    EXPECT_EQ(w.result, key);
    EXPECT_FALSE(term.keysExhausted()) << key;
  }
}

struct FailureCase {
  std::string name;
  WindowSpec window;
  std::vector<std::string> lines;
  std::string message;
};

// The refusals before anything is drawn: the message goes at the cursor in
// the current colours, then a line break, and the screen is otherwise as it
// was.
TEST(ShowWindow, RefusesBadWindowsWithTheirMessages) {
  const std::string offScreen = "Error: Windows - part of window is off screen";
  const WindowSpec base{
      WindowMode::ShowOnly, WindowEdge::Single, 2, 3, 14, 1, 15, 1, 0, 0, 14, 1, 14, 1, 0};
  auto with = [&](int top, int left, int edge) {
    WindowSpec w = base;
    w.top = static_cast<std::int16_t>(top);
    w.left = static_cast<std::int16_t>(left);
    w.edge = static_cast<WindowEdge>(edge);
    return w;
  };
  const std::vector<std::string> four = {"a", "b", "c", "d"};
  const std::vector<FailureCase> cases = {
      {"no lines", base, {}, "Error: Windows - text array dimensioned incorrectly"},
      {"bottom on row 26", with(21, 3, 1), four, offScreen},
      {"right on column 81", with(2, 1, 1), {std::string(77, 'r')}, offScreen},
      {"top 0", with(0, 3, 1), four, offScreen},
      {"left 0", with(2, 0, 1), four, offScreen},
      {"edge 3", with(2, 3, 3), four, "Error: Windows - Edge line type incorrect"},
      {"edge -1", with(2, 3, -1), four, "Error: Windows - Edge line type incorrect"},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    term.screen().setColours(12, 2);
    term.screen().moveTo(5, 3);
    WindowSpec w = c.window;
    const Outcome outcome = showWindow(term, w, c.lines, "", "");
    EXPECT_EQ(outcome.kind(), Outcome::Kind::Silent) << c.name;
    EXPECT_EQ(term.row(5), "  " + c.message + std::string(78 - c.message.size(), ' ')) << c.name;
    expectColours(term.cell(5, 3), 12, 2, c.name);
    EXPECT_EQ(term.screen().row(), 6) << c.name;
    EXPECT_EQ(term.screen().col(), 1) << c.name;
    EXPECT_EQ(term.row(2), std::string(80, ' ')) << c.name;
  }
}

// Each menu line needs a key character of its own; a line whose characters
// are all taken by earlier lines cannot have one.
TEST(ShowWindow, MenuWithoutUniqueCharacterFails) {
  for (const auto& lines :
       std::vector<std::vector<std::string>>{{"X", "X"}, {"ab", "BA", "  Ab"}, {"a", "   "}}) {
    VirtualTerminal term;
    WindowSpec w = menuAt(20);
    const Outcome outcome = showWindow(term, w, lines, "", "");
    EXPECT_EQ(outcome.kind(), Outcome::Kind::Silent) << lines.back();
    EXPECT_NE(term.screen().text().find("Error: Windows - No unique character"), std::string::npos)
        << lines.back();
    EXPECT_EQ(term.keysLeft(), 0u);
    EXPECT_FALSE(term.keysExhausted()) << "the menu must not have waited for a key";
  }
}

struct MenuCase {
  std::string name;
  std::vector<std::string> lines;
  std::int16_t preset;
  std::vector<KeyCode> keys;
  std::int16_t result;
  int highlighted;
};

// Menu keys: a key character chooses at once, Up/Down only move, Enter
// chooses the highlighted line, Esc leaves with -1; lower case acts as
// capitals and other extended keys do nothing.
TEST(ShowWindow, MenuAnswersKeys) {
  const std::vector<std::string> letters = {"  apple", "apricot", "banana", "1. x", "1. y"};
  const std::vector<MenuCase> cases = {
      {"key 3", LocationLines, 1, {'3'}, 3, 3},
      {"key 0 is line 5", LocationLines, 1, {'0'}, 5, 5},
      {"key 4", LocationLines, 1, {'4'}, 4, 4},
      {"Down Down Enter", LocationLines, 1, {keys::Down, keys::Down, keys::Enter}, 3, 3},
      {"Esc", LocationLines, 1, {keys::Esc}, -1, 1},
      {"Up on line 1", LocationLines, 1, {keys::Up, keys::Enter}, 1, 1},
      {"Down past line n",
       LocationLines,
       1,
       {keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter},
       5,
       5},
      {"Down then Up", LocationLines, 1, {keys::Down, keys::Down, keys::Up, keys::Enter}, 2, 2},
      {"ignored keys",
       LocationLines,
       1,
       {keys::PageUp, keys::Home, keys::F1, keys::End, keys::PageDown, keys::Left, keys::Right,
        keys::Insert, keys::Delete, keys::F11, keys::CtrlF10, 'x', ' ', '9', keys::Enter},
       1,
       1},
      {"preset 5", LocationLines, 5, {keys::Enter}, 5, 5},
      {"preset 0", LocationLines, 0, {keys::Enter}, 1, 1},
      {"preset 6", LocationLines, 6, {keys::Enter}, 1, 1},
      {"preset -1", LocationLines, -1, {keys::Enter}, 1, 1},
      {"lower case letter", letters, 1, {'b'}, 3, 3},
      {"second letter is the key", letters, 1, {'p'}, 2, 2},
      {"capital letter", letters, 1, {'A'}, 1, 1},
      {"punctuation is a key", letters, 1, {'.'}, 5, 5},
      {"digit of line 4", letters, 1, {'1'}, 4, 4},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    for (KeyCode k : c.keys) term.type({k});
    WindowSpec w = menuAt(20);
    w.result = c.preset;
    ASSERT_TRUE(showWindow(term, w, c.lines, "", "").proceeds()) << c.name;
    EXPECT_EQ(w.result, c.result) << c.name;
    EXPECT_FALSE(term.keysExhausted()) << c.name;
    EXPECT_EQ(term.keysLeft(), 0u) << c.name;
    for (int line = 1; line <= static_cast<int>(c.lines.size()); ++line) {
      const bool lit = line == c.highlighted;
      const std::string where = c.name + ", line " + std::to_string(line);
      expectColours(term.cell(8 + line, 22), lit ? 15 : 0, lit ? 0 : 7, where);
      expectColours(term.cell(8 + line, 21), 0, 7, where + " blank column");
    }
  }
}

// A key or a mouse event of a test script.
struct Act {
  KeyCode key;
  int row = 0;
  int column = 0;
};

void play(VirtualTerminal& term, const std::vector<Act>& acts) {
  for (const Act& a : acts) {
    if (a.key == keys::MouseClick || a.key == keys::MouseDoubleClick) {
      term.click(a.row, a.column, a.key == keys::MouseDoubleClick);
    } else if (a.key == keys::WheelUp || a.key == keys::WheelDown) {
      term.wheel(a.key == keys::WheelUp, a.row, a.column);
    } else {
      term.type({a.key});
    }
  }
}

struct MouseMenuCase {
  std::string name;
  std::int16_t preset;
  std::vector<Act> acts;
  std::int16_t result;
  int highlighted;
};

// The location menu as the program shows it: lines on rows 9-13, the frame
// from column 20 to column 57 (the footer is its longest text). A click
// between the side borders chooses its line as the line's key would; a
// click on the frame or outside it does nothing; the second press of a
// double click does nothing (its first press chose already); the wheel
// does nothing.
TEST(ShowWindow, MenuAnswersTheMouse) {
  using namespace keys;
  const std::vector<MouseMenuCase> cases = {
      {"click on line 3", 1, {{MouseClick, 11, 30}}, 3, 3},
      {"click on line 1 by the left border", 1, {{MouseClick, 9, 21}}, 1, 1},
      {"click on line 5 by the right border", 1, {{MouseClick, 13, 56}}, 5, 5},
      {"click on line 2 after the text", 3, {{MouseClick, 10, 52}}, 2, 2},
      {"click after Down Down", 1, {{Down}, {Down}, {MouseClick, 12, 40}}, 4, 4},
      {"click on the left border", 1, {{MouseClick, 11, 20}, {Enter}}, 1, 1},
      {"click on the right border", 1, {{MouseClick, 11, 57}, {Enter}}, 1, 1},
      {"click on the top border", 1, {{MouseClick, 8, 30}, {Enter}}, 1, 1},
      {"click on the bottom border", 1, {{MouseClick, 14, 30}, {Enter}}, 1, 1},
      {"click outside the window", 1, {{MouseClick, 20, 30}, {MouseClick, 11, 70}, {Enter}}, 1, 1},
      {"double click on a line", 1, {{MouseDoubleClick, 11, 30}, {Down}, {Enter}}, 2, 2},
      {"wheel on a line", 1, {{WheelDown, 11, 30}, {WheelUp, 11, 30}, {Down}, {Enter}}, 2, 2},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    play(term, c.acts);
    WindowSpec w = menuAt(20);
    w.result = c.preset;
    ASSERT_TRUE(showWindow(term, w, LocationLines, LocationTitle, makeScreenSettings().menuFooter)
                    .proceeds())
        << c.name;
    EXPECT_EQ(w.result, c.result) << c.name;
    EXPECT_FALSE(term.keysExhausted()) << c.name;
    EXPECT_EQ(term.keysLeft(), 0u) << c.name;
    for (int line = 1; line <= 5; ++line) {
      const bool lit = line == c.highlighted;
      expectColours(term.cell(8 + line, 22), lit ? 15 : 0, lit ? 0 : 7,
                    c.name + ", line " + std::to_string(line));
    }
  }
}

// A message goes on at any key or at a click, not at a turn of the wheel
// or at a double click (whose first press was meant for the screen before).
TEST(ShowWindow, MessageGoesOnAtAKeyOrAClick) {
  using namespace keys;
  struct Case {
    std::string name;
    std::vector<Act> acts;
    KeyCode result;
  };
  const std::vector<Case> cases = {
      {"a key", {{'x'}}, 'x'},
      {"a click anywhere", {{MouseClick, 25, 80}}, MouseClick},
      {"the wheel, then a key", {{WheelUp, 5, 5}, {WheelDown, 5, 5}, {Enter}}, Enter},
      {"a double click, then a click", {{MouseDoubleClick, 5, 5}, {MouseClick, 6, 6}}, MouseClick},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    play(term, c.acts);
    WindowSpec w = makeScreenSettings().messageWindow;
    ASSERT_TRUE(showWindow(term, w, {"Not found"}, "", "Hit any key to continue").proceeds())
        << c.name;
    EXPECT_EQ(w.result, c.result) << c.name;
    EXPECT_EQ(term.keysLeft(), 0u) << c.name;
    EXPECT_FALSE(term.keysExhausted()) << c.name;
  }
}

// The highlight covers the line padded to the window's width, from the
// column after the blank; the blank columns keep the text colours.
TEST(ShowWindow, HighlightSpansThePaddedLine) {
  VirtualTerminal term{keys::Down, keys::Esc};
  WindowSpec w = menuAt(20);
  ASSERT_TRUE(showWindow(term, w, LocationLines, LocationTitle, makeScreenSettings().menuFooter)
                  .proceeds());
  EXPECT_EQ(term.text(10, 22, 34), LocationLines[1] + "     ");
  expectColours(term.cell(10, 21), 0, 7, "left blank");
  for (int col = 22; col <= 55; ++col) expectColours(term.cell(10, col), 15, 0, "highlight");
  expectColours(term.cell(10, 56), 0, 7, "right blank");
  expectColours(term.cell(9, 22), 0, 7, "line 1 after moving away");
}

}  // namespace
}  // namespace talven
