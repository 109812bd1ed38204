/*
 * Drives replaceName and deleteName through a virtual terminal, with keys queued before each call
 * and a temporary directory holding the change list. The first test runs a table of cases. For
 * each case it compares the names and counts in the table, the change records read back, and the
 * message window on rows 21 to 25. The second test checks the replacement box cell by cell, then
 * the column where the editor writes.
 */
#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "review/review.h"
#include "review/review_test_util.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::contents;
using testing::makeTable;
using testing::NameEntry;
using testing::TempDir;
using testing::VirtualTerminal;

using Names = std::vector<std::pair<std::string, std::int32_t>>;
using Lines = std::vector<std::string>;

const Lines SpecialName{"Name is a special case in the", "PAF database.  Therefore, you",
                        "can not change it in anyway."};
const Lines MarkedTarget{"The replacement name is marked for",
                         "replacement or deletion.  You cannot",
                         "do this with this TALVEN version."};
const Lines SlatedDeletion{"This name is already slated for", "replacement.  Therefore, you",
                           "can not delete it on your part"};
const Lines ZeroCount{"Any name with a zero (0) count", "will be deleted from NAME2.DAT",
                      "without any action on your part"};
const Lines SlatedReplacement{"This name is already slated for", "replacement or deletion.  You",
                              "cannot replace it as well."};

// Enter with the text typed into the editor, or Ctrl-F10, on position h.
struct Action {
  // True runs replaceName for Enter; false runs deleteName for Ctrl-F10.
  bool replace;
  std::int32_t h;
  // Read only for Enter, where it is typed before the Enter key.
  std::string typed = {};
};
Action enter(std::int32_t h, std::string typed) {
  return {true, h, std::move(typed)};
}
Action ctrlF10(std::int32_t h) {
  return {false, h};
}

// A new position of 0 in changes is a deletion, since deleteName records its change with 0.
struct Expected {
  Names names;
  std::vector<std::pair<int, int>> changes;  // (old position, new position) in order
  std::string title;                         // of the last action's message; "" for none
  Lines lines;
};

class NameActions : public ::testing::Test {
 protected:
  // Runs the actions in order; the screen is cleared before the last one,
  // whose message window, when it shows one, is then the only one on screen
  // and is acknowledged with a key.
  void run(NameTable& table, std::int32_t n, const std::vector<Action>& actions,
           bool lastShowsMessage) {
    // Each run opens the change list in the temporary directory; records() and the close in the
    // case loop need it open.
    ASSERT_TRUE(changes_.open(fs_, dir_.dosPath()).proceeds());
    for (std::size_t i = 0; i < actions.size(); ++i) {
      const bool last = i + 1 == actions.size();
      if (last) term_.screen().clear();
      const Action& a = actions[i];
      // Keys must be queued before the call, because the editor inside replaceName reads them
      // while the call runs; Enter ends the edit.
      if (a.replace) {
        term_.typeText(a.typed);
        term_.type({keys::Enter});
      }
      // The space is queued last, for the message window's "Hit any key to continue".
      if (last && lastShowsMessage) term_.type({' '});
      Outcome out = a.replace ? replaceName(term_, settings_, table, n, changes_, a.h)
                              : deleteName(term_, settings_, table, changes_, a.h);
      // Every action must let the review go on, including those that only show a message.
      ASSERT_TRUE(out.proceeds());
    }
  }

  std::vector<std::pair<int, int>> records() {
    std::vector<std::pair<int, int>> out;
    // Change records are numbered from 1 to count(), and each read must succeed.
    for (std::int32_t k = 1; k <= changes_.count(); ++k) {
      ChangeRecord record;
      EXPECT_TRUE(changes_.read(k, record).proceeds());
      out.emplace_back(record.oldPosition, record.newPosition);
    }
    return out;
  }

  // The message window at rows 21 to 25 from column 38, or blank rows.
  void expectMessage(const Expected& e, const char* what) {
    // With no message expected, all five rows of the window area must be blank across 80 columns.
    if (e.title.empty()) {
      for (int row = 21; row <= 25; ++row) {
        EXPECT_EQ(term_.row(row), std::string(80, ' ')) << what << ", row " << row;
      }
      return;
    }
    EXPECT_NE(term_.row(21).find(e.title), std::string::npos) << what;
    EXPECT_NE(term_.row(25).find("Hit any key to continue"), std::string::npos) << what;
    for (int i = 0; i < 3; ++i) {
      const std::string& line = e.lines[static_cast<std::size_t>(i)];
      // Each text line starts at column 40, after a blank column 39.
      EXPECT_EQ(term_.text(22 + i, 40, static_cast<int>(line.size())), line) << what;
      EXPECT_EQ(term_.text(22 + i, 39, 1), " ") << what;
    }
  }

  TempDir dir_;
  PosixFileSystem fs_;
  ChangeList changes_;
  ScreenSettings settings_ = makeScreenSettings();
  VirtualTerminal term_;
};

TEST_F(NameActions, FollowTheOutcomeTable) {
  struct Case {
    const char* what;
    std::vector<NameEntry> table;
    std::vector<Action> actions;
    Expected expected;
  };
  // Each case gives a starting table of (name, count) entries, the actions, and the expected
  // table, change records, title and lines. In "merge into the record after", Enter on position 1
  // with SMITH goes like this: findName from 1 matches record 1 itself apart from case, so
  // findOther searches again from 2 and gets SMITH. The change (1,2) is appended, and Smith's
  // count 3 becomes -3.
  const Case cases[] = {
      // The special name, in any letter case; NAMES and a leading blank are not it.
      {"Enter on NAME", {{"NAME", 0}}, {enter(1, "X")}, {{{"NAME", 0}}, {}, "Sorry", SpecialName}},
      {"Ctrl-F10 on nAmE", {{"nAmE", 3}}, {ctrlF10(1)}, {{{"nAmE", 3}}, {}, "Sorry", SpecialName}},
      {"Enter on name", {{"name", 2}}, {enter(1, "X")}, {{{"name", 2}}, {}, "Sorry", SpecialName}},
      {"NAMES is not special", {{"NAMES", 2}}, {ctrlF10(1)}, {{{"NAMES", -2}}, {{1, 0}}, "", {}}},
      {"leading blank", {{" NAME", 2}}, {ctrlF10(1)}, {{{" NAME", -2}}, {{1, 0}}, "", {}}},
      // Enter.
      {"nothing typed", {{"Smith", 3}}, {enter(1, "")}, {{{"Smith", 3}}, {}, "", {}}},
      {"blanks only typed", {{"Smith", 3}}, {enter(1, "   ")}, {{{"Smith", 3}}, {}, "", {}}},
      {"letter case only", {{"Smith", 3}}, {enter(1, "SMITH")}, {{{"SMITH", 3}}, {}, "", {}}},
      {"found elsewhere",
       {{"Smith", 7}, {"Smyth", 4}},
       {enter(2, "smith")},
       {{{"Smith", 7}, {"Smyth", -4}}, {{2, 1}}, "", {}}},
      {"found nowhere: renamed in place",
       {{"Adams", 1}, {"Smyth", 4}},
       {enter(2, "Zimmer")},
       {{{"Adams", 1}, {"Zimmer", 4}}, {}, "", {}}},
      {"target marked",
       {{"Adams", -2}, {"Baker", 3}},
       {enter(2, "adams")},
       {{{"Adams", -2}, {"Baker", 3}}, {}, "Sorry", MarkedTarget}},
      {"target count 0 raised to 1",
       {{"Adams", 0}, {"Baker", 3}},
       {enter(2, "Adams")},
       {{{"Adams", 1}, {"Baker", -3}}, {{2, 1}}, "", {}}},
      {"highlighted count 0",
       {{"Adams", 5}, {"Baker", 0}},
       {enter(2, "Adams")},
       {{{"Adams", 5}, {"Baker", 0}}, {{2, 1}}, "", {}}},
      // Ctrl-F10.
      {"delete count 3", {{"Smith", 3}}, {ctrlF10(1)}, {{{"Smith", -3}}, {{1, 0}}, "", {}}},
      {"delete twice",
       {{"Smith", 3}},
       {ctrlF10(1), ctrlF10(1)},
       {{{"Smith", -3}}, {{1, 0}}, "Sorry", SlatedDeletion}},
      {"delete count 0", {{"Smith", 0}}, {ctrlF10(1)}, {{{"Smith", 0}}, {}, "Reminder", ZeroCount}},
      // A marked name cannot be replaced as well.
      {"Enter on a marked name",
       {{"Adams", 2}, {"Smith", 3}},
       {ctrlF10(2), enter(2, "Adams")},
       {{{"Adams", 2}, {"Smith", -3}}, {{2, 0}}, "Sorry", SlatedReplacement}},
      // A replaced name with count 0 is marked although its count shows no sign.
      {"replaced count 0 name as target",
       {{"Adams", 5}, {"Baker", 0}, {"Carter", 2}},
       {enter(2, "Adams"), enter(3, "Baker")},
       {{{"Adams", 5}, {"Baker", 0}, {"Carter", 2}}, {{2, 1}}, "Sorry", MarkedTarget}},
      {"replaced count 0 name replaced again",
       {{"Adams", 5}, {"Baker", 0}, {"Carter", 2}},
       {enter(2, "Adams"), enter(2, "Carter")},
       {{{"Adams", 5}, {"Baker", 0}, {"Carter", 2}}, {{2, 1}}, "Sorry", SlatedReplacement}},
      // Retyping in another letter case merges into the first other record of that spelling.
      {"merge into the record before",
       {{"Smith", 3}, {"SMITH", 2}},
       {enter(2, "smith")},
       {{{"Smith", 3}, {"SMITH", -2}}, {{2, 1}}, "", {}}},
      {"merge into the record after",
       {{"Smith", 3}, {"SMITH", 2}, {"smith", 0}},
       {enter(1, "SMITH")},
       {{{"Smith", -3}, {"SMITH", 2}, {"smith", 0}}, {{1, 2}}, "", {}}},
      {"merge refused when the other is marked",
       {{"Smith", 3}, {"SMITH", 2}},
       {ctrlF10(1), enter(2, "Smith")},
       {{{"Smith", -3}, {"SMITH", 2}}, {{1, 0}}, "Sorry", MarkedTarget}},
      {"merge raises a count of 0",
       {{"Smith", 0}, {"SMITH", 2}},
       {enter(2, "Smith")},
       {{{"Smith", 1}, {"SMITH", -2}}, {{2, 1}}, "", {}}},
      // Chains are allowed: a target may be replaced or deleted afterwards.
      {"chain",
       {{"Adams", 1}, {"Baker", 2}, {"Carter", 3}},
       {enter(1, "Baker"), enter(2, "Carter"), ctrlF10(3)},
       {{{"Adams", -1}, {"Baker", -2}, {"Carter", -3}}, {{1, 2}, {2, 3}, {3, 0}}, "", {}}},
  };
  // Every case starts from a new table, a new ChangeList object and a new terminal.
  for (const Case& c : cases) {
    NameTable table = makeTable(c.table);
    const auto n = static_cast<std::int32_t>(c.table.size());
    changes_ = ChangeList();
    term_ = VirtualTerminal();
    // A non-empty expected title is what makes run queue the acknowledging space.
    run(table, n, c.actions, !c.expected.title.empty());
    EXPECT_EQ(contents(table, n), c.expected.names) << c.what;
    EXPECT_EQ(records(), c.expected.changes) << c.what;
    expectMessage(c.expected, c.what);
    // Closing must also succeed before the next case opens the list again.
    EXPECT_TRUE(changes_.close().proceeds()) << c.what;
  }
}

// beginAction draws the box before deleteName refuses the already marked name (count -12). The box
// therefore stays on screen, and the queued space acknowledges the "already slated" message.
TEST_F(NameActions, DrawTheReplacementBoxAndEditAtRow14Column37) {
  NameTable table = makeTable({{"Smith", -12}});
  ASSERT_TRUE(changes_.open(fs_, dir_.dosPath()).proceeds());
  term_.type({' '});  // acknowledges "already slated", shown below the box
  ASSERT_TRUE(deleteName(term_, settings_, table, changes_, 1).proceeds());
  const std::string v(1, '\xB3');
  // The box spans rows 10 to 15 from column 25 and is 31 characters wide: an edge, 29 fill
  // characters, an edge. The labels start two columns in, at 27.
  EXPECT_EQ(term_.text(10, 25, 31), "\xDA" + std::string(29, '\xC4') + "\xBF");
  EXPECT_EQ(term_.text(11, 25, 31), v + " Old Name: Smith             " + v);
  // formatCount(-12) fits its three characters, so it is printed without padding.
  EXPECT_EQ(term_.text(12, 25, 31), v + " Number: -12                 " + v);
  EXPECT_EQ(term_.text(13, 25, 31), v + std::string(29, ' ') + v);
  EXPECT_EQ(term_.text(14, 25, 31), v + " New Name:                   " + v);
  EXPECT_EQ(term_.text(15, 25, 31), "\xC0" + std::string(29, '\xC4') + "\xD9");
  // Frame cells, including the fill of the top row, use colour 14 on 0; interior cells use 7 on 1.
  EXPECT_EQ(term_.cell(10, 30), (Cell{0xC4, 14, 0}));
  EXPECT_EQ(term_.cell(12, 25), (Cell{0xB3, 14, 0}));
  EXPECT_EQ(term_.cell(12, 26), (Cell{' ', 7, 1}));
  EXPECT_EQ(term_.cell(11, 27), (Cell{'O', 7, 1}));
  EXPECT_EQ(term_.cell(13, 54), (Cell{' ', 7, 1}));

  // This Smith is unmarked and no other record is spelt Jones, so replaceName renames in place and
  // keeps the count 4.
  NameTable other = makeTable({{"Smith", 4}});
  term_.typeText("Jones");
  term_.type({keys::Enter});
  ASSERT_TRUE(replaceName(term_, settings_, other, 1, changes_, 1).proceeds());
  // "New Name: " covers columns 27 to 36, so the typed text starts at column 37, which is boxLeft
  // plus 12.
  EXPECT_EQ(term_.text(14, 27, 16), "New Name: Jones ");
  EXPECT_EQ(term_.cell(14, 37), (Cell{'J', 7, 1}));
  EXPECT_EQ(contents(other, 1), (Names{{"Jones", 4}}));
}

}  // namespace
}  // namespace talven
