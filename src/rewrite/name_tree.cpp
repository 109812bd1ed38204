#include <cstdint>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"
#include "screen/pictures.h"

namespace talven {

namespace {

// Who to turn to when the root name cannot be added. No person, address or
// telephone number: the program is supported by whoever gave it to the user.
constexpr const char* ContactNotice[] = {
    "The root name NAME is missing and the name list has no room to add it.",
    "Your database files have not been changed.  Please keep the database",
    "directory exactly as it is, make no further changes to it, and report",
    "this problem to whoever supports your copy of TALVEN",
};

bool hasLinks(const NameRecord& record) {
  return record.leftLink != 0 || record.rightLink != 0;
}

// The position of the root name in 1..namesLeft, or 0. The quick search compares the
// 16 characters with letters folded; the detailed one trims and capitalises.
std::int32_t findRoot(Terminal& term, NameTable& table, std::int32_t namesLeft) {
  std::int32_t found = table.findName(1, namesLeft, "Name");
  if (found >= 1) return found;
  term.screen().moveTo(1, 1);
  printLine(term, "The root name was not found.  Initiating a detailed search to verify.");
  for (std::int32_t j = 1; j <= namesLeft; ++j) {
    if (!isRootName(table.get(j))) continue;
    term.screen().newLine();
    printLine(term, "Root name found!  Continuing with left and right links.");
    term.screen().newLine();
    return j;
  }
  return 0;
}

void showContactNotice(Terminal& term) {
  for (const char* line : ContactNotice) printLine(term, line);
  term.screen().newLine();
  printLine(term, "for corrective action.  Thank you.");
}

// The root appended behind the names kept; its number 1 is free, as no
// name in the table spells NAME.
void appendRoot(NameTable& table, std::int32_t& namesLeft) {
  NameRecord root = emptyNameRecord();
  setName(root, "Name");
  root.useCount = 1;
  root.newNumber = 1;
  ++namesLeft;
  table.put(namesLeft, root);
}

void linkTree(NameTable& table, std::int32_t root, std::int32_t namesLeft) {
  for (std::int32_t j = 1; j <= namesLeft; ++j) {
    NameRecord record = table.get(j);
    if (!hasLinks(record)) continue;
    record.leftLink = 0;
    record.rightLink = 0;
    table.put(j, record);
  }
  linkSubtree(table, root, 1, namesLeft);
  // linkSubtree never reaches element namesLeft. When namesLeft is the root
  // it is already the top of the tree, and linking it below namesLeft - 1
  // would close a cycle.
  if (namesLeft < 2 || root == namesLeft) return;
  NameRecord before = table.get(namesLeft - 1);
  if (before.rightLink != 0) return;
  before.rightLink = table.get(namesLeft).newNumber;
  table.put(namesLeft - 1, before);
}

}  // namespace

TreeResult buildNameTree(Terminal& term, ScreenSettings& settings, NameTable& table,
                         std::int32_t names, std::int32_t& namesLeft) {
  // The phase window is fixed; it cannot be refused for this title.
  (void)beginPhase(term, settings, "Developing new left and right links");
  std::int32_t root = findRoot(term, table, namesLeft);
  if (root >= 1) {
    linkTree(table, root, namesLeft);
    return TreeResult::Linked;
  }
  term.screen().newLine();
  printLine(term, "Root name verified not present.");
  term.screen().newLine();
  if (namesLeft >= names) {
    showContactNotice(term);
    term.flush();
    return TreeResult::NoRoom;
  }
  // Sent now: the next phase draws its banner over the messages at once.
  term.flush();
  appendRoot(table, namesLeft);
  return TreeResult::RootAdded;
}

void linkSubtree(NameTable& table, std::int32_t node, std::int32_t lo, std::int32_t hi) {
  std::int32_t leftMid = (node + lo) / 2;
  std::int32_t rightMid = (hi + node) / 2;
  if (leftMid != node && !hasLinks(table.get(leftMid))) {
    NameRecord record = table.get(node);
    record.leftLink = table.get(leftMid).newNumber;
    table.put(node, record);
  }
  if (rightMid != node && !hasLinks(table.get(rightMid))) {
    NameRecord record = table.get(node);
    record.rightLink = table.get(rightMid).newNumber;
    table.put(node, record);
  }
  if (rightMid != node && !hasLinks(table.get(rightMid))) linkSubtree(table, rightMid, node, hi);
  if (leftMid != node && !hasLinks(table.get(leftMid))) linkSubtree(table, leftMid, lo, node);
}

}  // namespace talven
