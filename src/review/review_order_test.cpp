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

TEST(SortNamesAlphabetically, SortsUnderItsTitle) {
  NameTable table = makeTable({{"Carter", 1}, {"adams", 2}, {"Baker", 3}});
  VirtualTerminal term;
  ScreenSettings settings = makeScreenSettings();
  ASSERT_TRUE(sortNamesAlphabetically(term, settings, table, 3).proceeds());
  EXPECT_EQ(contents(table, 3), (Names{{"adams", 2}, {"Baker", 3}, {"Carter", 1}}));
  EXPECT_EQ(term.appearances("Alphabetizing the names"), 1);
  EXPECT_EQ(term.row(22).substr(26, 27), "\xB3 Alphabetizing the names \xB3");
  EXPECT_FALSE(term.keysExhausted());
}

TEST(SortNamesAlphabetically, ReportsAnEmptyTableAndEnds) {
  NameTable table = makeTable({});
  VirtualTerminal term{keys::F1};
  ScreenSettings settings = makeScreenSettings();
  const Outcome out = sortNamesAlphabetically(term, settings, table, 0);
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  auto line = [](std::string text) {
    text.resize(80, ' ');
    return text;
  };
  EXPECT_EQ(term.row(1), line("Arrary bounds error."));
  EXPECT_EQ(term.row(2), line(""));
  EXPECT_EQ(term.row(3), line("Hit any key to continue."));
  // The report is written on a screen cleared in the colours the phase-title
  // window left (its frame, 14 on 1); 7 on 0 comes only with the end.
  EXPECT_EQ(term.cell(1, 1), (Cell{'A', 14, 1}));
  EXPECT_EQ(term.cell(25, 80), (Cell{' ', 14, 1}));
  EXPECT_EQ(term.keysLeft(), 0u);  // the key was awaited
  EXPECT_FALSE(term.keysExhausted());
}

// The whole review on a small table, then the second sort: every change
// must still lead, through its old numbers, to the names the user chose.
TEST(ReviewThenSecondSort, ChangesKeepTheNamesTheUserChose) {
  struct ChangeOf {
    std::string oldName;  // as the table holds it after the sort
    std::int32_t oldCount;
    std::string newName;  // "" for a deletion
  };
  struct Case {
    const char* what;
    std::vector<NameEntry> table;
    std::vector<KeyCode> keys;  // for the name browser
    Names sorted;
    std::vector<ChangeOf> changes;
  };
  using namespace keys;
  const Case cases[] = {
      {"Zimmer renamed Adams in place, then a target and deleted",
       {{"Baker", 1}, {"Carter", 2}, {"Zimmer", 3}},
       {Down, Down, Enter, 'A', 'd', 'a', 'm', 's', Enter,  // rename in place
        Up, Enter, 'A', 'd', 'a', 'm', 's', Enter,          // Carter by Adams
        Down, CtrlF10},                                     // Adams deleted
       {{"Adams", -3}, {"Baker", 1}, {"Carter", -2}},
       {{"Carter", -2, "Adams"}, {"Adams", -3, ""}}},
      {"Zimmer renamed Adams in place, then replaced",
       {{"Baker", 1}, {"Carter", 2}, {"Zimmer", 3}},
       {Down, Down, Enter, 'A', 'd', 'a', 'm', 's', Enter,  // rename in place
        Enter, 'b', 'a', 'k', 'e', 'r', Enter},             // Adams by Baker
       {{"Adams", -3}, {"Baker", 1}, {"Carter", 2}},
       {{"Adams", -3, "Baker"}}},
      {"replacement among names equal apart from case",
       {{"Baker", 1}, {"SMITH", 2}, {"Smith", 4}, {"Zimmer", 3}},
       {Down, Down, Enter, 's', 'm', 'i', 't', 'h', Enter,  // Smith by SMITH
        Down, Enter, 'A', 'a', 'r', 'o', 'n', Enter},       // Zimmer to Aaron
       // The sort's steps also swap the two equal names.
       {{"Aaron", 3}, {"Baker", 1}, {"Smith", -4}, {"SMITH", 2}},
       {{"Smith", -4, "SMITH"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PosixFileSystem fs;
    ChangeList changes;
    ASSERT_TRUE(changes.open(fs, dir.dosPath()).proceeds());
    NameTable table = makeTable(c.table);
    const auto n = static_cast<std::int32_t>(c.table.size());
    VirtualTerminal term;
    for (KeyCode key : c.keys) term.type({key});
    term.type({Esc, Esc});  // leave both browsers
    ScreenSettings settings = makeScreenSettings();
    ASSERT_TRUE(browseNames(term, settings, table, n, changes).proceeds()) << c.what;
    ASSERT_TRUE(browseChanges(term, settings, table, changes).proceeds()) << c.what;
    ASSERT_TRUE(sortNamesAlphabetically(term, settings, table, n).proceeds()) << c.what;
    EXPECT_FALSE(term.keysExhausted()) << c.what;
    EXPECT_EQ(contents(table, n), c.sorted) << c.what;

    auto byOldNumber = [&](std::int32_t oldNumber) {
      for (std::int32_t i = 1; i <= n; ++i) {
        if (table.get(i).oldNumber == oldNumber) return table.get(i);
      }
      return emptyNameRecord();
    };
    ASSERT_EQ(changes.count(), static_cast<std::int32_t>(c.changes.size())) << c.what;
    for (std::int32_t k = 1; k <= changes.count(); ++k) {
      const ChangeOf& expected = c.changes[static_cast<std::size_t>(k - 1)];
      const NameRecord oldName = byOldNumber(changes.names(k).oldName);
      EXPECT_EQ(trimRight(nameField(oldName)), expected.oldName) << c.what << ", change " << k;
      EXPECT_EQ(oldName.useCount, expected.oldCount) << c.what << ", change " << k;
      const std::int32_t newName = changes.names(k).newName;
      EXPECT_EQ(newName == 0 ? "" : trimRight(nameField(byOldNumber(newName))), expected.newName)
          << c.what << ", change " << k;
    }
  }
}

}  // namespace
}  // namespace talven
