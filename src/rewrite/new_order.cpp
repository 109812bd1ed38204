#include <cstdint>
#include <vector>

#include "review/change_list.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"
#include "screen/pictures.h"
#include "screen/window.h"
#include "tally/tally.h"

namespace talven {

namespace {

// Names in use are numbered from 2 in table (alphabetical) order. Every
// spelling of the root name maps to 1; only the first of them is kept (its
// count raised to 1 so clearing keeps it), the others are dropped like
// unused names, so the new name file holds exactly one record numbered 1.
void numberNames(NameTable& table, std::int32_t names) {
  std::int32_t next = 2;
  bool rootKept = false;
  for (std::int32_t i = 1; i <= names; ++i) {
    NameRecord record = table.get(i);
    if (isRootName(record)) {
      record.newNumber = 1;
      record.useCount = rootKept ? 0 : 1;
      rootKept = true;
    } else if (record.useCount >= 1) {
      record.newNumber = next++;
    } else {
      record.newNumber = 0;
    }
    table.put(i, record);
  }
}

struct LiveChange {
  std::int32_t oldName;
  std::int32_t newName;
};

// The changes still standing, by old number. A removed change reads old
// position 0 in the file.
Outcome readLiveChanges(ChangeList& changes, std::int32_t names, std::vector<LiveChange>& live) {
  for (std::int32_t k = 1; k <= changes.count(); ++k) {
    ChangeRecord record;
    Outcome read = changes.read(k, record);
    if (!read.proceeds()) return read;
    if (record.oldPosition == 0) continue;
    const ChangeNames& changed = changes.names(k);
    if (changed.oldName < 1 || changed.oldName > names || changed.newName < 0 ||
        changed.newName > names) {
      continue;
    }
    live.push_back({changed.oldName, changed.newName});
  }
  return Outcome::proceed();
}

// Each changed name takes the final outcome of its chain: its target's own
// number once the target is a name no change replaces, or 0 when a link of
// the chain is a deletion. A name chosen as a replacement cannot itself be
// marked afterwards, so chains end; the hop limit only guards the table.
void applyChanges(NameTable& table, std::int32_t names, const std::vector<LiveChange>& live) {
  // A review that changed nothing leaves nothing to look up.
  if (live.empty()) return;
  std::vector<std::int32_t> indexOfOld(static_cast<std::size_t>(names) + 1, 0);
  for (std::int32_t i = 1; i <= names; ++i) {
    std::int32_t old = table.get(i).oldNumber;
    if (old >= 1 && old <= names) indexOfOld[static_cast<std::size_t>(old)] = i;
  }
  std::vector<std::int32_t> targetOf(static_cast<std::size_t>(names) + 1, -1);
  for (const LiveChange& c : live) targetOf[static_cast<std::size_t>(c.oldName)] = c.newName;

  for (const LiveChange& c : live) {
    std::int32_t target = c.newName;
    std::size_t hops = 0;
    while (target != 0 && targetOf[static_cast<std::size_t>(target)] >= 0 &&
           hops++ <= live.size()) {
      target = targetOf[static_cast<std::size_t>(target)];
    }
    std::int32_t at = indexOfOld[static_cast<std::size_t>(c.oldName)];
    NameRecord record = table.get(at);
    // The root keeps number 1: the review never lets it be changed.
    if (at == 0 || isRootName(record)) continue;
    std::int32_t targetAt = target == 0 ? 0 : indexOfOld[static_cast<std::size_t>(target)];
    record.newNumber = table.get(targetAt).newNumber;
    table.put(at, record);
  }
}

// The sort report is printed where the cursor stands, over the phase screen.
Outcome reportSortFailure(Terminal& term, std::int16_t code) {
  printLine(term, sortErrorMessage(code));
  term.screen().newLine();
  printLine(term, "Hit any key to continue.");
  anyKey(term);
  return Outcome::commonExit();
}

}  // namespace

Outcome establishNewOrder(Terminal& term, ScreenSettings& settings, NameTable& table,
                          std::int32_t names, ChangeList& changes) {
  Outcome begun = beginPhase(term, settings, "Establishing the new order of names");
  if (!begun.proceeds()) return begun;
  std::vector<LiveChange> live;
  Outcome read = readLiveChanges(changes, names, live);
  if (!read.proceeds()) return read;
  numberNames(table, names);
  applyChanges(table, names, live);
  Outcome closed = changes.close();
  if (!closed.proceeds()) return closed;
  std::int16_t sorted = table.store().sort(1, names, OldNumberKey);
  if (sorted < 0) return reportSortFailure(term, sorted);
  return Outcome::proceed();
}

}  // namespace talven
