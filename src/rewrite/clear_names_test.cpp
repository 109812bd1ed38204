// Clearing the names no longer used and ordering the rest for the tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_test_support.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::makeTable;
using testing::TableName;
using testing::tableNames;
using testing::VirtualTerminal;

// One table to clear and the names that should survive it.
struct ClearCase {
  const char* what;
  // Names with a count of 0 or below are dropped. kept lists the survivors separated by '|'.
  std::vector<TableName> names;  // old-number order, counts after numbering
  std::string kept;              // elements 1..m afterwards
};

// The cases cover drops at the start, middle and end, negative counts, spellings of the root, and
// a table where nothing survives, so m must become 0.
const ClearCase clearCases[] = {
    {"nothing to drop", {{"A", 1}, {"B", 2}, {"C", 1}}, "A|B|C"},
    {"only the last dropped", {{"A", 1}, {"B", 2}, {"C", 0}}, "A|B"},
    {"first, middle and last dropped", {{"A", 0}, {"B", 1}, {"C", -3}, {"D", 4}, {"E", 0}}, "B|D"},
    {"everything but the root", {{"A", 0}, {"Name", 1}, {"C", -1}}, "Name"},
    {"other spellings of the root go with count 0",
     {{"NAME", 0}, {"Name", 1}, {"name", 0}, {"X", 1}},
     "Name|X"},
    {"nothing left at all", {{"A", 0}, {"B", -2}}, ""},
};

TEST(ClearUnusedNames, KeepsTheNamesInUseInOldOrder) {
  for (const ClearCase& c : clearCases) {
    SCOPED_TRACE(c.what);
    auto n = static_cast<std::int32_t>(c.names.size());
    NameTable table = makeTable(c.names);
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    // m starts at -1, not at a count any case expects, so the checked value must come from
    // clearUnusedNames.
    std::int32_t m = -1;
    clearUnusedNames(term, settings, table, n, m);
    EXPECT_EQ(tableNames(table, m), c.kept);
    EXPECT_EQ(settings.phaseTitle, "Clearing names no longer required");
    // Survivors must stay in their old order: each oldNumber is below the next one's.
    for (std::int32_t i = 1; i < m; ++i) {
      EXPECT_LT(table.get(i).oldNumber, table.get(i + 1).oldNumber);
    }
  }
}

struct OrderCase {
  const char* what;
  std::vector<std::string> names;
  std::string ordered;
};

const OrderCase orderCases[] = {
    {"the worked example",
     {"BAKER", "_BLANK", "Name", "[NONE]", "ADAMS", "1ST CHURCH"},
     "1ST CHURCH|ADAMS|BAKER|Name|[NONE]|_BLANK"},
    {"no block", {"SMITH", "1ST", "ADAMS"}, "1ST|ADAMS|SMITH"},
    {"a block running to the end stays", {"`X", "[A", "2ND"}, "2ND|[A|`X"},
    {"one-name block at the end", {"\\Z"}, "\\Z"},
    {"all six characters behind the letter names, in sort order",
     {"zed", "`G", "_F", "^E", "]D", "\\C", "[B", "Ann", " LEAD"},
     " LEAD|Ann|zed|[B|\\C|]D|^E|_F|`G"},
    {"small letters count as letters", {"abc", "[X", "Name"}, "abc|Name|[X"},
    {"names after the letters stay in front of the block",
     {"~TILDE", "{BRACE", "[X", "Name"},
     "Name|{BRACE|~TILDE|[X"},
    {"only the first character counts", {"A[", "1[X", "Name"}, "1[X|A[|Name"},
};

TEST(OrderForTree, SortsAndMovesTheBlockBehindTheLetterNames) {
  for (const OrderCase& c : orderCases) {
    SCOPED_TRACE(c.what);
    std::vector<TableName> names;
    // Every name gets count 1; ordering does not look at counts.
    for (const std::string& text : c.names) names.push_back({text, 1});
    auto m = static_cast<std::int32_t>(names.size());
    NameTable table = makeTable(names);
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    // ASSERT stops this case if the phase was refused, before the order is compared.
    ASSERT_TRUE(orderForTree(term, settings, table, m).proceeds());
    EXPECT_EQ(tableNames(table, m), c.ordered);
    EXPECT_EQ(settings.phaseTitle, "Alphabetizing the names");
  }
}

// With nothing left the title still shows and the run goes on to add the
// root; an empty range is no sort error here.
TEST(OrderForTree, NoNamesLeftIsNotAnError) {
  // namesLeft is 0, so the table's single entry is never sorted.
  NameTable table = makeTable({{"A", 0}});
  VirtualTerminal term;
  ScreenSettings settings = makeScreenSettings();
  EXPECT_EQ(orderForTree(term, settings, table, 0).kind(), Outcome::Kind::Proceed);
  // The phase title is still shown, exactly once.
  EXPECT_EQ(term.appearances("Alphabetizing the names"), 1);
  // The bounds error text must never reach the screen.
  EXPECT_EQ(term.screen().text().find("Arrary bounds error."), std::string::npos);
}

}  // namespace
}  // namespace talven
