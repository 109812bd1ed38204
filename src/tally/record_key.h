#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "tally/record_array.h"

namespace talven {

// A SortKey checked against a record length, ready for comparing.
struct ResolvedKey {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  KeyType type = KeyType::Text;
  bool descending = false;
  bool caseSensitive = false;
};

// False when the key does not lie wholly inside the record, has an integer
// length other than 2, 4 or 8, or is of a type the store does not compare.
bool resolveKey(const SortKey& key, std::int32_t recordLength, ResolvedKey& resolved);

// Negative, 0 or positive as record a's key is below, equal to or above b's.
int compareKeys(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b);

// A record's key as two numbers that compare, high first and then low, as
// compareKeys compares the records: the key's bytes read as one big-endian
// number (A-Z folded first unless the key is case-sensitive), or an integer
// key's value with its sign bit flipped; both inverted for a descending key.
// A sort then compares two machine words instead of walking the key's
// bytes. Only for keys that fit: integers, and text of at most 16 bytes.
struct PackedKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};
bool keyPacks(const ResolvedKey& key);
PackedKey packKey(const ResolvedKey& key, const std::uint8_t* record);

// A-Z folded to a-z in all eight bytes of word at once; every other byte
// (those above 0x7F included) is kept.
inline std::uint64_t foldWord(std::uint64_t word) {
  constexpr std::uint64_t Ones = 0x0101010101010101ULL;
  constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
  // With each byte's top bit cleared, adding below 0x80 carries into no
  // other byte, and the sums' top bits tell >= 'A' and > 'Z'.
  const std::uint64_t low7 = word & ~HighBits;
  const std::uint64_t fromA = low7 + (0x80 - 'A') * Ones;
  const std::uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * Ones;
  const std::uint64_t capitals = fromA & ~pastZ & ~word & HighBits;
  return word | capitals >> 2;
}

// packKey for the most common key, inline: 16 bytes of text at text,
// ascending, letters folded.
inline PackedKey packFoldedText16(const std::uint8_t* text) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::memcpy(&first, text, 8);
  std::memcpy(&second, text + 8, 8);
  // The first byte of the key is the most significant.
  return {__builtin_bswap64(foldWord(first)), __builtin_bswap64(foldWord(second))};
}

}  // namespace talven
