/*
 * Tests the name browser in three ways: the paging state on its own, the three-wide count format,
 * and whole browseNames runs on a virtual terminal fed with queued keys. The screen tests queue
 * keys, run the browser on a table built by the test helpers, then read the terminal's cells, rows
 * and beeps and the table's counts. Every run ends on a queued Esc, since the browser returns only
 * on Esc. Each run needs a ChangeList opened in a temporary directory first.
 */
#include "review/name_browser.h"

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "review/review.h"
#include "review/review_test_util.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::makeNumberedTable;
using testing::TempDir;
using testing::VirtualTerminal;

using testing::Press;

// A page holds 80 names in four columns of 20, filled down each column. Down from row 20 goes to
// the next column's top (20 to 21), and Up from row 1 goes to the previous column's bottom (21 to
// 20).
TEST(NameBrowserState, PagesAndMovesTheHighlight) {
  using namespace keys;
  struct Case {
    const char* what;
    std::int32_t names;
    std::int32_t startPage;
    std::vector<Press> presses;
    std::int32_t pageTop;
    std::int32_t highlighted;
  };
  // Traced, "Right past the end": Right twice from 81 reaches 121. Down 14 reaches 135, and Right
  // would land on 155, past 150, so the highlight falls to row 16 of the first column, 96. "PgUp
  // from 241": that page draws 241 to 250, so the new page ends 80 earlier, at 170, and begins at
  // 91.
  const Case cases[] = {
      // One name: nothing moves, every paging key but PgDn shows the same page.
      {"N=1 arrows", 1, 1, {{Up}, {Down}, {Left}, {Right}}, 1, 1},
      {"N=1 Home End PgUp PgDn", 1, 1, {{Home}, {End}, {PageUp}, {PageDown}}, 1, 1},
      {"N=80 PgDn ignored", 80, 1, {{Down, 5}, {PageDown}}, 1, 6},
      {"N=80 End", 80, 1, {{End}}, 1, 1},
      {"N=81 PgDn", 81, 1, {{PageDown}}, 81, 81},
      {"N=81 single name", 81, 81, {{Up}, {Down}, {Left}, {Right}}, 81, 81},
      // PgUp counts back from the last name drawn.
      {"N=250 pages", 250, 1, {{PageDown, 3}}, 241, 241},
      {"N=250 PgUp from 241", 250, 241, {{PageUp}}, 91, 91},
      {"N=250 PgUp from 81", 250, 81, {{PageUp}}, 1, 1},
      {"N=250 PgUp from 1", 250, 1, {{PageUp}}, 1, 1},
      {"N=100 End", 100, 1, {{End}}, 21, 21},
      {"N=100 Home", 100, 21, {{Down, 3}, {Home}}, 1, 1},
      // The page of 81 to 150: the fourth column holds 141 to 150.
      {"70 names, Right past the end", 150, 81, {{Right, 2}, {Down, 14}, {Right}}, 81, 96},
      {"70 names, Left to an empty cell", 150, 81, {{Down, 11}, {Left}}, 81, 92},
      {"70 names, Down past the end", 150, 81, {{Right, 3}, {Down, 9}, {Down}}, 81, 150},
      {"70 names, Down into an empty column", 150, 81, {{Right, 2}, {Down, 19}, {Down}}, 81, 141},
      // Full page: wrapping between columns and rows.
      {"Up from row 1 of column 2", 80, 1, {{Right}, {Up}}, 1, 20},
      {"Up from the first cell", 80, 1, {{Up}}, 1, 1},
      {"Down from row 20", 80, 1, {{Down, 19}, {Down}}, 1, 21},
      {"Down from the last cell", 80, 1, {{End}, {Right, 3}, {Down, 19}, {Down}}, 1, 80},
      {"Right in the fourth column", 80, 1, {{Right, 3}, {Down, 4}, {Right}}, 1, 6},
      {"Right on the last cell", 80, 1, {{Right, 3}, {Down, 19}, {Right}}, 1, 80},
      {"Left in the first column", 80, 1, {{Down}, {Left}}, 1, 61},
      {"Left from the first cell", 80, 1, {{Left}}, 1, 1},
      {"Left in another column", 80, 1, {{Right, 2}, {Left}}, 1, 21},
      // Short last page: Right falls back to the next row's first column.
      {"Right to an empty cell", 5, 1, {{Down, 2}, {Right}}, 1, 4},
      {"Right at the last name", 5, 1, {{Down, 4}, {Right}}, 1, 5},
  };
  // Each case starts from a fresh state over its own count of names, so nothing carries over
  // between cases. As the single-name case at 81 shows, showPageFrom puts the highlight on the
  // page top too.
  for (const Case& c : cases) {
    NameBrowserState state(c.names);
    state.showPageFrom(c.startPage);
    for (const Press& press : c.presses) {
      for (int i = 0; i < press.times; ++i) state.onKey(press.key);
    }
    EXPECT_EQ(state.pageTop(), c.pageTop) << c.what;
    EXPECT_EQ(state.highlightPosition(), c.highlighted) << c.what;
  }
}

// Counts from -99 to 999 are right-aligned in three characters. Any other count is written in full
// after a percent sign, so 1000 gives the five-character "%1000".
TEST(FormatCount, RightAlignsInThreeOrMarksTheOverflow) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "  0"},   {7, "  7"},      {999, "999"},    {-5, " -5"},
      {-99, "-99"}, {1000, "%1000"}, {-100, "%-100"}, {65535, "%65535"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(formatCount(count), text) << count;
}

class NameBrowserScreen : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(changes_.open(fs_, dir_.dosPath()).proceeds()); }

  Outcome browse(NameTable& table, std::int32_t n) {
    return browseNames(term_, settings_, table, n, changes_);
  }

  // Members are built in declaration order and destroyed in reverse, so the directory exists
  // before changes_ is opened on its path and outlives it.
  TempDir dir_;
  PosixFileSystem fs_;
  ChangeList changes_;
  ScreenSettings settings_ = makeScreenSettings();
  VirtualTerminal term_;
};

// Each cell is 20 columns wide: the 16-character name field, the three-wide count and a blank. The
// cells start at columns 1, 21, 41 and 61, and with 81 names the first page shows 1 to 80.
TEST_F(NameBrowserScreen, DrawsNamesCountsAndHelpLines) {
  NameTable table = makeNumberedTable(81);
  auto setCount = [&](std::int32_t position, std::int32_t count) {
    NameRecord record = table.get(position);
    record.useCount = count;
    table.put(position, record);
  };
  setCount(1, -5);
  setCount(2, 1000);   // runs on into the second column, which covers it
  setCount(61, 1000);  // cut at the screen's edge
  term_.type({keys::Esc});
  ASSERT_TRUE(browse(table, 81).proceeds());

  EXPECT_EQ(term_.text(1, 1, 20), "N0001            -5 ");
  // Traced: "%1000" starts at column 17 and would end at 21. The second column writes N0022 from
  // column 21, leaving "%100".
  EXPECT_EQ(term_.text(2, 1, 25), "N0002           %100N0022");
  EXPECT_EQ(term_.text(1, 61, 20), "N0061           %100");
  EXPECT_EQ(term_.text(2, 1, 5), "N0002");
  EXPECT_EQ(term_.text(20, 61, 20), "N0080             1 ");
  // Row 21 shows the highlighted name's similar spellings (tested below):
  // none here, as names that differ in digits alone are different people.
  EXPECT_EQ(term_.row(21), std::string(80, ' '));
  auto line = [](int column, std::string text) {
    text.insert(0, static_cast<std::size_t>(column - 1), ' ');
    text.resize(80, ' ');
    return text;
  };
  EXPECT_EQ(
      term_.row(22),
      line(5, "Use <PageUp>, <PageDown> to view names, \x18 \x19 \x1A \x1B to high light names,"));
  EXPECT_EQ(term_.row(23), line(10, "<Esc> to quit, <Ctrl-F10> to delete the highlighted name,"));
  EXPECT_EQ(term_.row(24),
            line(8, "and <Home> and <End> to go to the beginning and end of names."));
  // Position 1 is lit. Column 19 holds the 5 of "-5", so the highlight colours span the name and
  // the count but not the trailing blank.
  const Cell highlighted = term_.cell(1, 19);
  const Cell normal = term_.cell(2, 1);
  EXPECT_EQ(highlighted, (Cell{'5', 14, 4}));
  EXPECT_EQ(term_.cell(1, 20).bg, 1);  // the blank after the count is not part of the cell
  EXPECT_EQ(normal, (Cell{'N', 7, 1}));
  EXPECT_EQ(term_.cell(25, 80), (Cell{' ', 7, 1}));
  EXPECT_FALSE(term_.screen().cursorVisible());
}

// Two PgDn keys show the page from 161, and Right twice reaches 201 at the top of the third
// column. Six Downs then reach row 7, position 207, which Ctrl-F10 deletes, turning its count 1
// into -1.
TEST_F(NameBrowserScreen, RedrawsThePageWithTheHighlightKeptAfterAnAction) {
  NameTable table = makeNumberedTable(250);
  // Page of 161, row 7 of the third column: position 207.
  term_.type({keys::PageDown, keys::PageDown, keys::Right, keys::Right});
  for (int i = 0; i < 6; ++i) term_.type({keys::Down});
  term_.type({keys::CtrlF10, keys::Esc});
  ASSERT_TRUE(browse(table, 250).proceeds());

  EXPECT_EQ(table.get(207).useCount, -1);
  EXPECT_EQ(changes_.count(), 1);
  EXPECT_EQ(term_.text(7, 41, 19), "N0207            -1");
  EXPECT_EQ(term_.cell(7, 41), (Cell{'N', 14, 4}));
  EXPECT_EQ(term_.cell(1, 1), (Cell{'N', 7, 1}));
  EXPECT_EQ(term_.text(1, 1, 5), "N0161");
  // Row 10 of the second column on the page from 161 is 161 + 20 + 9 = 190. Seeing it drawn
  // plainly shows the page was redrawn after the action.
  EXPECT_EQ(term_.text(10, 21, 20), "N0190             1 ");  // the box is gone
  EXPECT_FALSE(term_.keysExhausted());
}

// Enter on NAME at position 2 is refused with a window that F1 closes. The highlight must stay on
// row 2 rather than return to the first name.
TEST_F(NameBrowserScreen, KeepsTheHighlightAfterARefusal) {
  NameTable table = testing::makeTable({{"Adams", 1}, {"NAME", 0}, {"Zimmer", 2}});
  term_.type({keys::Down, keys::Enter, keys::F1, keys::Esc});  // F1 closes the "Sorry" window
  ASSERT_TRUE(browse(table, 3).proceeds());
  EXPECT_EQ(term_.appearances("Name is a special case in the"), 1);
  EXPECT_EQ(term_.cell(2, 1), (Cell{'N', 14, 4}));
  EXPECT_EQ(term_.cell(1, 1), (Cell{'A', 7, 1}));
  EXPECT_EQ(term_.row(25).substr(0, 31), "Type to find a name; <F3> <Shif");
  EXPECT_FALSE(term_.keysExhausted());
}

// The names of the find cases in table order: sorted as the sort leaves
// them, with names that begin with a blank, a bracket, digits and code
// page 437 letters, and a page break between Brown and Carter. Position 90
// ("Zed") was renamed from "Cooper" and so stands out of order.
std::vector<testing::NameEntry> findTableNames() {
  // Four names come before the Bell run of 75, so Brown is position 80, the last of the first
  // page, and Carter opens the second page at 81. There are 92 names in all.
  std::vector<testing::NameEntry> names = {{" Blank", 1}, {"007", 1}, {"Adams", 1}, {"Anne", 1}};
  for (int i = 1; i <= 75; ++i) {
    std::string digits = std::to_string(i);
    names.push_back({"Bell" + std::string(3 - digits.size(), '0') + digits, 1});
  }
  for (const char* name : {"Brown", "Carter", "Cole", "MacDonald", "Smith", "SMITH", "Smithers",
                           "Smyth", "Taylor", "Zed", "[Bracket", "\x99zdemir", "\x9Aller"}) {
    names.push_back({name, 1});
  }
  return names;
}

// The name in the highlighted cell of the screen, "" when none is lit.
std::string highlightedName(const VirtualTerminal& term, const ScreenSettings& settings) {
  // Only the first cell of each of the four column starts is tested against the highlight colours.
  // The first match ends the scan.
  for (int row = 1; row <= NameBrowserState::Rows; ++row) {
    for (int column = 1; column <= 61; column += 20) {
      const Cell cell = term.cell(row, column);
      if (cell.fg == settings.highlightColours.fg && cell.bg == settings.highlightColours.bg) {
        return trimRight(term.text(row, column, 16));
      }
    }
  }
  return "";
}

// A found name off the current page becomes the new page top. Within the page the top stays: "s"
// opens the page at Smith, and "smithe" then moves to Smithers on that page.
TEST_F(NameBrowserScreen, TypingJumpsToTheFirstNameThatBeginsSo) {
  using namespace keys;
  struct Case {
    const char* what;
    std::string typed;          // typed characters, one key each
    std::vector<KeyCode> then;  // keys after them
    std::string highlighted;    // the name lit at the end
    std::string pageTop;        // the name in the first cell
    std::string row25;          // shown on row 25 before the end
  };
  // Traced: no name begins with "smitz", so the first name in table order that sorts after it,
  // Smyth, is lit. "\xFF" sorts after every name, so findName falls back to the last position, 92.
  const Case cases[] = {
      {"a letter, on the page", "a", {}, "Adams", " Blank", "Find: a "},
      {"case folded, onto the next page", "SMI", {}, "Smith", "Smith", "Find: SMI "},
      {"a longer prefix moves within the page", "smithe", {}, "Smithers", "Smith", "Find: smithe "},
      {"a blank after the first character", "smith ", {}, "Smith", "Smith", "Find: smith  "},
      {"a leading blank is not taken", " bl", {}, "Brown", " Blank", "Find: bl   (no name"},
      {"nothing begins so: where it would sort",
       "smitz",
       {},
       "Smyth",
       "Smith",
       "Find: smitz   (no name begins so)"},
      {"after every name but the code page 437 ones",
       "~",
       {},
       "\x99zdemir",
       "\x99zdemir",
       "Find: ~   (no name"},
      {"digits", "00", {}, "007", " Blank", "Find: 00 "},
      {"a bracket", "[", {}, "[Bracket", "[Bracket", "Find: [ "},
      {"a code page 437 letter", "\x9A", {}, "\x9Aller", "\x9Aller", "Find: \x9A "},
      {"the renamed name out of order", "z", {}, "Zed", "Zed", "Find: z "},
      {"Backspace shortens and jumps again", "smy", {Backspace}, "Smith", "Smith", "Find: sm "},
      {"Backspace to empty keeps the highlight",
       "car",
       {Backspace, Backspace, Backspace},
       "Carter",
       "Carter",
       "Type to find a name"},
      {"Esc with a find text only clears it",
       "cole",
       {Esc},
       "Cole",
       "Carter",
       "Type to find a name"},
      {"a named key clears it and does its work",
       "adams",
       {Down},
       "Anne",
       " Blank",
       "Type to find a name"},
      {"the last name of the page", "bell075", {}, "Bell075", " Blank", "Find: bell075 "},
      {"past the end of everything", "\xFF", {}, "\x9Aller", "\x9Aller", "(no name begins so)"},
  };
  for (const Case& c : cases) {
    const std::vector<testing::NameEntry> entries = findTableNames();
    NameTable table = testing::makeTable(entries);
    VirtualTerminal term;
    // The unsigned char cast makes bytes above 127 into key codes 128 to 255 rather than negative
    // values.
    for (char ch : c.typed) term.type({static_cast<KeyCode>(static_cast<unsigned char>(ch))});
    for (KeyCode key : c.then) term.type({key});
    term.type({Esc, Esc});  // the first may only clear the find text
    ChangeList changes;
    TempDir dir;
    ASSERT_TRUE(changes.open(fs_, dir.dosPath()).proceeds());
    ASSERT_TRUE(
        browseNames(term, settings_, table, static_cast<std::int32_t>(entries.size()), changes)
            .proceeds())
        << c.what;
    EXPECT_EQ(highlightedName(term, settings_), c.highlighted) << c.what;
    EXPECT_EQ(trimRight(term.text(1, 1, 16)), c.pageTop) << c.what;
    // The row-25 text is checked with appearances rather than on the final row, because the
    // closing Escs may clear the find text before the run ends.
    EXPECT_GE(term.appearances(c.row25), 1) << c.what;
    // Rows 22 to 24 stay as the browser has always drawn them.
    EXPECT_EQ(term.row(22).substr(4, 10), "Use <PageU") << c.what;
    EXPECT_EQ(term.row(23).substr(9, 13), "<Esc> to quit") << c.what;
    EXPECT_EQ(term.row(24).substr(7, 8), "and <Hom") << c.what;
  }
}

// 1 Adams, 2 Catherine, 3 Jonh, 4 John, 5 Katherine, 6 Smith, 7 Smithe,
// 8 Smyth, 9 Zimmer: Catherine/Katherine, Jonh/John and the three Smiths
// are likely spellings of one another.
std::vector<testing::NameEntry> similarTableNames() {
  return {{"Adams", 4},  {"Catherine", 2}, {"Jonh", 1},  {"John", 30}, {"Katherine", 5},
          {"Smith", 12}, {"Smithe", 1},    {"Smyth", 3}, {"Zimmer", 2}};
}

// Each case starts on Adams. Traced, Shift-F3 wraps back past Zimmer, which has no similar
// spelling, to Smyth. Smyth's only similar name is Smith, since Smithe is two edits away and a
// five-letter text allows one.
TEST_F(NameBrowserScreen, ShowsSimilarSpellingsAndF3VisitsThem) {
  using namespace keys;
  constexpr KeyCode F3 = extended(0x3D), ShiftF3 = extended(0x56);
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    std::string highlighted;
    std::string row21;
    int beeps;
  };
  // Traced: Down twice reaches Jonh, and Ctrl-F10 marks it. F3 then skips John, whose only similar
  // name is now marked, and stops at Katherine.
  const Case cases[] = {
      {"a name without similar spellings", {}, "Adams", "", 0},
      {"Down onto one with", {Down}, "Catherine", "Similar:  Katherine 5", 0},
      {"F3 goes to the next name that has one", {F3, F3}, "Jonh", "Similar:  John 30", 0},
      {"Shift-F3 goes back, round the start", {ShiftF3}, "Smyth", "Similar:  Smith 12", 0},
      {"three spellings",
       {Down, Down, Down, Down, Down},
       "Smith",
       "Similar:  Smithe 1  Smyth 3",
       0},
      {"a marked name is offered no more",
       {Down, Down, Down, Down, Down, Down, CtrlF10, Up},
       "Smith",
       "Similar:  Smyth 3",
       0},
      {"F3 skips a name whose only similar name is marked",
       {Down, Down, CtrlF10, F3},
       "Katherine",
       "Similar:  Catherine 2",
       0},
  };
  for (const Case& c : cases) {
    const std::vector<testing::NameEntry> entries = similarTableNames();
    NameTable table = testing::makeTable(entries);
    VirtualTerminal term;
    for (KeyCode key : c.keys) term.type({key});
    term.type({Esc});
    ChangeList changes;
    TempDir dir;
    ASSERT_TRUE(changes.open(fs_, dir.dosPath()).proceeds());
    ASSERT_TRUE(
        browseNames(term, settings_, table, static_cast<std::int32_t>(entries.size()), changes)
            .proceeds())
        << c.what;
    EXPECT_EQ(highlightedName(term, settings_), c.highlighted) << c.what;
    EXPECT_EQ(trimRight(term.row(21)), c.row21) << c.what;
    EXPECT_EQ(term.beeps(), c.beeps) << c.what;
  }
}

// F3 beeps once, since no two names here are similar. Brown is then renamed in place to Smyth, and
// the similar line must list Smith, so the lookup follows renames.
TEST_F(NameBrowserScreen, F3BeepsWhenNoNameHasASimilarSpellingAndARenameIsFollowed) {
  NameTable table = testing::makeTable({{"Adams", 1}, {"Brown", 2}, {"Smith", 3}});
  constexpr KeyCode F3 = keys::extended(0x3D);
  // F3 finds nothing; Brown renamed in place to Smyth then has Smith.
  term_.type({F3, keys::Down, keys::Enter});
  term_.typeText("Smyth");
  term_.type({keys::Enter, keys::Esc});
  ASSERT_TRUE(browse(table, 3).proceeds());
  EXPECT_EQ(term_.beeps(), 1);
  EXPECT_EQ(highlightedName(term_, settings_), "Smyth");
  EXPECT_EQ(trimRight(term_.row(21)), "Similar:  Smith 3");
}

// Anderson, lit at position 1, has eleven similar spellings, each with count 1000, which prints
// five characters wide. Together they overflow row 21, which must stay within 79 characters and
// say how many more there are.
TEST_F(NameBrowserScreen, TheSimilarLineSaysHowManyMoreDoNotFit) {
  std::vector<testing::NameEntry> entries = {{"Anderson", 1}};
  for (const char* name : {"Andersen", "Andersan", "Andersin", "Andersun", "Anderzon", "Endersen",
                           "Andarson", "Anderssen", "Andersson", "Andreson", "Andersom"}) {
    entries.push_back({name, 1000});
  }
  NameTable table = testing::makeTable(entries);
  term_.type({keys::Esc});
  ASSERT_TRUE(browse(table, static_cast<std::int32_t>(entries.size())).proceeds());
  const std::string row = trimRight(term_.row(21));
  EXPECT_EQ(row.substr(0, 10), "Similar:  ");
  EXPECT_LE(row.size(), 79u);
  EXPECT_NE(row.find(" more"), std::string::npos) << row;
}

}  // namespace
}  // namespace talven
