// The sort as it was: a quicksort around the middle element with a bounded
// partition stack, falling back to a comb sort, comparing and swapping whole
// records. Copied unchanged but for the observer calls and the record
// buffer it works on, which stands in for the store.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "reference.h"

namespace talven::reference {

namespace {

// From record_key.h/.cpp.

struct ResolvedKey {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::int32_t type = 2;
  bool descending = false;
  bool caseSensitive = false;
};

constexpr std::int32_t IntegerKey = 0;
constexpr std::int32_t FloatingPointKey = 1;
constexpr std::int32_t TextKey = 2;

std::uint8_t fold(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c;
}

// Equal 8-byte chunks are skipped whole. From the first differing chunk, bytes are compared
// unsigned one by one, so 0xFF sorts after letters. Unless caseSensitive is set, 'A' and 'a'
// compare equal.
int compareText(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b) {
  std::uint32_t i = 0;
  for (; i + 8 <= key.length; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  for (; i < key.length; ++i) {
    if (a[i] == b[i]) continue;
    std::uint8_t x = key.caseSensitive ? a[i] : fold(a[i]);
    std::uint8_t y = key.caseSensitive ? b[i] : fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Reads a little-endian integer and sign-extends it from its top byte. With length 2, bytes FF 7F
// give 32767 and bytes 00 80 give -32768. With length 8 nothing is extended.
std::int64_t readSigned(const std::uint8_t* p, std::uint32_t length) {
  std::uint64_t value = 0;
  for (std::uint32_t i = length; i-- > 0;) value = (value << 8) | p[i];
  std::uint32_t unused = 64 - 8 * length;
  if (unused > 0 && (value >> (8 * length - 1)) != 0) value |= ~std::uint64_t{0} << (8 * length);
  return static_cast<std::int64_t>(value);
}

int compareInteger(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b) {
  std::int64_t x = readSigned(a, key.length);
  std::int64_t y = readSigned(b, key.length);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Positions count from 1, and position 0 is taken as 1. A text key of length 0 runs to the end of
// the record, e.g. position 3 in a 24-byte record gives offset 2 and length 22. Integer keys must
// be 2, 4 or 8 bytes long. Any other type is rejected, and so is a key that would pass the
// record's end.
bool resolveKey(const SortKey& key, std::int32_t recordLength, ResolvedKey& resolved) {
  if (key.position < 0 || key.length < 0 || recordLength < 1) return false;
  std::int64_t offset = key.position == 0 ? 0 : std::int64_t{key.position} - 1;
  std::int64_t length = key.length;
  // The type as the number a key description holds.
  const auto type = static_cast<std::int32_t>(key.type);
  if (type == TextKey) {
    if (length == 0) length = recordLength - offset;
  } else if (type == IntegerKey) {
    if (length != 2 && length != 4 && length != 8) return false;
  } else {
    static_assert(FloatingPointKey == 1);
    return false;
  }
  if (length < 1 || offset + length > recordLength) return false;
  resolved.offset = static_cast<std::uint32_t>(offset);
  resolved.length = static_cast<std::uint32_t>(length);
  resolved.type = type;
  resolved.descending = key.descending;
  resolved.caseSensitive = key.caseSensitive;
  return true;
}

int compareKeys(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b) {
  a += key.offset;
  b += key.offset;
  int result = key.type == TextKey ? compareText(key, a, b) : compareInteger(key, a, b);
  return key.descending ? -result : result;
}

// From record_sort.cpp.

class SortRun {
 public:
  SortRun(std::uint8_t* data, std::size_t recordSize, const ResolvedKey& key,
          SortStepObserver* observer)
      : data_(data), size_(recordSize), key_(key), observer_(observer) {}

  bool greater(std::int64_t a, std::int64_t b) const {
    bool answer = compare(a, b) > 0;
    if (observer_ != nullptr) observer_->compared(SortStepObserver::Greater, a, b, answer);
    return answer;
  }
  bool less(std::int64_t a, std::int64_t b) const {
    bool answer = compare(a, b) < 0;
    if (observer_ != nullptr) observer_->compared(SortStepObserver::Less, a, b, answer);
    return answer;
  }
  // The observer hears of the swap before the whole records change places.
  void swap(std::int64_t a, std::int64_t b) {
    if (observer_ != nullptr) observer_->swapped(a, b);
    std::swap_ranges(at(a), at(a) + size_, at(b));
  }

 private:
  std::uint8_t* at(std::int64_t i) const { return data_ + static_cast<std::size_t>(i) * size_; }
  int compare(std::int64_t a, std::int64_t b) const { return compareKeys(key_, at(a), at(b)); }

  std::uint8_t* data_;
  std::size_t size_;
  const ResolvedKey& key_;
  SortStepObserver* observer_;
};

// hi is exclusive, so the pivot is the middle of lo..hi-1, e.g. lo 1, hi 8 gives p 4. The pivot
// stays put while i scans up for a greater key and j scans down for a smaller one, and is then
// moved to the meeting point. Equal keys stop neither scan. When all keys are equal, i runs to hi
// and the pivot lands at hi-1, so each partition sheds one element and costs one stack entry.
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

// The gap shrinks by 16/21 each pass, rounding down, and 9 or 10 become 11. A range of 100 gives
// gaps 76, 57, 43, 32, 24, 18, 13, 11, 8, 6, 4, 3, 2, 1. Passes with gap 1 repeat until one makes
// no swap.
void combSort(SortRun& run, std::int64_t first, std::int64_t last) {
  std::int64_t gap = last - first + 1;
  for (;;) {
    gap = gap * 16 / 21;
    if (gap == 0) gap = 1;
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

// The stack holds the exclusive ends of pending ranges, with last+1 at the bottom as the sentinel.
// The loop always descends into the left part of a partition. Ranges of two elements are ordered
// directly. Popping then resumes just right of the stored pivot, and popping the sentinel ends the
// sort. False is returned after a partition whose push would exceed cap. A cap of 1 holds only the
// sentinel, so even three records overflow it.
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

// RecordArray::sort with RecordArray::settle folded in.
std::int16_t sortRecords(std::vector<std::uint8_t>& records, std::int32_t recordLength,
                         std::int32_t first, std::int32_t last, const SortKey& key,
                         std::int32_t stackCapOverride, SortStepObserver* observer) {
  // Bytes past the last whole record are ignored.
  const auto elements =
      static_cast<std::int32_t>(records.size() / static_cast<std::size_t>(recordLength));
  ResolvedKey resolved;
  if (!resolveKey(key, recordLength, resolved)) return -1;
  std::int64_t low = first < 0 ? 0 : first;
  // last is read as unsigned, so a negative last becomes large and is clamped like any other.
  // first -3 and last 4000 over 501 elements give 0..500. An empty buffer gives high -1, and so
  // code -4.
  std::int64_t high = static_cast<std::uint32_t>(last);
  if (high >= elements) high = std::int64_t{elements} - 1;
  if (high < low) return -4;
  if (low == high) return 0;

  SortRun run(records.data(), static_cast<std::size_t>(recordLength), resolved, observer);
  std::int64_t lo = low;
  std::int64_t hi = high;
  // The stack has at least 520 entries. A range of 20000 records gives (19999)/4 = 4999.
  std::int64_t cap = std::max<std::int64_t>(hi - lo, 2080) / 4;
  if (stackCapOverride > 0) cap = stackCapOverride;
  std::unique_ptr<std::int64_t[]> stack(new (std::nothrow)
                                            std::int64_t[static_cast<std::size_t>(cap)]);
  // On a failed allocation or a stack overflow, the comb sort covers the whole range, starting
  // from whatever order the quicksort left.
  if (!stack || !quickSort(run, lo, hi, stack.get(), cap)) combSort(run, lo, hi);
  return 0;
}

}  // namespace talven::reference
