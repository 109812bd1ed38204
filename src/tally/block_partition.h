#pragma once

// The partition of sort_steps.h, computed without a branch per element.
//
// The scans of that partition stop at elements that compare greater (going
// up) or less (going down) than the pivot, so an element equal to the pivot
// never stops a scan and the pivot itself does not move until the scans
// meet. Swaps only touch places both scans have passed. Hence, with g1 <
// g2 < ... the places of the elements greater than the pivot and l1 > l2 >
// ... those of the elements less than it, both as they were before the
// partition: the scans swap g(k) with l(k) for k = 1..m, exactly while
// g(k) < l(k); they meet at g(m+1) when it exists and lies below l(m)
// (l(0) being hi), else at l(m); then the pivot is swapped into place as
// usual. The same swaps leave the same order, equal elements included.
//
// Here the range is classified in blocks from both ends, the places found
// are kept in small buffers, and the pairs are swapped in the same order.
// A comparison's answer is added to a count instead of taken as a branch:
// the answers are as good as random, and a mispredicted branch per element
// was most of the sort's time.

#include <algorithm>
#include <cstdint>
#include <utility>

namespace talven::sort_steps {

// Elements classified at a time from each end. The last stretch is
// classified whole: below two blocks when both buffers are empty, below one
// when a buffer still waits, to which its places from the latest block (less
// than one more) are given back. Its offsets must fit in a byte.
inline constexpr std::int64_t PartitionBlock = 64;
static_assert(2 * PartitionBlock <= 256);

// partition(run, lo, hi) of sort_steps.h over elements lo..hi-1 of items,
// which has key(i), a value that compares with < and >, and swap(a, b);
// the same swaps, the same result. allEqual, if given, tells whether every
// key of the range equalled the pivot's.
template <class Items>
std::int64_t blockPartition(Items& items, std::int64_t lo, std::int64_t hi,
                            bool* allEqual = nullptr) {
  constexpr std::int64_t B = PartitionBlock;
  const std::int64_t p = (lo - 1 + hi) / 2;
  const auto pivot = items.key(p);

  // Places of greater elements found going up: base + offset, ascending;
  // of less elements going down: top - offset, descending. Entries from
  // next on still wait for a partner; all come from the latest block.
  std::uint8_t greater[B];
  std::uint8_t less[B];
  std::int64_t greaterBase = 0, greaterNext = 0, greaterCount = 0;
  std::int64_t lessTop = 0, lessNext = 0, lessCount = 0;
  std::int64_t up = lo;        // first place the upward scan has not classified
  std::int64_t down = hi;      // one past the last the downward scan has not
  std::int64_t lastLess = hi;  // l(m) so far
  // Whether the upward scan passed a key less than the pivot's, or the
  // downward one a greater: with the keys they stop at, whether all keys
  // of the range are equal.
  bool lessPassed = false, greaterPassed = false, stopped = false;

  for (;;) {
    const bool needGreater = greaterNext == greaterCount;
    const bool needLess = lessNext == lessCount;
    if (down - up < B * (std::int64_t{needGreater} + std::int64_t{needLess})) break;
    if (needGreater) {
      greaterBase = up;
      greaterNext = 0;
      greaterCount = 0;
      for (std::int64_t t = 0; t < B; ++t) {
        const auto key = items.key(up + t);
        greater[greaterCount] = static_cast<std::uint8_t>(t);
        greaterCount += key > pivot;
        lessPassed |= key < pivot;
      }
      up += B;
    }
    if (needLess) {
      lessTop = down - 1;
      lessNext = 0;
      lessCount = 0;
      for (std::int64_t t = 0; t < B; ++t) {
        const auto key = items.key(lessTop - t);
        less[lessCount] = static_cast<std::uint8_t>(t);
        lessCount += key < pivot;
        greaterPassed |= key > pivot;
      }
      down -= B;
    }
    stopped |= greaterCount > greaterNext || lessCount > lessNext;
    const std::int64_t pairs = std::min(greaterCount - greaterNext, lessCount - lessNext);
    for (std::int64_t k = 0; k < pairs; ++k) {
      items.swap(greaterBase + greater[greaterNext + k], lessTop - less[lessNext + k]);
    }
    if (pairs > 0) lastLess = lessTop - less[lessNext + pairs - 1];
    greaterNext += pairs;
    lessNext += pairs;
  }

  // Places still waiting are given back to the unclassified stretch: the
  // swaps so far touched none of it, and the scans found nothing between
  // their last partners and it that would stop them.
  if (greaterNext < greaterCount) up = greaterBase + greater[greaterNext];
  if (lessNext < lessCount) down = lessTop - less[lessNext] + 1;

  const std::int64_t width = down - up;
  // One pass finds both kinds in the stretch, each ascending; the less
  // ones are taken from the top down.
  std::uint8_t greaterLeft[2 * B];
  std::uint8_t lessUp[2 * B];
  std::int64_t greaters = 0;
  std::int64_t lesses = 0;
  for (std::int64_t t = 0; t < width; ++t) {
    const auto key = items.key(up + t);
    greaterLeft[greaters] = static_cast<std::uint8_t>(t);
    lessUp[lesses] = static_cast<std::uint8_t>(t);
    greaters += key > pivot;
    lesses += key < pivot;
  }
  if (allEqual != nullptr) {
    *allEqual = !lessPassed && !greaterPassed && !stopped && greaters == 0 && lesses == 0;
  }
  // The offset of the k-th less element from the top, counted from 0.
  auto lessLeft = [&](std::int64_t k) { return lessUp[lesses - 1 - k]; };
  // g(k) < l(k) holds for a first run of k only, so counting where it
  // holds gives the pairs.
  const std::int64_t candidates = std::min(greaters, lesses);
  std::int64_t pairs = 0;
  for (std::int64_t k = 0; k < candidates; ++k) pairs += greaterLeft[k] < lessLeft(k);
  for (std::int64_t k = 0; k < pairs; ++k) {
    items.swap(up + greaterLeft[k], up + lessLeft(k));
  }

  std::int64_t i;
  if (pairs > 0) {
    lastLess = up + lessLeft(pairs - 1);
    i = pairs < greaters ? std::min(up + greaterLeft[pairs], lastLess) : lastLess;
  } else if (greaters > 0) {
    i = up + greaterLeft[0];
  } else {
    // The upward scan runs on into what the downward scan passed.
    i = down;
    while (i < lastLess && !(items.key(i) > pivot)) ++i;
  }
  if (p < i) --i;
  if (p != i) items.swap(i, p);
  return i;
}

// partition(run, lo, hi) of sort_steps.h over elements lo..hi-1 of items
// whose keys are in order already. No element is then greater than the
// pivot below it or less above it, so the scans swap nothing and meet at
// the first greater element above the pivot (hi if none); the pivot goes to
// the place below, the last of the elements equal to it. That swap of two
// equal keys keeps the range in order, so every partition of a sorted range
// may be taken so.
//
// The last equal is found by steps doubling from the pivot, then halving:
// a few comparisons even when many keys are equal, where a walk would pass
// every one of them at every partition of the range.
template <class Items>
std::int64_t sortedPartition(Items& items, std::int64_t lo, std::int64_t hi) {
  const std::int64_t p = (lo - 1 + hi) / 2;
  const auto pivot = items.key(p);
  // Keys up to below are not greater than the pivot; keys from above on are
  // (above == hi: none is).
  std::int64_t below = p;
  std::int64_t above = p + 1;
  for (std::int64_t step = 1; above < hi && !(items.key(above) > pivot); step *= 2) {
    below = above;
    above = std::min(p + 2 * step, hi);
  }
  while (above - below > 1) {
    const std::int64_t middle = below + (above - below) / 2;
    if (items.key(middle) > pivot) {
      above = middle;
    } else {
      below = middle;
    }
  }
  const std::int64_t i = below;
  if (p != i) items.swap(i, p);
  return i;
}

}  // namespace talven::sort_steps
