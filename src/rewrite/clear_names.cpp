#include <cstdint>

#include "platform/ascii_case.h"
#include "review/review.h"
#include "rewrite/rewrite.h"
#include "screen/pictures.h"

namespace talven {

void clearUnusedNames(Terminal& term, ScreenSettings& settings, NameTable& table,
                      std::int32_t names, std::int32_t& namesLeft) {
  // The phase window is fixed; it cannot be refused for this title.
  (void)beginPhase(term, settings, "Clearing names no longer required");
  // Every name the new file will not hold has a count of 0 or less by now:
  // the kept root has 1, other spellings of it 0. Keeping the rest in
  // old-number order in one pass gives the same elements 1..namesLeft as removing
  // the dropped ones one at a time, without moving the table once per name.
  namesLeft = 0;
  for (std::int32_t i = 1; i <= names; ++i) {
    NameRecord record = table.get(i);
    if (record.useCount <= 0) continue;
    ++namesLeft;
    if (namesLeft != i) table.put(namesLeft, record);
  }
}

namespace {

// The first character of the name in capitals, as an unsigned code.
int firstCapital(const NameTable& table, std::int32_t j) {
  return asciiUpper(static_cast<std::uint8_t>(table.get(j).name[0]));
}

bool isLetter(int c) {
  return c >= 'A' && c <= 'Z';
}
// The six characters between Z and a: [ \ ] ^ _ `
bool isBetween(int c) {
  return c > 'Z' && c < 'a';
}

// The first name of the block, or 0 when a letter name comes first or
// no name begins with one of the six characters.
std::int32_t blockStart(const NameTable& table, std::int32_t namesLeft) {
  for (std::int32_t j = 1; j <= namesLeft; ++j) {
    int c = firstCapital(table, j);
    if (isLetter(c)) return 0;
    if (isBetween(c)) return j;
  }
  return 0;
}

std::int32_t blockEnd(const NameTable& table, std::int32_t namesLeft, std::int32_t start) {
  for (std::int32_t j = start; j <= namesLeft; ++j) {
    if (isLetter(firstCapital(table, j))) return j - 1;
  }
  return namesLeft;
}

// The block start..end moved to the very end of 1..namesLeft, each part keeping its
// order: the same as taking the block's first element out and putting it at
// namesLeft once for every name of the block. The names after the block move down
// in one piece.
void moveBlockToEnd(NameTable& table, std::int32_t namesLeft, std::int32_t start,
                    std::int32_t end) {
  if (table.store().rotate(start, end + 1, namesLeft) == 0) return;
  // Without memory for the block: one name at a time, needing none.
  for (std::int32_t k = start; k <= end; ++k) {
    NameRecord moved = table.get(start);
    table.store().removeAt(start, namesLeft, 1);
    table.put(namesLeft, moved);
  }
}

}  // namespace

Outcome orderForTree(Terminal& term, ScreenSettings& settings, NameTable& table,
                     std::int32_t namesLeft) {
  // With no name left there is nothing to sort; the empty range is not an
  // error here, the root is added next.
  if (namesLeft <= 0) return beginPhase(term, settings, "Alphabetizing the names");
  Outcome sorted = sortNamesAlphabetically(term, settings, table, namesLeft);
  if (!sorted.proceeds()) return sorted;
  std::int32_t start = blockStart(table, namesLeft);
  if (start == 0) return Outcome::proceed();
  moveBlockToEnd(table, namesLeft, start, blockEnd(table, namesLeft, start));
  return Outcome::proceed();
}

}  // namespace talven
