// New name numbers: names in use from 2 in table order, every spelling of
// the root 1, the changes applied to the names the user chose, chains
// followed to their end, and the table back in old-number order.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/posix_file_system.h"
#include "review/change_list.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_test_support.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::makeTable;
using testing::TableName;
using testing::TempDir;
using testing::VirtualTerminal;

struct Change {
  std::int32_t oldPosition;
  std::int32_t newPosition;  // 0: deletion
  bool removed = false;      // taken back in the change-list browser
};

struct NumberingCase {
  const char* what;
  std::vector<TableName> names;  // in table order; oldNumber given
  std::vector<Change> changes;   // positions in the table as recorded
  // Swaps of table positions after the changes were recorded, as the sort
  // that ends the review may move names.
  std::vector<std::pair<std::int32_t, std::int32_t>> movesAfterRecording;
  std::vector<std::int32_t> newByOld;  // newNumber of old numbers 1..n
  std::vector<std::int32_t> useByOld;  // useCount of old numbers 1..n
};

// Old numbers are given so that the table is not already in old order.
const NumberingCase numberingCases[] = {
    {"no changes: in use from 2, root 1, unused 0",
     {{"ADAMS", 2, 3}, {"BAKER", 0, 1}, {"Name", 0, 2}, {"SMITH", 5, 4}},
     {},
     {},
     {0, 1, 2, 3},
     {0, 1, 2, 5}},
    {"an in-use name deleted",
     {{"ADAMS", -2, 2}, {"Name", 0, 1}, {"SMITH", 5, 3}},
     {{1, 0}},
     {},
     {1, 0, 2},
     {1, -2, 5}},
    {"a removed change has no effect",
     {{"ADAMS", 2, 2}, {"Name", 0, 1}, {"SMITH", 5, 3}},
     {{1, 3, true}},
     {},
     {1, 2, 3},
     {1, 2, 5}},
    {"three names replaced by the same name",
     {{"ADAMS", -1, 1}, {"BAKER", -2, 2}, {"CLARK", -1, 3}, {"Name", 0, 4}, {"SMITH", 9, 5}},
     {{1, 5}, {2, 5}, {3, 5}},
     {},
     {2, 2, 2, 1, 2},
     {-1, -2, -1, 1, 9}},
    {"a name with count 0 replaced takes its replacement's number",
     {{"ADAMS", 0, 1}, {"BAKER", 3, 2}, {"Name", 0, 3}},
     {{1, 2}},
     {},
     {2, 2, 1},
     {0, 3, 1}},
    {"every spelling of the root is 1; only the first is kept",
     {{"NAME", 0, 3}, {"Name", 0, 1}, {"name", 0, 2}, {"SMITH", 1, 4}},
     {},
     {},
     {1, 1, 1, 2},
     {0, 0, 1, 1}},
    {"a root in use is still 1 and the numbers have no gap",
     {{"ADAMS", 1, 1}, {"Name", 3, 2}, {"SMITH", 1, 3}},
     {},
     {},
     {2, 1, 3},
     {1, 1, 1}},
    {"a root in use as a replacement target",
     {{"ADAMS", -4, 1}, {"Name", 1, 2}, {"SMITH", 1, 3}},
     {{1, 2}},
     {},
     {1, 1, 2},
     {-4, 1, 1}},
    {"no root among names all in use: 2 to n + 1",
     {{"ADAMS", 1, 2}, {"BAKER", 1, 1}, {"SMITH", 1, 3}},
     {},
     {},
     {3, 2, 4},
     {1, 1, 1}},
    {"chain A by B, then B by C: A takes C's number",
     {{"ADAMS", -1, 1}, {"BAKER", -1, 2}, {"CLARK", 2, 3}, {"Name", 0, 4}},
     {{1, 2}, {2, 3}},
     {},
     {2, 2, 2, 1},
     {-1, -1, 2, 1}},
    {"chain recorded the other way round",
     {{"ADAMS", -1, 1}, {"BAKER", -1, 2}, {"CLARK", 2, 3}, {"Name", 0, 4}},
     {{2, 3}, {1, 2}},
     {},
     {2, 2, 2, 1},
     {-1, -1, 2, 1}},
    {"chain ending in a deletion: both 0",
     {{"ADAMS", -1, 1}, {"BAKER", -1, 2}, {"CLARK", 2, 3}, {"Name", 0, 4}},
     {{1, 2}, {2, 0}},
     {},
     {0, 0, 2, 1},
     {-1, -1, 2, 1}},
    {"a chain of three",
     {{"A", -1, 1}, {"B", -1, 2}, {"C", -1, 3}, {"D", 4, 4}, {"Name", 0, 5}},
     {{3, 4}, {1, 2}, {2, 3}},
     {},
     {2, 2, 2, 2, 1},
     {-1, -1, -1, 4, 1}},
    {"a chain whose middle change was removed stops there",
     {{"ADAMS", -1, 1}, {"BAKER", 1, 2}, {"CLARK", 2, 3}, {"Name", 0, 4}},
     {{1, 2}, {2, 3, true}},
     {},
     {2, 2, 3, 1},
     {-1, 1, 2, 1}},
    {"positions moved after recording: the chosen names still change",
     {{"SMITH", -3, 1}, {"Smith", 4, 2}, {"Name", 0, 3}, {"ZED", 1, 4}},
     {{1, 2}},
     {{1, 2}},
     {2, 2, 1, 3},
     {-3, 4, 1, 1}},
};

TEST(EstablishNewOrder, NumbersNamesAndAppliesChanges) {
  for (const NumberingCase& c : numberingCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PosixFileSystem fs;
    auto n = static_cast<std::int32_t>(c.names.size());
    NameTable table = makeTable(c.names);
    ChangeList changes;
    ASSERT_TRUE(changes.open(fs, dir.dosPath()).proceeds());
    std::string reason;
    for (std::size_t k = 0; k < c.changes.size(); ++k) {
      ASSERT_TRUE(changes.append(table, c.changes[k].oldPosition, c.changes[k].newPosition, reason))
          << reason;
    }
    for (std::size_t k = 0; k < c.changes.size(); ++k) {
      if (c.changes[k].removed) {
        ASSERT_TRUE(changes.remove(static_cast<std::int32_t>(k + 1)).proceeds());
      }
    }
    for (auto [a, b] : c.movesAfterRecording) {
      NameRecord ra = table.get(a), rb = table.get(b);
      table.put(a, rb);
      table.put(b, ra);
    }
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    ASSERT_EQ(establishNewOrder(term, settings, table, n, changes).kind(), Outcome::Kind::Proceed);
    EXPECT_EQ(settings.phaseTitle, "Establishing the new order of names");
    std::vector<std::int32_t> newByOld, useByOld;
    for (std::int32_t i = 1; i <= n; ++i) {
      NameRecord record = table.get(i);
      EXPECT_EQ(record.oldNumber, i);
      newByOld.push_back(record.newNumber);
      useByOld.push_back(record.useCount);
    }
    EXPECT_EQ(newByOld, c.newByOld);
    EXPECT_EQ(useByOld, c.useByOld);
    NameRecord zero = table.get(0);
    EXPECT_EQ(zero.newNumber, 0);
    EXPECT_EQ(zero.oldNumber, 0);
    // Closed, but kept until the commit deletes it.
    EXPECT_TRUE(fs.fileExists(dir.dosPath() + "CHANGES.LST"));
  }
}

// The re-sort failing is reported where the cursor stands, over the phase
// screen, and ends the run after a key.
TEST(EstablishNewOrder, ReportsAFailedSortWithoutClearingTheScreen) {
  TempDir dir;
  PosixFileSystem fs;
  NameTable table = makeTable({});
  ChangeList changes;
  ASSERT_TRUE(changes.open(fs, dir.dosPath()).proceeds());
  VirtualTerminal term({'x'});
  ScreenSettings settings = makeScreenSettings();
  Outcome out = establishNewOrder(term, settings, table, 0, changes);
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  EXPECT_EQ(term.keysLeft(), 0u);
  EXPECT_FALSE(term.keysExhausted());
  std::string flat;
  for (int r = 1; r <= 25; ++r) flat += term.row(r);
  EXPECT_NE(flat.find(" * Morvanstell * "), std::string::npos);
  // The message, then one line further down an empty line, then the prompt
  // at the start of the next row.
  std::size_t message = flat.find("Arrary bounds error.");
  ASSERT_NE(message, std::string::npos) << term.screen().text();
  auto lastRow = static_cast<int>((message + 19) / 80) + 1;
  ASSERT_LE(lastRow + 2, 25);
  EXPECT_EQ(term.row(lastRow + 2).substr(0, 24), "Hit any key to continue.");
}

}  // namespace
}  // namespace talven
