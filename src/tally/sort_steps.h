#pragma once

// The steps of the store's sort: a quicksort around the middle element with
// a bounded partition stack, falling back to a comb sort. The order in which
// records with equal keys end is visible to users (which of two equal names
// a replacement finds, the new name numbers written to the files), so these
// steps are followed exactly, whatever the sort works on: whole records, or
// small stand-ins for them. No library sort may stand in for them.
//
// A Run answers greater(a, b) and less(a, b) for the elements at indices a
// and b and swaps them with swap(a, b). It may also offer partition(lo, hi),
// which must leave every element where partition below would and return
// the same place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace talven::sort_steps {

// Partitions lo..hi-1 around its middle element and returns the pivot's
// final index. Both scans pass over elements equal to the pivot, so the
// pivot itself never moves until the scans meet.
template <class Run>
std::int64_t partition(Run& run, std::int64_t lo, std::int64_t hi) {
  std::int64_t p = (lo - 1 + hi) / 2;
  std::int64_t i = lo - 1;
  std::int64_t j = hi;
  for (;;) {
    while (++i != j && !run.greater(i, p)) {
    }
    if (i == j) break;
    while (--j != i && !run.less(j, p)) {
    }
    if (i == j) break;
    run.swap(i, j);
  }
  if (p < i) --i;
  if (p != i) run.swap(i, p);
  return i;
}

template <class Run>
void combSort(Run& run, std::int64_t first, std::int64_t last) {
  std::int64_t gap = last - first + 1;
  for (;;) {
    gap = gap * 16 / 21;
    if (gap == 0) gap = 1;
    // Gaps of 9 and 10 leave more disorder for the later passes than 11.
    if (gap == 9 || gap == 10) gap = 11;
    bool swapped = false;
    for (std::int64_t i = first; i <= last - gap; ++i) {
      if (run.greater(i, i + gap)) {
        run.swap(i, i + gap);
        swapped = true;
      }
    }
    if (!swapped && gap == 1) return;
  }
}

// The quicksort; false when the partition stack filled up, leaving the
// range partly sorted for the comb sort to finish.
template <class Run>
bool quickSort(Run& run, std::int64_t first, std::int64_t last, std::int64_t* stack,
               std::int64_t cap) {
  std::int64_t depth = 0;
  stack[depth++] = last + 1;
  std::int64_t lo = first;
  std::int64_t hi = last + 1;
  for (;;) {
    std::int64_t m = hi - lo;
    if (m >= 3) {
      std::int64_t i;
      // A run may partition by a way of its own that takes exactly the
      // same swaps (block_partition.h); an observed run never does.
      if constexpr (requires { run.partition(lo, hi); }) {
        i = run.partition(lo, hi);
      } else {
        i = partition(run, lo, hi);
      }
      if (depth >= cap) return false;
      stack[depth++] = i;
      hi = i;
      continue;
    }
    if (m == 2 && run.greater(lo, lo + 1)) run.swap(lo, lo + 1);
    lo = stack[--depth] + 1;
    if (depth == 0) return true;
    hi = stack[depth - 1];
  }
}

// The whole sort of first..last (first < last) with a partition stack of
// cap entries. A stack that cannot be had is no failure: the comb sort
// needs none.
template <class Run>
void sortRange(Run& run, std::int64_t first, std::int64_t last, std::int64_t cap) {
  std::unique_ptr<std::int64_t[]> stack(new (std::nothrow)
                                            std::int64_t[static_cast<std::size_t>(cap)]);
  if (!stack || !quickSort(run, first, last, stack.get(), cap)) combSort(run, first, last);
}

// A run that tells an observer every comparison, with its answer, and
// every swap before it passes them on. Observer has compared(question, a,
// b, answer) and swapped(a, b); Question is its type for greater and less.
template <class Run, class Observer>
class ObservedRun {
 public:
  ObservedRun(Run& run, Observer& observer) : run_(run), observer_(observer) {}
  bool greater(std::int64_t a, std::int64_t b) {
    bool answer = run_.greater(a, b);
    observer_.compared(Observer::Greater, a, b, answer);
    return answer;
  }
  bool less(std::int64_t a, std::int64_t b) {
    bool answer = run_.less(a, b);
    observer_.compared(Observer::Less, a, b, answer);
    return answer;
  }
  void swap(std::int64_t a, std::int64_t b) {
    observer_.swapped(a, b);
    run_.swap(a, b);
  }

 private:
  Run& run_;
  Observer& observer_;
};

}  // namespace talven::sort_steps
