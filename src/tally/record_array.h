#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace talven {

// What a key's bytes hold. A key may carry any other value (it is a
// number in a key description); the store refuses it, as it refuses
// floating point.
enum class KeyType : std::int32_t {
  Integer = 0,        // signed, little-endian, 2, 4 or 8 bytes
  FloatingPoint = 1,  // not compared by the store
  Text = 2,
};

// The key by which a RecordArray sorts and searches.
struct SortKey {
  std::int32_t position = 0;  // 1-based byte position; 0 is taken as 1
  std::int32_t length = 0;    // bytes; for text 0 means to the end of the record
  KeyType type = KeyType::Text;
  bool descending = false;
  bool caseSensitive = false;
};

// Tests only: told every step a sort takes, in order, so that the steps
// can be compared with those of another way of sorting.
class SortStepObserver {
 public:
  enum Question { Greater, Less };
  virtual ~SortStepObserver() = default;
  // The sort asked whether element a's key is greater (less) than b's.
  virtual void compared(Question question, std::int64_t a, std::int64_t b, bool answer) = 0;
  virtual void swapped(std::int64_t a, std::int64_t b) = 0;
  // The keys were distinct whole numbers without a gap, so every correct
  // sort gives the one order they have, and the records were put in their
  // places without comparisons or swaps.
  virtual void placedDirectly() {}
};

// A fixed number of fixed-length records, copied whole in and out. Results
// are 0 or positive for success and negative codes for failure; a failed
// operation changes nothing. Indices are taken as unsigned, so a negative
// index is out of range.
//
// Range operations (sort, findFirst, insertAt, removeAt) settle their range
// first: a negative first becomes 0, a last at or beyond the number of
// elements (taken as unsigned) becomes the final element, and a last then
// below first gives -4.
class RecordArray {
 public:
  RecordArray() = default;
  // A copy holds its own records; when their memory cannot be had the copy
  // is left uncreated (every operation then returns -1).
  RecordArray(const RecordArray& other);
  RecordArray& operator=(const RecordArray& other);
  RecordArray(RecordArray&&) noexcept = default;
  RecordArray& operator=(RecordArray&&) noexcept = default;
  ~RecordArray() = default;

  // A positive identifier (1), or -1 when the memory cannot be had, -2 for a
  // record length above 32768 (or below 1), -4 when this array already holds
  // records. Every element starts as a copy of initial (all zero when null).
  std::int16_t create(std::int32_t elements, std::int32_t recordLength, const void* initial);
  // 0, -2 for an index not below the number of elements (buffer untouched),
  // -1 when the array was never created.
  std::int16_t get(std::int32_t index, void* buffer) const;
  std::int16_t put(std::int32_t index, const void* record);
  // 0 when first..last are in key order; -1 unusable array or key, -4 last
  // below first (after the range is settled).
  std::int16_t sort(std::int32_t first, std::int32_t last, const SortKey& key);
  // The lowest index in first..last whose key equals the probe's; -2 none,
  // -1 and -4 as for sort.
  std::int32_t findFirst(std::int32_t first, std::int32_t last, const SortKey& key,
                         const void* probe) const;
  // Moves first..last up one place (into last + 1 while that is an element,
  // else the element at last drops out) and stores record at first.
  std::int16_t insertAt(std::int32_t first, std::int32_t last, const void* record);
  // Removes count elements at first, the rest of first..last moving down;
  // -4 when nothing can be removed (a negative count included).
  std::int16_t removeAt(std::int32_t first, std::int32_t last, std::int32_t count);
  // Moves the elements first..middle-1 behind middle..last, both parts
  // keeping their order; nothing moves when middle is first or last + 1.
  // -4 unless first <= middle <= last + 1 within the array (nothing is
  // settled), -1 when the array was never created or the memory for the
  // smaller part cannot be had.
  std::int16_t rotate(std::int32_t first, std::int32_t middle, std::int32_t last);

  // get and put for a record type as long as the array's records. The fixed
  // size lets the copy compile to a few moves instead of a library call,
  // which the counting pass (a get and a put per reference) feels.
  template <class Record>
  std::int16_t getAs(std::int32_t index, Record& out) const {
    if (!data_ || recordSize_ != sizeof(Record)) return get(index, &out);
    auto i = static_cast<std::uint32_t>(index);
    if (i >= static_cast<std::uint32_t>(elements_)) return -2;
    std::memcpy(&out, at(i), sizeof(Record));
    return 0;
  }
  template <class Record>
  std::int16_t putAs(std::int32_t index, const Record& in) {
    if (!data_ || recordSize_ != sizeof(Record)) return put(index, &in);
    auto i = static_cast<std::uint32_t>(index);
    if (i >= static_cast<std::uint32_t>(elements_)) return -2;
    std::memcpy(at(i), &in, sizeof(Record));
    return 0;
  }

  std::int32_t elements() const { return elements_; }
  std::int32_t recordLength() const { return recordLength_; }

  // Tests only: the number of entries the sort's partition stack may hold
  // (0 restores the usual size), so that its comb sort fallback can be
  // reached with a few records.
  void setPartitionStackCap(std::int32_t cap) { stackCapOverride_ = cap; }
  // Tests only: the observer told every step of the sorts that follow
  // (nullptr: none). A copy of the array has none.
  void setSortObserver(SortStepObserver* observer) { observer_ = observer; }
  // Tests only: sorts put the records in order in place, as when the
  // memory for new storage cannot be had.
  void setSortInPlace(bool inPlace) { sortInPlace_ = inPlace; }

  // The longest record the store takes.
  static constexpr std::int32_t MaxRecordLength = 32768;

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  // The settled range, or -1 / -4 in code.
  bool settle(std::int32_t first, std::int32_t last, Range& range, std::int16_t& code) const;
  std::uint8_t* at(std::uint32_t index) const { return data_.get() + index * recordSize_; }

  std::unique_ptr<std::uint8_t[]> data_;
  std::int32_t elements_ = 0;
  std::int32_t recordLength_ = 0;
  std::size_t recordSize_ = 0;
  std::int32_t stackCapOverride_ = 0;
  SortStepObserver* observer_ = nullptr;
  bool sortInPlace_ = false;
};

}  // namespace talven
