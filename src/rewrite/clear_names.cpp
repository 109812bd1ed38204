#include <cstdint>

#include "platform/ascii_case.h"
#include "review/review.h"
#include "rewrite/rewrite.h"
#include "screen/pictures.h"

namespace talven {

void clearUnusedNames(Terminal& term, ScreenSettings& settings, NameTable& table, std::int32_t n,
                      std::int32_t& m) {
  // The phase window is fixed; it cannot be refused for this title.
  (void)beginPhase(term, settings, "Clearing names no longer required");
  // Every name the new file will not hold has a count of 0 or less by now:
  // the kept root has 1, other spellings of it 0. Keeping the rest in
  // old-number order in one pass gives the same elements 1..m as removing
  // the dropped ones one at a time, without moving the table once per name.
  m = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    NameRecord record = table.get(i);
    if (record.useCount <= 0) continue;
    ++m;
    if (m != i) table.put(m, record);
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
std::int32_t blockStart(const NameTable& table, std::int32_t m) {
  for (std::int32_t j = 1; j <= m; ++j) {
    int c = firstCapital(table, j);
    if (isLetter(c)) return 0;
    if (isBetween(c)) return j;
  }
  return 0;
}

std::int32_t blockEnd(const NameTable& table, std::int32_t m, std::int32_t start) {
  for (std::int32_t j = start; j <= m; ++j) {
    if (isLetter(firstCapital(table, j))) return j - 1;
  }
  return m;
}

// The block start..end moved to the very end of 1..m, each part keeping its
// order: the same as taking the block's first element out and putting it at
// m once for every name of the block. The names after the block move down
// in one piece.
void moveBlockToEnd(NameTable& table, std::int32_t m, std::int32_t start, std::int32_t end) {
  if (table.store().rotate(start, end + 1, m) == 0) return;
  // Without memory for the block: one name at a time, needing none.
  for (std::int32_t k = start; k <= end; ++k) {
    NameRecord moved = table.get(start);
    table.store().removeAt(start, m, 1);
    table.put(m, moved);
  }
}

}  // namespace

Outcome orderForTree(Terminal& term, ScreenSettings& settings, NameTable& table, std::int32_t m) {
  // With no name left there is nothing to sort; the empty range is not an
  // error here, the root is added next.
  if (m <= 0) return beginPhase(term, settings, "Alphabetizing the names");
  Outcome sorted = sortNamesAlphabetically(term, settings, table, m);
  if (!sorted.proceeds()) return sorted;
  std::int32_t start = blockStart(table, m);
  if (start == 0) return Outcome::proceed();
  moveBlockToEnd(table, m, start, blockEnd(table, m, start));
  return Outcome::proceed();
}

}  // namespace talven
