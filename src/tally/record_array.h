#pragma once

#include <cstdint>
#include <vector>

namespace talven {

// The key by which a RecordArray sorts and searches.
struct SortKey {
  std::int32_t position = 0;  // 1-based byte position; 0 is taken as 1
  std::int32_t length = 0;    // bytes; for text 0 means to the end of the record
  std::int32_t type = 2;      // 0 signed integer (2, 4 or 8 bytes), 1 floating point, 2 text
  bool descending = false;
  bool caseSensitive = false;
};

// A fixed number of fixed-length records, copied whole in and out. Results
// are 0 or positive for success and negative codes for failure; a failed
// operation changes nothing. Indices are taken as unsigned, so a negative
// index is out of range.
class RecordArray {
 public:
  // A positive identifier (1), or -1 when the memory cannot be had, -2 for a
  // record length above 32768 (or below 1), -4 when this array already holds
  // records. Every element starts as a copy of initial.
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
  std::int16_t insertAt(std::int32_t first, std::int32_t last, const void* record);
  std::int16_t removeAt(std::int32_t first, std::int32_t last, std::int32_t count);

  std::int32_t elements() const { return elements_; }
  std::int32_t recordLength() const { return recordLength_; }

 private:
  std::vector<std::uint8_t> data_;
  std::int32_t elements_ = 0;
  std::int32_t recordLength_ = 0;
};

}  // namespace talven
