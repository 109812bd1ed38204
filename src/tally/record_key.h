#pragma once

#include <cstdint>

#include "tally/record_array.h"

namespace talven {

// A SortKey checked against a record length, ready for comparing.
struct ResolvedKey {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::int32_t type = 2;
  bool descending = false;
  bool caseSensitive = false;
};

// False when the key does not lie wholly inside the record, has an integer
// length other than 2, 4 or 8, or is of a type the store does not compare.
bool resolveKey(const SortKey& key, std::int32_t recordLength, ResolvedKey& resolved);

// Negative, 0 or positive as record a's key is below, equal to or above b's.
int compareKeys(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b);

}  // namespace talven
