#include "tally/record_key.h"

#include <cstring>

#include "platform/ascii_case.h"

namespace talven {

namespace {

int compareText(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b) {
  // Equal bytes fold alike, so only a differing pair needs folding. Runs of
  // equal bytes are skipped eight at a time: equal names are the sort's
  // slowest case, and names share their first letters often.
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
    // Only A-Z fold: bytes above 0x7F and the punctuation between Z and a
    // keep their values, so "_" (0x5F) sorts before every letter.
    std::uint8_t x = key.caseSensitive ? a[i] : asciiLower(a[i]);
    std::uint8_t y = key.caseSensitive ? b[i] : asciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::int64_t readSigned(const std::uint8_t* p, std::uint32_t length) {
  std::uint64_t value = 0;
  for (std::uint32_t i = length; i-- > 0;) value = (value << 8) | p[i];
  // Sign-extend from the key's width: the stored values are little-endian
  // two's complement of 16, 32 or 64 bits.
  std::uint32_t unused = 64 - 8 * length;
  if (unused > 0 && (value >> (8 * length - 1)) != 0) value |= ~std::uint64_t{0} << (8 * length);
  return static_cast<std::int64_t>(value);
}

int compareInteger(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b) {
  std::int64_t x = readSigned(a, key.length);
  std::int64_t y = readSigned(b, key.length);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

bool resolveKey(const SortKey& key, std::int32_t recordLength, ResolvedKey& resolved) {
  if (key.position < 0 || key.length < 0 || recordLength < 1) return false;
  std::int64_t offset = key.position == 0 ? 0 : std::int64_t{key.position} - 1;
  std::int64_t length = key.length;
  if (key.type == KeyType::Text) {
    if (length == 0) length = recordLength - offset;
  } else if (key.type == KeyType::Integer) {
    if (length != 2 && length != 4 && length != 8) return false;
  } else {
    // Floating-point keys (and any other type) are refused: no name key
    // uses them, and a byte layout guessed for them could order records
    // differently from the files' own writer without anyone noticing.
    return false;
  }
  if (length < 1 || offset + length > recordLength) return false;
  resolved.offset = static_cast<std::uint32_t>(offset);
  resolved.length = static_cast<std::uint32_t>(length);
  resolved.type = key.type;
  resolved.descending = key.descending;
  resolved.caseSensitive = key.caseSensitive;
  return true;
}

bool keyPacks(const ResolvedKey& key) {
  return key.type == KeyType::Integer || (key.type == KeyType::Text && key.length <= 16);
}

PackedKey packKey(const ResolvedKey& key, const std::uint8_t* record) {
  PackedKey packed;
  const std::uint8_t* p = record + key.offset;
  if (key.type == KeyType::Integer) {
    packed.low = static_cast<std::uint64_t>(readSigned(p, key.length)) ^ (std::uint64_t{1} << 63);
  } else {
    // Bytes past a shorter key stay 0 in every record alike.
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, p, key.length);
    if (key.caseSensitive) {
      std::uint64_t first = 0;
      std::uint64_t second = 0;
      std::memcpy(&first, bytes, 8);
      std::memcpy(&second, bytes + 8, 8);
      packed = {__builtin_bswap64(first), __builtin_bswap64(second)};
    } else {
      packed = packFoldedText16(bytes);
    }
  }
  if (key.descending) {
    packed.high = ~packed.high;
    packed.low = ~packed.low;
  }
  return packed;
}

int compareKeys(const ResolvedKey& key, const std::uint8_t* a, const std::uint8_t* b) {
  a += key.offset;
  b += key.offset;
  int result = key.type == KeyType::Text ? compareText(key, a, b) : compareInteger(key, a, b);
  return key.descending ? -result : result;
}

}  // namespace talven
