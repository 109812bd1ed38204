// The tree of the new name file: found or added root, links over the table
// order, and the shape of the tree for every size and root position.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_test_support.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::makeTable;
using testing::TableName;
using testing::VirtualTerminal;

// New numbers differ from positions so that a link holding a position
// instead of a number shows.
constexpr std::int32_t NumberOffset = 1000;

// m names, the root spelled root at rootAt, free room up to n.
NameTable treeTable(std::int32_t m, std::int32_t rootAt, const std::string& root = "Name",
                    std::int32_t n = 0) {
  // Every name but the root is "X", and its last field is the position plus NumberOffset; a rootAt
  // of 0 leaves the table without a root.
  std::vector<TableName> names;
  for (std::int32_t p = 1; p <= m; ++p) {
    names.push_back({p == rootAt ? root : "X", 1, p, p + NumberOffset});
  }
  // Free room is added only when n exceeds m, so the default n of 0 leaves no space to append a
  // root.
  return makeTable(names, n > m ? n - m : 0);
}

struct Links {
  std::int32_t left;  // positions, 0 = none
  std::int32_t right;
  bool operator==(const Links&) const = default;
};

// Turns each link number back into a position, for example 1003 into 3, keeping 0 as no link.
Links linksAt(const NameTable& table, std::int32_t p) {
  NameRecord r = table.get(p);
  auto position = [](std::int32_t link) { return link == 0 ? 0 : link - NumberOffset; };
  return {position(r.leftLink), position(r.rightLink)};
}

struct ShapeCase {
  const char* what;
  std::int32_t m;
  std::int32_t rootAt;
  std::map<std::int32_t, Links> links;  // every position not listed: none
};

// For nine names with the root at 5, linkSubtree links 5 to (5+1)/2 = 3 and (9+5)/2 = 7, then 7 to
// 6 and 8; from 8 both midpoints land on linked or equal positions, so 9 is reached only by the
// fix-up giving 8 a right link. With the root last that fix-up is skipped.
const ShapeCase shapeCases[] = {
    {"nine names, root in the middle",
     9,
     5,
     {{5, {3, 7}}, {3, {2, 4}}, {2, {1, 0}}, {7, {6, 8}}, {8, {0, 9}}}},
    {"only the root", 1, 1, {}},
    {"two names, root first", 2, 1, {{1, {0, 2}}}},
    {"two names, root last: no cycle", 2, 2, {{2, {1, 0}}}},
    {"root first of seven",
     7,
     1,
     {{1, {0, 4}}, {4, {2, 5}}, {2, {0, 3}}, {5, {0, 6}}, {6, {0, 7}}}},
    {"root last of nine: the fix-up is left out",
     9,
     9,
     {{9, {5, 0}}, {5, {3, 7}}, {3, {2, 4}}, {2, {1, 0}}, {7, {6, 8}}}},
};

TEST(BuildNameTree, LinksAsTheExamplesShow) {
  for (const ShapeCase& c : shapeCases) {
    SCOPED_TRACE(c.what);
    NameTable table = treeTable(c.m, c.rootAt);
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    std::int32_t m = c.m;
    // The names count equals m, so there is no room to append; every case has its root, so the
    // count comes back unchanged.
    ASSERT_EQ(buildNameTree(term, settings, table, c.m, m), TreeResult::Linked);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(settings.phaseTitle, "Developing new left and right links");
    for (std::int32_t p = 1; p <= c.m; ++p) {
      auto it = c.links.find(p);
      Links expected = it == c.links.end() ? Links{0, 0} : it->second;
      EXPECT_EQ(linksAt(table, p), expected) << "position " << p;
    }
  }
}

// Walks the tree from the root: every position once, in order, within the
// depth bound.
void checkTree(const NameTable& table, std::int32_t m, std::int32_t rootAt) {
  // The in-order list must come out as 1..m; since positions follow table order, that makes the
  // links a binary search tree over every name.
  std::vector<int> seen(static_cast<std::size_t>(m) + 1, 0);
  std::vector<std::int32_t> inOrder;
  int deepest = 0;
  struct Walk {
    const NameTable& table;
    std::vector<int>& seen;
    std::vector<std::int32_t>& inOrder;
    int& deepest;
    std::int32_t m;
    void visit(std::int32_t p, int depth) {
      ASSERT_GE(p, 1);
      ASSERT_LE(p, m);
      ASSERT_EQ(seen[static_cast<std::size_t>(p)]++, 0) << "position " << p << " reached twice";
      ASSERT_LE(depth, m);
      deepest = std::max(deepest, depth);
      Links l = linksAt(table, p);
      if (l.left != 0) visit(l.left, depth + 1);
      inOrder.push_back(p);
      if (l.right != 0) visit(l.right, depth + 1);
    }
  } walk{table, seen, inOrder, deepest, m};
  walk.visit(rootAt, 1);
  ASSERT_EQ(static_cast<std::int32_t>(inOrder.size()), m);
  for (std::int32_t i = 0; i < m; ++i) ASSERT_EQ(inOrder[static_cast<std::size_t>(i)], i + 1);
  // For m = 9 the bound is 2 * log2(9) + 2, about 8.3 levels; for m = 1 it is 2.
  EXPECT_LE(deepest, 2 * std::log2(m) + 2);
}

// Every root position for each size up to 130, 8515 cases, plus a few root positions for 2048 and
// 65535 names.
TEST(BuildNameTree, ValidSearchTreeForEverySizeAndRootPosition) {
  std::vector<std::pair<std::int32_t, std::int32_t>> cases;
  for (std::int32_t m = 1; m <= 130; ++m) {
    for (std::int32_t r = 1; r <= m; ++r) cases.push_back({m, r});
  }
  for (std::int32_t r : {1, 2, 500, 1023, 1024, 1025, 2047}) cases.push_back({2048, r});
  for (std::int32_t r : {1, 32768, 65534, 65535}) cases.push_back({65535, r});
  for (auto [m, rootAt] : cases) {
    SCOPED_TRACE(::testing::Message() << "m " << m << ", root at " << rootAt);
    NameTable table = treeTable(m, rootAt);
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    std::int32_t mm = m;
    ASSERT_EQ(buildNameTree(term, settings, table, m, mm), TreeResult::Linked);
    checkTree(table, m, rootAt);
    // A failed ASSERT inside checkTree returns only from that helper, so the loop checks for a
    // fatal failure and stops at the first broken case.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

const std::string NotFound =
    "The root name was not found.  Initiating a detailed search to verify.";

TEST(BuildNameTree, RootInAnyLetterCaseIsFoundWithoutMessages) {
  for (const char* spelling : {"NAME", "name", "Name", "nAmE"}) {
    SCOPED_TRACE(spelling);
    // With three names and the root at 2, rightMid (3+2)/2 equals the root, so the right link to 3
    // comes from the fix-up on position namesLeft - 1.
    NameTable table = treeTable(3, 2, spelling);
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    std::int32_t m = 3;
    ASSERT_EQ(buildNameTree(term, settings, table, 3, m), TreeResult::Linked);
    EXPECT_EQ(term.screen().text().find("root name"), std::string::npos);
    EXPECT_EQ(linksAt(table, 2), (Links{1, 3}));
  }
}

// A missing root with room: the messages from row 1, the root appended as
// Name with number 1, and the caller sorts and calls again.
TEST(BuildNameTree, MissingRootIsAppendedWhenThereIsRoom) {
  // No root and one free slot: names is 3 while namesLeft is 2, so the root is appended at
  // position 3.
  NameTable table = treeTable(2, 0, "Name", 3);
  VirtualTerminal term;
  ScreenSettings settings = makeScreenSettings();
  std::int32_t m = 2;
  ASSERT_EQ(buildNameTree(term, settings, table, 3, m), TreeResult::RootAdded);
  EXPECT_EQ(m, 3);
  NameRecord root = table.get(3);
  EXPECT_EQ(nameField(root), "Name            ");
  EXPECT_EQ(root.useCount, 1);
  EXPECT_EQ(root.oldNumber, 0);
  EXPECT_EQ(root.newNumber, 1);
  EXPECT_EQ(root.leftLink, 0);
  EXPECT_EQ(root.rightLink, 0);
  EXPECT_EQ(term.row(1).substr(0, NotFound.size()), NotFound);
  EXPECT_EQ(term.row(3).substr(0, 31), "Root name verified not present.");
  // No linking happens in the call that appends the root, so position 1 still has no links.
  EXPECT_EQ(linksAt(table, 1), (Links{0, 0}));
  // The messages reach the terminal before the next banner covers them.
  EXPECT_EQ(term.appearances("Root name verified not present."), 1);
}

TEST(BuildNameTree, MissingRootWithoutRoomShowsTheContactNotice) {
  NameTable table = treeTable(2, 0);
  VirtualTerminal term;
  ScreenSettings settings = makeScreenSettings();
  std::int32_t m = 2;
  // With names equal to namesLeft there is no free slot, so the contact notice is shown and the
  // count stays 2.
  ASSERT_EQ(buildNameTree(term, settings, table, 2, m), TreeResult::NoRoom);
  EXPECT_EQ(m, 2);
  const std::vector<std::string> expected = {
      NotFound,
      "",
      "Root name verified not present.",
      "",
      "The root name NAME is missing and the name list has no room to add it.",
      "Your database files have not been changed.  Please keep the database",
      "directory exactly as it is, make no further changes to it, and report",
      "this problem to whoever supports your copy of TALVEN",
      "",
      "for corrective action.  Thank you.",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string row = term.row(static_cast<int>(i) + 1);
    if (expected[i].empty()) continue;  // an empty line moves on, over the banner
    EXPECT_EQ(row.substr(0, expected[i].size()), expected[i]) << "row " << i + 1;
  }
}

}  // namespace
}  // namespace talven
