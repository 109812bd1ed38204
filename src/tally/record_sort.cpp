// The store's sort. Its steps (sort_steps.h) are fixed; what they work on
// is chosen for speed. Where the key packs into two machine words, the steps
// run over small stand-ins, the packed key and where its record was, and the
// records are copied once at the end, each to its place in new storage: the
// same comparisons give the same answers and the same swaps leave the
// stand-ins in the order the records would have taken. Other keys sort the
// records themselves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "tally/record_array.h"
#include "tally/record_key.h"
#include "tally/sort_steps.h"

namespace talven {

namespace {

// The records of one sort run, addressed by index, compared through the
// key's full description.
class RecordRun {
 public:
  RecordRun(std::uint8_t* data, std::size_t recordSize, const ResolvedKey& key)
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

// A packed key as one number: compared without a branch, where the two
// words would need one per comparison.
__extension__ typedef unsigned __int128 Key128;

// A record in the sort: its packed key and its place before the sort,
// counted from the first element of the range.
struct StandIn {
  Key128 key;
  std::uint32_t from;
};

// The stand-ins of first..last, addressed by the records' own indices, so
// that the steps (and what an observer is told) are those of the records.
class StandInRun {
 public:
  StandInRun(StandIn* items, std::int64_t first) : items_(items), first_(first) {}

  bool greater(std::int64_t a, std::int64_t b) const { return at(a).key > at(b).key; }
  bool less(std::int64_t a, std::int64_t b) const { return at(a).key < at(b).key; }
  void swap(std::int64_t a, std::int64_t b) { std::swap(at(a), at(b)); }

 private:
  StandIn& at(std::int64_t i) const { return items_[static_cast<std::size_t>(i - first_)]; }

  StandIn* items_;
  std::int64_t first_;
};

template <class Run>
void runSteps(Run& run, std::int64_t first, std::int64_t last, std::int64_t cap,
              SortStepObserver* observer) {
  if (observer == nullptr) {
    sort_steps::sortRange(run, first, last, cap);
    return;
  }
  sort_steps::ObservedRun<Run, SortStepObserver> observed(run, *observer);
  sort_steps::sortRange(observed, first, last, cap);
}

// visit(k, packed key) for the count records from range, the way of
// packing chosen once: the name key and the old-number key are packed
// inline, any other through packKey.
template <class Visit>
void visitPackedKeys(const ResolvedKey& key, const std::uint8_t* range, std::size_t size,
                     std::size_t count, Visit visit) {
  if (key.type == TextKey && key.length == 16 && !key.caseSensitive && !key.descending) {
    for (std::size_t k = 0; k < count; ++k)
      visit(k, packFoldedText16(range + k * size + key.offset));
  } else if (key.type == IntegerKey && key.length == 4 && !key.descending) {
    for (std::size_t k = 0; k < count; ++k) {
      std::int32_t value = 0;
      std::memcpy(&value, range + k * size + key.offset, 4);
      visit(k, PackedKey{
                   0, static_cast<std::uint64_t>(std::int64_t{value}) ^ (std::uint64_t{1} << 63)});
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) visit(k, packKey(key, range + k * size));
  }
}

// Copies of whole records, of the name table's size known to the compiler.
void copyRecord(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  constexpr std::size_t NameRecordSize = 36;
  if (size == NameRecordSize) {
    std::memcpy(to, from, NameRecordSize);
  } else {
    std::memcpy(to, from, size);
  }
}

// Integer keys that are count distinct values without a gap (old numbers
// 1..N) have exactly one sorted order, which every correct sort reaches; the
// record with the k-th smallest value goes to the k-th place in sorted.
// False, with sorted unused, when the keys are not such or the memory
// cannot be had.
bool placeDistinctNumbers(const std::uint8_t* range, std::size_t size, const ResolvedKey& key,
                          std::size_t count, std::uint8_t* sorted) {
  if (key.type != IntegerKey || count >= UINT32_MAX) return false;
  std::unique_ptr<std::uint32_t[]> place(new (std::nothrow) std::uint32_t[count]);
  std::unique_ptr<bool[]> taken(new (std::nothrow) bool[count]());
  if (!place || !taken) return false;
  // Packed integer keys differ only in their low word (a descending key
  // inverts the high word alike in every record).
  std::uint64_t lowest = ~std::uint64_t{0};
  visitPackedKeys(key, range, size, count,
                  [&](std::size_t, PackedKey packed) { lowest = std::min(lowest, packed.low); });
  bool distinct = true;
  visitPackedKeys(key, range, size, count, [&](std::size_t k, PackedKey packed) {
    std::uint64_t to = packed.low - lowest;
    if (to >= count || taken[to]) {
      distinct = false;
      return;
    }
    taken[to] = true;
    place[k] = static_cast<std::uint32_t>(to);
  });
  if (!distinct) return false;
  // Read in order, written each to its own place: the writes do not wait
  // for one another.
  for (std::size_t k = 0; k < count; ++k) {
    copyRecord(sorted + std::size_t{place[k]} * size, range + k * size, size);
  }
  return true;
}

// The steps over stand-ins, then every record copied once to its place in
// sorted. False, with sorted unused, when the memory cannot be had.
bool sortStandIns(const std::uint8_t* range, std::size_t size, const ResolvedKey& key,
                  std::int64_t first, std::int64_t last, std::int64_t cap,
                  SortStepObserver* observer, std::uint8_t* sorted) {
  const auto count = static_cast<std::size_t>(last - first + 1);
  if (count >= UINT32_MAX) return false;
  std::unique_ptr<StandIn[]> items(new (std::nothrow) StandIn[count]);
  if (!items) return false;
  visitPackedKeys(key, range, size, count, [&](std::size_t k, PackedKey packed) {
    items[k] = {(Key128{packed.high} << 64) | packed.low, static_cast<std::uint32_t>(k)};
  });
  StandInRun run(items.get(), first);
  runSteps(run, first, last, cap, observer);
  // Written in order, each read from its old place: the reads do not wait
  // for one another, as they would following the permutation's cycles.
  for (std::size_t k = 0; k < count; ++k) {
    copyRecord(sorted + k * size, range + std::size_t{items[k].from} * size, size);
  }
  return true;
}

}  // namespace

std::int16_t RecordArray::sort(std::int32_t first, std::int32_t last, const SortKey& key) {
  ResolvedKey resolved;
  if (!data_ || !resolveKey(key, recordLength_, resolved)) return -1;
  Range range{};
  std::int16_t code = 0;
  if (!settle(first, last, range, code)) return code;
  if (range.first == range.last) return 0;

  std::int64_t lo = range.first;
  std::int64_t hi = range.last;
  std::int64_t cap = std::max<std::int64_t>(hi - lo, 2080) / 4;
  if (stackCapOverride_ > 0) cap = stackCapOverride_;
  if (keyPacks(resolved)) {
    // The sorted records go into new storage, which then replaces the old:
    // the records outside the range are copied across unchanged.
    const std::size_t bytes = static_cast<std::size_t>(elements_) * recordSize_;
    std::unique_ptr<std::uint8_t[]> sorted(new (std::nothrow) std::uint8_t[bytes]);
    if (sorted) {
      const std::size_t before = range.first * recordSize_;
      const std::size_t through = (std::size_t{range.last} + 1) * recordSize_;
      const auto count = static_cast<std::size_t>(hi - lo + 1);
      bool placed = placeDistinctNumbers(data_.get() + before, recordSize_, resolved, count,
                                         sorted.get() + before);
      if (placed && observer_ != nullptr) observer_->placedDirectly();
      placed = placed || sortStandIns(data_.get() + before, recordSize_, resolved, lo, hi, cap,
                                      observer_, sorted.get() + before);
      if (placed) {
        std::memcpy(sorted.get(), data_.get(), before);
        std::memcpy(sorted.get() + through, data_.get() + through, bytes - through);
        data_ = std::move(sorted);
        return 0;
      }
    }
  }
  RecordRun run(data_.get(), recordSize_, resolved);
  runSteps(run, lo, hi, cap, observer_);
  return 0;
}

}  // namespace talven
