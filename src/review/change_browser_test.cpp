/*
 * Checks the change-list browser at two levels. The ChangeBrowserState tests drive the page and
 * highlight arithmetic on its own, through tables of key presses and mouse keys, and compare the
 * page top and the highlighted change afterwards. The screen tests record changes into a real list
 * file in a temporary directory and feed keys and clicks to a virtual terminal. They then run
 * browseChanges and compare the rows, the cell colours, the name table's counts and the bytes of
 * CHANGES.LST.
 */
#include "review/change_browser.h"

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "platform/posix_file_system.h"
#include "review/review.h"
#include "review/review_test_util.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::contents;
using testing::makeTable;
using testing::readBytes;
using testing::TempDir;
using testing::VirtualTerminal;

using testing::Press;

TEST(ChangeBrowserState, TurnsPagesCountedFromTheLastChangeDrawn) {
  using namespace keys;
  struct Case {
    const char* what;
    std::int32_t changes;
    std::int32_t startPage;
    std::vector<Press> presses;
    std::int32_t pageTop;
    std::int32_t highlighted;
  };
  // With 20 per page: End goes to count - 20 + 1 (26 for 45). PgUp goes to last drawn - 39 unless
  // that is 1 or less (from 41, last 45 gives 6). Up on row 1 goes to last - 20 (from 21, last 40
  // gives 20). Down on row 20 goes to last - 18 (40 gives 22). With 21 changes, Down on row 20
  // lands at or below 1, so the first page comes back with the highlight on its first row.
  const Case cases[] = {
      {"n=20 PgDn ignored", 20, 1, {{Down, 3}, {PageDown}}, 1, 4},
      {"n=20 Down on row 20", 20, 1, {{Down, 19}, {Down}}, 1, 20},
      {"n=20 End", 20, 1, {{End}}, 1, 1},
      {"n=21 Down on row 20", 21, 1, {{Down, 19}, {Down}}, 1, 1},
      {"n=21 PgDn", 21, 1, {{PageDown}}, 21, 21},
      {"n=21 Down on the last change", 21, 21, {{Down}}, 21, 21},
      {"n=45 Down on row 20", 45, 21, {{Down, 19}, {Down}}, 22, 22},
      {"n=45 Up on row 1", 45, 21, {{Up}}, 20, 20},
      {"n=45 PgUp from 41", 45, 41, {{PageUp}}, 6, 6},
      {"n=45 Up on row 1 from 41", 45, 41, {{Up}}, 25, 25},
      {"n=45 End", 45, 1, {{End}}, 26, 26},
      {"n=45 Home", 45, 41, {{Down, 2}, {Home}}, 1, 1},
      {"n=45 PgUp from 21", 45, 21, {{PageUp}}, 1, 1},
      {"n=45 Up within the page", 45, 21, {{Down, 5}, {Up, 2}}, 21, 24},
      {"n=45 Down stops at n", 45, 41, {{Down, 9}}, 41, 45},
      {"n=45 Up on row 1 of the first page", 45, 1, {{Up}}, 1, 1},
  };
  // Each case starts from a fresh state showing startPage, with the highlight on that page's first
  // row.
  for (const Case& c : cases) {
    ChangeBrowserState state(c.changes);
    state.showPageFrom(c.startPage);
    for (const Press& press : c.presses) {
      // The effects of these presses are not checked; only the position after all of them is
      // compared.
      for (int i = 0; i < press.times; ++i) state.onKey(press.key);
    }
    EXPECT_EQ(state.pageTop(), c.pageTop) << c.what;
    EXPECT_EQ(state.highlighted(), c.highlighted) << c.what;
  }
}

// The mouse after some keys: a click on a change's row moves the highlight
// there, a double click does the same, rows without a change and the help
// lines take no click; the wheel turns pages as PgUp and PgDn do.
TEST(ChangeBrowserState, AnswersTheMouse) {
  using namespace keys;
  struct Case {
    const char* what;
    std::int32_t changes;
    std::int32_t startPage;
    std::vector<Press> presses;
    KeyCode mouse;
    int row;
    ChangeKeyEffect effect;
    std::int32_t pageTop;
    std::int32_t highlighted;
  };
  using E = ChangeKeyEffect;
  // A click must fall on rows 1 to last - top + 1 and off the highlight; from 41 with 45 changes,
  // only rows 1 to 5 count. The wheel ignores the row it is given and puts the highlight on the
  // first row of the new page, as the 21, 21 of the wheel-down case shows.
  const Case cases[] = {
      {"click on row 5", 45, 21, {}, MouseClick, 5, E::HighlightMoved, 21, 25},
      {"click on row 20", 45, 21, {}, MouseClick, 20, E::HighlightMoved, 21, 40},
      {"click on row 1 after Down", 45, 21, {{Down, 3}}, MouseClick, 1, E::HighlightMoved, 21, 21},
      {"click on the highlighted row", 45, 21, {{Down, 3}}, MouseClick, 4, E::None, 21, 24},
      {"click under the page", 45, 21, {}, MouseClick, 21, E::None, 21, 21},
      {"click on a help line", 45, 21, {{Down}}, MouseClick, 22, E::None, 21, 22},
      {"click on the last change", 45, 41, {}, MouseClick, 5, E::HighlightMoved, 41, 45},
      {"click under the last change", 45, 41, {}, MouseClick, 6, E::None, 41, 41},
      {"double click on row 3", 45, 21, {}, MouseDoubleClick, 3, E::HighlightMoved, 21, 23},
      {"wheel down", 45, 1, {{Down, 2}}, WheelDown, 12, E::NewPage, 21, 21},
      {"wheel down on the last page", 45, 41, {{Down}}, WheelDown, 1, E::None, 41, 42},
      {"wheel up from 41", 45, 41, {}, WheelUp, 1, E::NewPage, 6, 6},
      {"wheel up from 21", 45, 21, {}, WheelUp, 25, E::NewPage, 1, 1},
  };
  for (const Case& c : cases) {
    ChangeBrowserState state(c.changes);
    state.showPageFrom(c.startPage);
    for (const Press& press : c.presses) {
      for (int i = 0; i < press.times; ++i) state.onKey(press.key);
    }
    // onKey reads only the row of the position, so the column 10 plays no part.
    EXPECT_EQ(state.onKey(c.mouse, MousePosition{c.row, 10}), c.effect) << c.what;
    EXPECT_EQ(state.pageTop(), c.pageTop) << c.what;
    EXPECT_EQ(state.highlighted(), c.highlighted) << c.what;
  }
}

class ChangeBrowserScreen : public ::testing::Test {
 protected:
  // Each test gets its own empty list file in a fresh temporary directory.
  void SetUp() override { ASSERT_TRUE(changes_.open(fs_, dir_.dosPath()).proceeds()); }

  // Records (h, f) and marks the name at h as the name browser does.
  void record(std::int32_t h, std::int32_t f) {
    std::string reason;
    ASSERT_TRUE(changes_.append(table_, h, f, reason)) << reason;
    // The negated count is the mark that a Delete in the browser takes off again.
    NameRecord name = table_.get(h);
    name.useCount = -name.useCount;
    table_.put(h, name);
  }

  Outcome browse() { return browseChanges(term_, settings_, table_, changes_); }

  // Pads the expected text to the 80 bytes that a row of the screen holds.
  static std::string row(std::string text) {
    text.resize(80, ' ');
    return text;
  }

  TempDir dir_;
  PosixFileSystem fs_;
  ChangeList changes_;
  ScreenSettings settings_ = makeScreenSettings();
  VirtualTerminal term_;
  // The names sit at positions 1 to 4 in this order, so record(2, 1) reads as Baker replaced by
  // Adams.
  NameTable table_ = makeTable({{"Adams", 2}, {"Baker", 4}, {"Carter", 1}, {"Zimmer", 3}});
};

TEST_F(ChangeBrowserScreen, PassesThroughWithoutAScreenWhenNothingWasRecorded) {
  const std::string before = term_.screen().text();
  EXPECT_TRUE(browse().proceeds());
  EXPECT_EQ(term_.screen().text(), before);
  // No snapshot is taken, because browseChanges returns before drawing anything or waiting for a
  // key.
  EXPECT_TRUE(term_.snapshots().empty());
}

TEST_F(ChangeBrowserScreen, DrawsTheChangesAndHelpLines) {
  record(2, 1);
  record(4, 0);
  term_.type({keys::Esc});
  ASSERT_TRUE(browse().proceeds());
  // Each name is padded to a fixed field, hence the spaces after Baker and after Adams.
  EXPECT_EQ(term_.row(1), row("Baker            replaced by Adams           "));
  EXPECT_EQ(term_.row(2), row("Zimmer           to be deleted"));
  EXPECT_EQ(term_.row(3), row(""));
  EXPECT_EQ(term_.row(22),
            row("Use <PageUp>, <PageDown> to view changes, \x18 \x19 to hilite names, "
                "<Esc> to quit,"));
  EXPECT_EQ(term_.row(23),
            row("<Delete> to delete the highlighted change, <Ctrl-F10> to quit the program,"));
  EXPECT_EQ(term_.row(24),
            row("and <Home> and <End> to go to the beginning and end of the changes."));
  // Only the text of row 1 takes the highlight colours 14 on 4. Column 80 and the other rows keep
  // the normal 7 on 1 from the clear.
  EXPECT_EQ(term_.cell(1, 1), (Cell{'B', 14, 4}));
  EXPECT_EQ(term_.cell(1, 80), (Cell{' ', 7, 1}));
  EXPECT_EQ(term_.cell(2, 1), (Cell{'Z', 7, 1}));
  EXPECT_FALSE(term_.screen().cursorVisible());
}

TEST_F(ChangeBrowserScreen, DeleteRestoresTheCountAndMarksTheRowDeleted) {
  record(2, 1);  // Baker -4
  record(3, 0);  // Carter -1
  record(4, 0);  // Zimmer -3
  // Delete change 2, then away and back: the row is drawn again by Up.
  term_.type({keys::Down, keys::Delete, keys::Esc});
  ASSERT_TRUE(browse().proceeds());
  // Delete on change 2 has made Carter's count positive again.
  EXPECT_EQ(table_.get(3).useCount, 1);
  // The row comes from the page redrawn after the removal, not from a highlight move, so it has no
  // full stop.
  EXPECT_EQ(term_.row(2), row("This change deleted"));
  EXPECT_EQ(term_.cell(2, 1), (Cell{'T', 14, 4}));
  EXPECT_EQ(term_.cell(1, 1), (Cell{'B', 7, 1}));

  // A new terminal on the same table and list: Down twice, then Up, redraws row 2 through a
  // highlight move. That adds the full stop at column 20, just past the 19 bytes of the text.
  term_ = VirtualTerminal{keys::Down, keys::Down, keys::Up, keys::Esc};
  ASSERT_TRUE(browse().proceeds());
  EXPECT_EQ(term_.row(2), row("This change deleted."));
  EXPECT_EQ(term_.cell(2, 20), (Cell{'.', 14, 4}));
  // Delete on a removed change and on a replacement.
  term_ = VirtualTerminal{keys::Down, keys::Delete, keys::Up, keys::Delete, keys::Esc};
  ASSERT_TRUE(browse().proceeds());
  // Delete on the already removed change 2 changes nothing. Delete on change 1 unmarks Baker,
  // while Zimmer, whose change was never removed, keeps its mark.
  EXPECT_EQ(contents(table_, 4), (std::vector<std::pair<std::string, std::int32_t>>{
                                     {"Adams", 2}, {"Baker", 4}, {"Carter", 1}, {"Zimmer", -3}}));
  EXPECT_EQ(term_.row(1), row("This change deleted"));
  // Removed changes keep their places, so the count is still 3.
  EXPECT_EQ(changes_.count(), 3);
  const std::vector<std::uint8_t> expected{0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  // Changes 1 and 2 are zeroed; the third record still begins with its old position 4, followed by
  // zeros.
  EXPECT_EQ(readBytes(dir_ / "CHANGES.LST"), expected);
  EXPECT_FALSE(changes_.isOldNameOfLiveChange(102));
}

// A click on the third change, past its text, highlights it, a click on a
// help line does nothing, and Delete then removes the third change.
TEST_F(ChangeBrowserScreen, AClickMovesTheHighlight) {
  record(2, 1);  // Baker -4
  record(3, 0);  // Carter -1
  record(4, 0);  // Zimmer -3
  // Column 60 is past the text of row 3, yet the click counts, since only its row is read.
  term_.click(3, 60);
  term_.click(22, 5);
  term_.type({keys::Delete, keys::Esc});
  ASSERT_TRUE(browse().proceeds());
  // Only Zimmer, the old name of the third change, gets its count back; Baker and Carter stay
  // marked.
  EXPECT_EQ(contents(table_, 4), (std::vector<std::pair<std::string, std::int32_t>>{
                                     {"Adams", 2}, {"Baker", -4}, {"Carter", -1}, {"Zimmer", 3}}));
  EXPECT_EQ(term_.row(3), row("This change deleted"));
  EXPECT_EQ(term_.cell(3, 1), (Cell{'T', 14, 4}));
  EXPECT_EQ(term_.cell(1, 1), (Cell{'B', 7, 1}));
}

TEST_F(ChangeBrowserScreen, CtrlF10DeletesTheListAndLeavesTheDatabaseAlone) {
  // The database files are written only to show that Ctrl-F10 leaves them byte for byte as they
  // were.
  testing::FixtureDatabase database;
  database.names = {"NAME", "Adams", "Baker"};
  database.individuals = {testing::makeIndividual({2, 3})};
  database.marriages = {testing::makeMarriage({2})};
  database.write(dir_.path());
  const char* files[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};
  std::vector<std::vector<std::uint8_t>> before;
  for (const char* file : files) before.push_back(readBytes(dir_ / file));

  record(2, 1);
  term_.type({keys::CtrlF10});
  const Outcome out = browse();
  // Ctrl-F10 gives a common exit rather than proceed, and the list file is gone.
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CHANGES.LST"));
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(readBytes(dir_ / files[i]), before[i]) << files[i];
  }
  // The screen is cleared in the base colours 7 on 0, and those stay the current colours.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(term_.row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(term_.cell(1, 1), (Cell{' ', 7, 0}));
  EXPECT_EQ(term_.cell(25, 80), (Cell{' ', 7, 0}));
  EXPECT_EQ(term_.screen().foreground(), 7);
  EXPECT_EQ(term_.screen().background(), 0);
}

}  // namespace
}  // namespace talven
