/*
 * Keeps RecordArray's records in one heap block of elements_ * recordSize_ bytes, addressed by
 * at(). A null data_ marks an array never created, or one whose copy could not get memory. The
 * range operations run settle first to clamp their bounds, and findFirst also resolves its key
 * before comparing.
 */
#include "tally/record_array.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tally/record_key.h"

namespace talven {

namespace {

// The store holds at most this many bytes; larger requests are refused as
// memory that cannot be had (the name table needs about 2.4 MB).
constexpr std::uint64_t MaxBytes = std::uint64_t{1} << 31;

}  // namespace

// Copy construction goes through assignment, which starts from a cleared state.
RecordArray::RecordArray(const RecordArray& other) {
  *this = other;
}

RecordArray& RecordArray::operator=(const RecordArray& other) {
  if (this == &other) return *this;
  // Cleared first, so a failed allocation below leaves this array uncreated rather than
  // half-copied. observer_ and sortInPlace_ are not taken from other.
  data_.reset();
  elements_ = 0;
  recordLength_ = 0;
  recordSize_ = 0;
  stackCapOverride_ = other.stackCapOverride_;
  if (!other.data_) return *this;
  std::size_t bytes = static_cast<std::size_t>(other.elements_) * other.recordSize_;
  // An array created with no elements still holds one byte, so its copy also counts as created.
  data_.reset(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (!data_) return *this;
  std::memcpy(data_.get(), other.data_.get(), bytes);
  elements_ = other.elements_;
  recordLength_ = other.recordLength_;
  recordSize_ = other.recordSize_;
  return *this;
}

std::int16_t RecordArray::create(std::int32_t elements, std::int32_t recordLength,
                                 const void* initial) {
  if (data_) return -4;
  if (recordLength < 1 || recordLength > RecordArray::MaxRecordLength) return -2;
  // A negative count, taken as unsigned, asks for more than can be had.
  std::uint64_t count = static_cast<std::uint32_t>(elements);
  // Computed in 64 bits so that a count times a length up to 32768 cannot wrap: 65536 records of
  // 36 bytes make 2,359,296 bytes, well under 2^31.
  std::uint64_t bytes = count * static_cast<std::uint64_t>(recordLength);
  if (elements < 0 || bytes > MaxBytes) return -1;
  // At least one byte, so that a created array of no elements is told
  // apart from one never created.
  data_.reset(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (!data_) return -1;
  elements_ = elements;
  recordLength_ = recordLength;
  recordSize_ = static_cast<std::size_t>(recordLength);
  // Each element is filled separately, so initial must point to at least recordLength bytes.
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(elements); ++i) {
    if (initial != nullptr) {
      std::memcpy(at(i), initial, recordSize_);
    } else {
      std::memset(at(i), 0, recordSize_);
    }
  }
  // The identifier is always 1; callers tell success by a positive result.
  return 1;
}

std::int16_t RecordArray::get(std::int32_t index, void* buffer) const {
  if (!data_) return -1;
  // Taken as unsigned, -1 becomes 4294967295 and fails the same test as an index that is too high.
  auto i = static_cast<std::uint32_t>(index);
  if (i >= static_cast<std::uint32_t>(elements_)) return -2;
  std::memcpy(buffer, at(i), recordSize_);
  return 0;
}

std::int16_t RecordArray::put(std::int32_t index, const void* record) {
  if (!data_) return -1;
  auto i = static_cast<std::uint32_t>(index);
  if (i >= static_cast<std::uint32_t>(elements_)) return -2;
  std::memcpy(at(i), record, recordSize_);
  return 0;
}

bool RecordArray::settle(std::int32_t first, std::int32_t last, Range& range,
                         std::int16_t& code) const {
  if (!data_) {
    code = -1;
    return false;
  }
  // With 10 elements, first -3 and last 99 settle to 0..9. A last of -1, taken as unsigned, also
  // becomes 9. First 5 with last 2 gives -4.
  std::int64_t low = first < 0 ? 0 : first;
  std::int64_t high = static_cast<std::uint32_t>(last);
  if (high >= elements_) high = std::int64_t{elements_} - 1;
  if (high < low) {
    code = -4;
    return false;
  }
  range.first = static_cast<std::uint32_t>(low);
  range.last = static_cast<std::uint32_t>(high);
  return true;
}

std::int32_t RecordArray::findFirst(std::int32_t first, std::int32_t last, const SortKey& key,
                                    const void* probe) const {
  ResolvedKey resolved;
  // An uncreated array, or a key that resolveKey refuses for this record length, gives -1 before
  // the range is looked at.
  if (!data_ || !resolveKey(key, recordLength_, resolved)) return -1;
  Range range{};
  std::int16_t code = 0;
  if (!settle(first, last, range, code)) return code;
  const auto* p = static_cast<const std::uint8_t*>(probe);
  // The scan is linear from the low end, so the lowest equal index wins whether or not the range
  // is sorted.
  for (std::uint32_t i = range.first; i <= range.last; ++i) {
    if (compareKeys(resolved, at(i), p) == 0) return static_cast<std::int32_t>(i);
  }
  return -2;
}

std::int16_t RecordArray::insertAt(std::int32_t first, std::int32_t last, const void* record) {
  Range range{};
  std::int16_t code = 0;
  if (!settle(first, last, range, code)) return code;
  // With 5 elements and range 1..2, elements 1 and 2 move to 2 and 3. With range 1..4 there is no
  // place above 4, so only 1..3 move and the old record at 4 is lost.
  std::uint32_t top =
      range.last + 1 < static_cast<std::uint32_t>(elements_) ? range.last + 1 : range.last;
  std::memmove(at(range.first + 1), at(range.first), (top - range.first) * recordSize_);
  std::memcpy(at(range.first), record, recordSize_);
  return 0;
}

std::int16_t RecordArray::removeAt(std::int32_t first, std::int32_t last, std::int32_t count) {
  Range range{};
  std::int16_t code = 0;
  if (!settle(first, last, range, code)) return code;
  // A count of zero succeeds without moving anything, but only after settling, so a bad range
  // still gives its code.
  if (count == 0) return 0;
  if (count < 0) return -4;
  auto k = static_cast<std::uint32_t>(count);
  // The count is cut to last - first. With range 2..5 and count 10, k becomes 3 and the record at
  // 5 moves to 2. A one-element range leaves k at 0 and gives -4.
  if (std::uint64_t{range.first} + k > range.last) k = range.last - range.first;
  if (k == 0) return -4;
  std::memmove(at(range.first), at(range.first + k),
               (range.last - range.first - k + 1) * recordSize_);
  return 0;
}

std::int16_t RecordArray::rotate(std::int32_t first, std::int32_t middle, std::int32_t last) {
  if (!data_) return -1;
  // Bounds here are checked exactly rather than settled.
  if (first < 0 || middle < first || last < middle - 1 || last >= elements_) return -4;
  const auto front = static_cast<std::size_t>(middle - first);
  const auto back = static_cast<std::size_t>(last - middle + 1);
  if (front == 0 || back == 0) return 0;
  // The smaller part waits aside while the larger moves in one piece.
  const std::size_t aside = std::min(front, back) * recordSize_;
  std::unique_ptr<std::uint8_t[]> kept(new (std::nothrow) std::uint8_t[aside]);
  if (!kept) return -1;
  std::uint8_t* start = at(static_cast<std::uint32_t>(first));
  // With first 0, middle 2 and last 6, front is 2 and back is 5. The two front records are set
  // aside, the five behind slide down by two, and the saved pair goes at positions 5-6.
  if (front <= back) {
    std::memcpy(kept.get(), start, aside);
    std::memmove(start, start + aside, back * recordSize_);
    std::memcpy(start + back * recordSize_, kept.get(), aside);
  } else {
    // Otherwise the back part is set aside, the front slides up by the back's length, and the
    // saved back part goes at the start.
    std::memcpy(kept.get(), start + front * recordSize_, aside);
    std::memmove(start + aside, start, front * recordSize_);
    std::memcpy(start, kept.get(), aside);
  }
  return 0;
}

}  // namespace talven
