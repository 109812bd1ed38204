// The store's sort: a quicksort around the middle element with a bounded
// partition stack, falling back to a comb sort. The order in which records
// with equal keys end is visible to users (which of two equal names a
// replacement finds, the new name numbers written to the files), so these
// steps are followed exactly; no library sort may stand in for them.
#include <algorithm>
#include <memory>
#include <new>

#include "tally/record_array.h"
#include "tally/record_key.h"

namespace talven {

namespace {

// The records of one sort run, addressed by index.
class SortRun {
 public:
  SortRun(std::uint8_t* data, std::size_t recordSize, const ResolvedKey& key)
      : data_(data), size_(recordSize), key_(key) {}

  bool greater(std::int64_t a, std::int64_t b) const { return compare(a, b) > 0; }
  bool less(std::int64_t a, std::int64_t b) const { return compare(a, b) < 0; }
  void swap(std::int64_t a, std::int64_t b) { std::swap_ranges(at(a), at(a) + size_, at(b)); }

 private:
  std::uint8_t* at(std::int64_t i) const { return data_ + static_cast<std::size_t>(i) * size_; }
  int compare(std::int64_t a, std::int64_t b) const { return compareKeys(key_, at(a), at(b)); }

  std::uint8_t* data_;
  std::size_t size_;
  const ResolvedKey& key_;
};

// Partitions lo..hi-1 around its middle element and returns the pivot's
// final index. Both scans pass over elements equal to the pivot, so the
// pivot itself never moves until the scans meet.
std::int64_t partition(SortRun& run, std::int64_t lo, std::int64_t hi) {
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

void combSort(SortRun& run, std::int64_t first, std::int64_t last) {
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
bool quickSort(SortRun& run, std::int64_t first, std::int64_t last, std::int64_t* stack,
               std::int64_t cap) {
  std::int64_t depth = 0;
  stack[depth++] = last + 1;
  std::int64_t lo = first;
  std::int64_t hi = last + 1;
  for (;;) {
    std::int64_t m = hi - lo;
    if (m >= 3) {
      std::int64_t i = partition(run, lo, hi);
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

}  // namespace

std::int16_t RecordArray::sort(std::int32_t first, std::int32_t last, const SortKey& key) {
  ResolvedKey resolved;
  if (!data_ || !resolveKey(key, recordLength_, resolved)) return -1;
  Range range{};
  std::int16_t code = 0;
  if (!settle(first, last, range, code)) return code;
  if (range.first == range.last) return 0;

  SortRun run(data_.get(), recordSize_, resolved);
  std::int64_t lo = range.first;
  std::int64_t hi = range.last;
  std::int64_t cap = std::max<std::int64_t>(hi - lo, 2080) / 4;
  if (stackCapOverride_ > 0) cap = stackCapOverride_;
  // A stack that cannot be had is no failure: the comb sort needs none.
  std::unique_ptr<std::int64_t[]> stack(new (std::nothrow) std::int64_t[cap]);
  if (!stack || !quickSort(run, lo, hi, stack.get(), cap)) combSort(run, lo, hi);
  return 0;
}

}  // namespace talven
