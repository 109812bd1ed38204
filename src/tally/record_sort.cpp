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

#include "tally/block_partition.h"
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

// The stand-ins of first..last, addressed by the records' own indices, so
// that the steps (and what an observer is told) are those of the records:
// each record's packed key, and the place it had before the sort, counted
// from first. The two lie in separate arrays, moved alike: the partitions
// read only the keys, and the places are the order the sort leaves.
class StandInRun {
 public:
  // sorted: the keys are in order already.
  StandInRun(Key128* keys, std::uint32_t* from, std::int64_t first, bool sorted)
      : keys_(keys), from_(from), first_(first), sorted_(sorted) {}

  Key128 key(std::int64_t i) const { return keys_[place(i)]; }
  bool greater(std::int64_t a, std::int64_t b) const { return key(a) > key(b); }
  bool less(std::int64_t a, std::int64_t b) const { return key(a) < key(b); }
  void swap(std::int64_t a, std::int64_t b) {
    std::swap(keys_[place(a)], keys_[place(b)]);
    std::swap(from_[place(a)], from_[place(b)]);
  }
  // The partition steps' effect, taken a quicker way (block_partition.h).
  // A range of equal keys is in order too: once a partition finds one, the
  // partitions of its parts, which follow, are taken as of a sorted range.
  // (Many equal names otherwise cost a pass over all of them at each of
  // thousands of partitions.)
  std::int64_t partition(std::int64_t lo, std::int64_t hi) {
    if (sorted_ || (lo >= equalFrom_ && hi <= equalTo_)) {
      return sort_steps::sortedPartition(*this, lo, hi);
    }
    bool allEqual = false;
    const std::int64_t i = sort_steps::blockPartition(*this, lo, hi, &allEqual);
    if (allEqual) {
      equalFrom_ = lo;
      equalTo_ = hi;
    }
    return i;
  }

 private:
  std::size_t place(std::int64_t i) const { return static_cast<std::size_t>(i - first_); }

  Key128* keys_;
  std::uint32_t* from_;
  std::int64_t first_;
  bool sorted_;
  // The latest range whose keys were all found equal: its elements move
  // only among themselves, so every range within it stays so.
  std::int64_t equalFrom_ = 0;
  std::int64_t equalTo_ = 0;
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
  if (key.type == KeyType::Text && key.length == 16 && !key.caseSensitive && !key.descending) {
    for (std::size_t k = 0; k < count; ++k)
      visit(k, packFoldedText16(range + k * size + key.offset));
  } else if (key.type == KeyType::Integer && key.length == 4 && !key.descending) {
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

// The order a sort leaves: order[k] is the place, counted from the first
// element of the range, that the record which belongs at first + k had
// before. Four bytes a record, so that the stand-ins can go before the
// records are moved.
using Order = std::unique_ptr<std::uint32_t[]>;

// Integer keys that are count distinct values without a gap (old numbers
// 1..N) have exactly one sorted order, which every correct sort reaches; the
// record with the k-th smallest value belongs at the k-th place. nullptr
// when the keys are not such or the memory cannot be had.
Order distinctNumbersOrder(const std::uint8_t* range, std::size_t size, const ResolvedKey& key,
                           std::size_t count) {
  if (key.type != KeyType::Integer || count >= UINT32_MAX) return nullptr;
  Order order(new (std::nothrow) std::uint32_t[count]);
  if (!order) return nullptr;
  // Packed integer keys differ only in their low word (a descending key
  // inverts the high word alike in every record).
  std::uint64_t lowest = ~std::uint64_t{0};
  visitPackedKeys(key, range, size, count,
                  [&](std::size_t, PackedKey packed) { lowest = std::min(lowest, packed.low); });
  std::fill(order.get(), order.get() + count, UINT32_MAX);
  bool distinct = true;
  visitPackedKeys(key, range, size, count, [&](std::size_t k, PackedKey packed) {
    std::uint64_t to = packed.low - lowest;
    if (to >= count || order[to] != UINT32_MAX) {
      distinct = false;
      return;
    }
    order[to] = static_cast<std::uint32_t>(k);
  });
  if (!distinct) return nullptr;
  return order;
}

// The steps over stand-ins. nullptr, with no step taken, when the memory
// cannot be had.
Order standInOrder(const std::uint8_t* range, std::size_t size, const ResolvedKey& key,
                   std::int64_t first, std::int64_t last, std::int64_t cap,
                   SortStepObserver* observer) {
  const auto count = static_cast<std::size_t>(last - first + 1);
  if (count >= UINT32_MAX) return nullptr;
  Order order(new (std::nothrow) std::uint32_t[count]);
  std::unique_ptr<Key128[]> keys(new (std::nothrow) Key128[count]);
  if (!order || !keys) return nullptr;
  visitPackedKeys(key, range, size, count, [&](std::size_t k, PackedKey packed) {
    keys[k] = (Key128{packed.high} << 64) | packed.low;
    order[k] = static_cast<std::uint32_t>(k);
  });
  // A range in order already (the second of two sorts by the same key)
  // keeps its order through every partition; see sortedPartition.
  bool sorted = true;
  for (std::size_t k = 1; k < count; ++k) sorted &= keys[k - 1] <= keys[k];
  StandInRun run(keys.get(), order.get(), first, sorted);
  runSteps(run, first, last, cap, observer);
  return order;
}

// The count records of range put in order, in place: along the order's
// cycles, each record's read waiting for the one before. For when the
// memory for new storage cannot be had.
void applyOrderInPlace(std::uint8_t* range, std::size_t size, std::size_t count,
                       std::uint32_t* order) {
  std::uint8_t record[RecordArray::MaxRecordLength];
  for (std::size_t start = 0; start < count; ++start) {
    if (order[start] == start) continue;
    copyRecord(record, range + start * size, size);
    std::size_t to = start;
    for (;;) {
      std::size_t from = order[to];
      order[to] = static_cast<std::uint32_t>(to);
      if (from == start) {
        copyRecord(range + to * size, record, size);
        break;
      }
      copyRecord(range + to * size, range + from * size, size);
      to = from;
    }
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

  std::int64_t lo = range.first;
  std::int64_t hi = range.last;
  std::int64_t cap = std::max<std::int64_t>(hi - lo, 2080) / 4;
  if (stackCapOverride_ > 0) cap = stackCapOverride_;
  if (keyPacks(resolved)) {
    const auto count = static_cast<std::size_t>(hi - lo + 1);
    std::uint8_t* from = at(range.first);
    Order order = distinctNumbersOrder(from, recordSize_, resolved, count);
    if (order && observer_ != nullptr) observer_->placedDirectly();
    if (!order) order = standInOrder(from, recordSize_, resolved, lo, hi, cap, observer_);
    if (order) {
      // Into new storage, which then replaces the old: written in order,
      // each record read from its old place, the reads overlap. The records
      // outside the range are copied across unchanged.
      const std::size_t bytes = static_cast<std::size_t>(elements_) * recordSize_;
      std::unique_ptr<std::uint8_t[]> sorted(sortInPlace_ ? nullptr
                                                          : new (std::nothrow) std::uint8_t[bytes]);
      if (!sorted) {
        applyOrderInPlace(from, recordSize_, count, order.get());
        return 0;
      }
      const std::size_t before = range.first * recordSize_;
      const std::size_t through = before + count * recordSize_;
      std::memcpy(sorted.get(), data_.get(), before);
      for (std::size_t k = 0; k < count; ++k) {
        copyRecord(sorted.get() + before + k * recordSize_,
                   from + std::size_t{order[k]} * recordSize_, recordSize_);
      }
      std::memcpy(sorted.get() + through, data_.get() + through, bytes - through);
      data_ = std::move(sorted);
      return 0;
    }
  }
  RecordRun run(data_.get(), recordSize_, resolved);
  runSteps(run, lo, hi, cap, observer_);
  return 0;
}

}  // namespace talven
