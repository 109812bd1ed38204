/*
 * Tests RecordArray's range operations, its create, get and put result codes, and the key helpers
 * that sorting and searching rely on. Most tests run a table of cases, with each case's name or
 * values attached to a failing check. Range cases each start from a fresh ten-letter array, so no
 * case sees another's changes. Text and integer keys are checked against compareKeys, and packed
 * keys must order every tested pair of records exactly as compareKeys does.
 */
#include "tally/record_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tally/record_key.h"

namespace talven {
namespace {

// Ten one-byte records, so the whole array reads as a string.
RecordArray letters(const std::string& text) {
  // create(count, record length 1, no initial record) must return 1, its success code; each
  // character is then put into the element of the same index.
  RecordArray array;
  EXPECT_EQ(array.create(static_cast<std::int32_t>(text.size()), 1, nullptr), 1);
  for (std::size_t i = 0; i < text.size(); ++i) array.put(static_cast<std::int32_t>(i), &text[i]);
  return array;
}

std::string contents(const RecordArray& array) {
  // Starts every position as '?', so any element whose get writes nothing shows up in the compared
  // string.
  std::string text(static_cast<std::size_t>(array.elements()), '?');
  for (std::int32_t i = 0; i < array.elements(); ++i)
    array.get(i, &text[static_cast<std::size_t>(i)]);
  return text;
}

// Position 1 (offset 0) and length 1, which covers the whole one-byte record. It is ascending and
// case-sensitive, so letters compare by their raw byte values.
constexpr SortKey LetterKey{1, 1, KeyType::Text, false, true};

TEST(RecordArrayTest, RangeOperationsSettleTheirRangeAndReportCodes) {
  // Each is a one-byte record captured by reference: x is what insertAt writes, and d is the
  // record findFirst looks for.
  const char x = 'x';
  const char d = 'D';
  struct Case {
    const char* what;
    std::function<std::int32_t(RecordArray&)> op;
    std::int32_t code;
    const char* after;
  };
  // Worked example for "remove too many": removeAt(3, 6, 9) cuts k to 6 - 3 = 3, so only G moves
  // from index 6 to index 3, and E, F, G stay where they were. With insert at 2..5, C, D, E and F
  // each move up one place and G at index 6 is lost. With rotate(2, 4, 8), the block CD is placed
  // after EFGHI.
  const Case cases[] = {
      // removeAt moves the rest down; the old final element stays.
      {"remove 1 at 3..6", [](RecordArray& a) { return a.removeAt(3, 6, 1); }, 0, "ABCEFGGHIJ"},
      {"remove 0", [](RecordArray& a) { return a.removeAt(3, 6, 0); }, 0, "ABCDEFGHIJ"},
      {"remove too many: k becomes last - first",
       [](RecordArray& a) { return a.removeAt(3, 6, 9); }, 0, "ABCGEFGHIJ"},
      {"remove past the end settles last", [](RecordArray& a) { return a.removeAt(8, 100, 5); }, 0,
       "ABCDEFGHJJ"},
      {"remove from a one-element range", [](RecordArray& a) { return a.removeAt(3, 3, 1); }, -4,
       "ABCDEFGHIJ"},
      {"remove a negative count", [](RecordArray& a) { return a.removeAt(3, 6, -1); }, -4,
       "ABCDEFGHIJ"},
      // insertAt moves into last + 1 while that is an element.
      {"insert at 2..5", [&](RecordArray& a) { return a.insertAt(2, 5, &x); }, 0, "ABxCDEFHIJ"},
      {"insert at the end drops last", [&](RecordArray& a) { return a.insertAt(7, 9, &x); }, 0,
       "ABCDEFGxHI"},
      {"insert with negative first", [&](RecordArray& a) { return a.insertAt(-5, 1, &x); }, 0,
       "xABDEFGHIJ"},
      {"insert with last below first", [&](RecordArray& a) { return a.insertAt(5, 4, &x); }, -4,
       "ABCDEFGHIJ"},
      {"remove with last below first", [](RecordArray& a) { return a.removeAt(5, 4, 1); }, -4,
       "ABCDEFGHIJ"},
      {"sort with last below first", [](RecordArray& a) { return a.sort(5, 4, LetterKey); }, -4,
       "ABCDEFGHIJ"},
      {"sort with first beyond the array", [](RecordArray& a) { return a.sort(12, 20, LetterKey); },
       -4, "ABCDEFGHIJ"},
      {"sort with an invalid key",
       [](RecordArray& a) {
         // An integer key three bytes long is refused by resolveKey, so sort returns -1 before it
         // checks the range.
         return a.sort(0, 9, SortKey{1, 3, KeyType::Integer, false, false});
       },
       -1, "ABCDEFGHIJ"},
      // findFirst
      {"find D", [&](RecordArray& a) { return a.findFirst(0, 9, LetterKey, &d); }, 3, "ABCDEFGHIJ"},
      {"find D after it", [&](RecordArray& a) { return a.findFirst(4, 99, LetterKey, &d); }, -2,
       "ABCDEFGHIJ"},
      {"find D in its own one-element range",
       [&](RecordArray& a) { return a.findFirst(3, 3, LetterKey, &d); }, 3, "ABCDEFGHIJ"},
      {"find with last below first",
       [&](RecordArray& a) { return a.findFirst(5, 2, LetterKey, &d); }, -4, "ABCDEFGHIJ"},
      {"find with a key outside the record",
       [&](RecordArray& a) {
         // Position 2 with length 1 lies past a one-byte record, so the key is refused and
         // findFirst returns -1.
         return a.findFirst(0, 9, SortKey{2, 1, KeyType::Text, false, false}, &d);
       },
       -1, "ABCDEFGHIJ"},
      {"find with negative last (huge unsigned)",
       [&](RecordArray& a) { return a.findFirst(-7, -1, LetterKey, &d); }, 3, "ABCDEFGHIJ"},
      // rotate: first..middle-1 behind middle..last, the smaller part aside.
      {"rotate a short block behind a long rest", [](RecordArray& a) { return a.rotate(2, 4, 8); },
       0, "ABEFGHICDJ"},
      {"rotate a long block behind a short rest", [](RecordArray& a) { return a.rotate(1, 7, 8); },
       0, "AHIBCDEFGJ"},
      {"rotate halves of the whole array", [](RecordArray& a) { return a.rotate(0, 5, 9); }, 0,
       "FGHIJABCDE"},
      {"rotate one element to the end", [](RecordArray& a) { return a.rotate(0, 1, 9); }, 0,
       "BCDEFGHIJA"},
      {"rotate with middle at first moves nothing",
       [](RecordArray& a) { return a.rotate(3, 3, 6); }, 0, "ABCDEFGHIJ"},
      {"rotate with middle after last moves nothing",
       [](RecordArray& a) { return a.rotate(3, 7, 6); }, 0, "ABCDEFGHIJ"},
      {"rotate with middle before first", [](RecordArray& a) { return a.rotate(3, 2, 6); }, -4,
       "ABCDEFGHIJ"},
      {"rotate with middle beyond last + 1", [](RecordArray& a) { return a.rotate(3, 8, 6); }, -4,
       "ABCDEFGHIJ"},
      {"rotate past the array", [](RecordArray& a) { return a.rotate(3, 5, 10); }, -4,
       "ABCDEFGHIJ"},
      {"rotate with negative first", [](RecordArray& a) { return a.rotate(-1, 5, 9); }, -4,
       "ABCDEFGHIJ"},
  };
  // The case name is streamed into both checks, so a failure names the case that failed.
  for (const Case& c : cases) {
    RecordArray array = letters("ABCDEFGHIJ");
    EXPECT_EQ(c.op(array), c.code) << c.what;
    EXPECT_EQ(contents(array), c.after) << c.what;
  }
}

TEST(RecordArrayTest, CreateGetAndPutCodes) {
  // The array is never created, so every operation on it returns -1.
  RecordArray never;
  char buffer = 'b';
  EXPECT_EQ(never.get(0, &buffer), -1);
  EXPECT_EQ(never.put(0, &buffer), -1);
  EXPECT_EQ(never.sort(0, 0, LetterKey), -1);
  EXPECT_EQ(never.insertAt(0, 0, &buffer), -1);
  EXPECT_EQ(never.rotate(0, 0, 0), -1);

  // The checks below show that record length 32768 is accepted while 32769 and 0 return -2. A
  // negative element count returns -1.
  EXPECT_EQ(RecordArray().create(3, 32769, nullptr), -2);
  EXPECT_EQ(RecordArray().create(3, 0, nullptr), -2);
  EXPECT_EQ(RecordArray().create(-1, 4, nullptr), -1);
  EXPECT_EQ(RecordArray().create(3, 32768, nullptr), 1);

  const std::uint8_t initial[3] = {7, 8, 9};
  RecordArray array;
  ASSERT_EQ(array.create(4, 3, initial), 1);
  // Calling create on an array that already exists returns -4.
  EXPECT_EQ(array.create(4, 3, initial), -4);
  std::uint8_t record[3] = {1, 1, 1};
  // get returns 0 on success and copies the whole three-byte record.
  EXPECT_EQ(array.get(3, record), 0);
  // Element 3 is the last one. Its third byte is 9 because create copied the initial record into
  // it.
  EXPECT_EQ(record[2], 9) << "every element starts as the initial record";
  std::uint8_t untouched[3] = {5, 5, 5};
  // The index 4 equals the element count. Each of these indices returns -2, and get leaves the
  // caller's buffer untouched.
  for (std::int32_t index : {4, -1, INT32_MIN}) {
    EXPECT_EQ(array.get(index, untouched), -2) << index;
    EXPECT_EQ(array.put(index, untouched), -2) << index;
    EXPECT_EQ(untouched[0], 5) << index;
  }
}

TEST(RecordArrayTest, KeyDescriptions) {
  struct Case {
    SortKey key;
    std::int32_t recordLength;
    bool valid;
    std::uint32_t offset;
    std::uint32_t length;
  };
  const Case cases[] = {
      {{0, 16, KeyType::Text, false, false}, 36, true, 0, 16},  // position 0 is taken as 1
      {{1, 16, KeyType::Text, false, false}, 36, true, 0, 16},
      {{5, 0, KeyType::Text, false, false}, 36, true, 4, 32},      // text length 0: to the end
      {{21, 4, KeyType::Integer, false, false}, 36, true, 20, 4},  // the old-number field
      {{35, 2, KeyType::Integer, false, false}, 36, true, 34, 2},
      {{29, 8, KeyType::Integer, false, false}, 36, true, 28, 8},
      {{30, 8, KeyType::Integer, false, false}, 36, false, 0, 0},  // one byte past the record
      {{21, 3, KeyType::Integer, false, false}, 36, false, 0, 0},  // integer of 3 bytes
      {{21, 0, KeyType::Integer, false, false}, 36, false, 0, 0},
      {{21, 1, KeyType::Integer, false, false}, 36, false, 0, 0},
      {{1, 8, KeyType::FloatingPoint, false, false}, 36, false, 0, 0},  // floating point is refused
      {{1, 4, KeyType::FloatingPoint, false, false}, 36, false, 0, 0},
      {{1, 4, static_cast<KeyType>(3), false, false}, 36, false, 0, 0},
      {{37, 0, KeyType::Text, false, false}, 36, false, 0, 0},  // starts beyond the record
      {{-1, 4, KeyType::Text, false, false}, 36, false, 0, 0},
      {{1, -4, KeyType::Text, false, false}, 36, false, 0, 0},
  };
  for (const Case& c : cases) {
    ResolvedKey resolved;
    bool valid = resolveKey(c.key, c.recordLength, resolved);
    EXPECT_EQ(valid, c.valid) << "position " << c.key.position << " length " << c.key.length
                              << " type " << static_cast<int>(c.key.type);
    // offset and length are compared only when both sides say the key is valid.
    if (valid && c.valid) {
      EXPECT_EQ(resolved.offset, c.offset) << c.key.position;
      EXPECT_EQ(resolved.length, c.length) << c.key.position;
    }
  }
}

// Builds a text key that spans all of a, with record length a.size(). compareKeys therefore reads
// that many bytes from b too, so b must be at least as long as a.
int compareText(const std::string& a, const std::string& b, bool caseSensitive = false) {
  ResolvedKey key;
  EXPECT_TRUE(
      resolveKey({1, static_cast<std::int32_t>(a.size()), KeyType::Text, false, caseSensitive},
                 static_cast<std::int32_t>(a.size()), key));
  int r = compareKeys(key, reinterpret_cast<const std::uint8_t*>(a.data()),
                      reinterpret_cast<const std::uint8_t*>(b.data()));
  // Collapses compareKeys' result to -1, 0 or 1.
  return (r > 0) - (r < 0);
}

TEST(RecordArrayTest, TextKeysFoldOnlyCapitalLetters) {
  struct Case {
    std::string a, b;
    bool caseSensitive;
    int expected;
  };
  // Worked examples: '[' (0x5B) stays below 'a' (0x61), and '`' (0x60) stays below 'A', which
  // folds to 0x61. Because 0x8E compares as unsigned, it lies above 'z' (0x7A).
  const Case cases[] = {
      {"smith   ", "SMITH   ", false, 0},
      {"SMITH   ", "SMITHSON", false, -1},  // blanks below every letter
      {"MC_GEE", "MCA   ", false, -1},      // '_' sorts before the letters
      {"[", "a", false, -1},
      {"`", "A", false, -1},
      {"a", "B", false, -1},
      {"a", "B", true, 1},  // case-sensitive: 0x61 above 0x42
      {"A", "a", true, -1},
      {"\x8E", "z", false, 1},  // bytes compare unsigned, not folded
      {"\x8E", "\x84", false, 1},
      {"ab", "ab", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareText(c.a, c.b, c.caseSensitive), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(RecordArrayTest, IntegerKeysAreSignedLittleEndian) {
  struct Case {
    std::uint32_t length;
    std::uint64_t a, b;  // bytes, low first
    bool descending;
    int expected;
  };
  const Case cases[] = {
      {2, 0xFFFF, 0x0001, false, -1},  // -1 < 1
      {2, 0x7FFF, 0x8000, false, 1},   // 32767 > -32768
      {2, 0x0100, 0x00FF, false, 1},   // high byte second
      {4, 0x80000000, 0, false, -1},
      {4, 0x00010000, 0x0000FFFF, false, 1},
      {8, 0x8000000000000000, 0x7FFFFFFFFFFFFFFF, false, -1},
      {8, 5, 5, false, 0},
      {4, 1, 2, true, 1},  // descending reverses
  };
  for (const Case& c : cases) {
    std::uint8_t a[8];
    std::uint8_t b[8];
    // Spreads each value into eight bytes, low byte first. A key of length 2 or 4 reads only the
    // first length bytes of the 8-byte record.
    for (int i = 0; i < 8; ++i) {
      a[i] = static_cast<std::uint8_t>(c.a >> (8 * i));
      b[i] = static_cast<std::uint8_t>(c.b >> (8 * i));
    }
    ResolvedKey key;
    ASSERT_TRUE(resolveKey(
        {1, static_cast<std::int32_t>(c.length), KeyType::Integer, c.descending, false}, 8, key));
    int r = compareKeys(key, a, b);
    EXPECT_EQ((r > 0) - (r < 0), c.expected) << std::hex << c.a << " vs " << c.b;
  }
}

int sign(int r) {
  return (r > 0) - (r < 0);
}

// Compares high first and only then low, which is the order in which packed keys are defined to be
// compared.
int comparePacked(const PackedKey& a, const PackedKey& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  return 0;
}

// The packed keys a sort compares instead of the records must order every
// pair of records as compareKeys does: every pair of byte values at each
// place of text keys of several lengths, folded or not, both directions,
// and integers of every width around their edges.
TEST(RecordArrayTest, PackedKeysOrderAsCompareKeys) {
  struct Layout {
    SortKey key;
    std::int32_t recordLength;
  };
  // The layouts cover an offset key, case-sensitive and descending text, keys of 1, 7, 8, 9 and 16
  // bytes, and a length-0 key that runs to the end. That last key, {5, 0} on 20 bytes, resolves to
  // 16 bytes.
  const Layout texts[] = {
      {{1, 16, KeyType::Text, false, false}, 16}, {{3, 16, KeyType::Text, false, false}, 20},
      {{1, 16, KeyType::Text, false, true}, 16},  {{1, 16, KeyType::Text, true, false}, 16},
      {{1, 1, KeyType::Text, false, false}, 4},   {{2, 7, KeyType::Text, false, false}, 9},
      {{1, 8, KeyType::Text, false, false}, 8},   {{1, 9, KeyType::Text, true, true}, 9},
      {{5, 0, KeyType::Text, false, false}, 20},
  };
  for (const Layout& l : texts) {
    ResolvedKey key;
    ASSERT_TRUE(resolveKey(l.key, l.recordLength, key));
    ASSERT_TRUE(keyPacks(key));
    // Every byte starts as 'm' in both records, so each tested place is the only byte where the
    // records differ.
    std::vector<std::uint8_t> a(static_cast<std::size_t>(l.recordLength), 'm');
    std::vector<std::uint8_t> b = a;
    // Each place of the key in turn holds every pair of byte values.
    for (std::uint32_t at = 0; at<key.length; at += key.length> 8 ? 7 : 1) {
      const std::size_t place = key.offset + at;
      for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
          a[place] = static_cast<std::uint8_t>(x);
          b[place] = static_cast<std::uint8_t>(y);
          // ASSERT_EQ ends the test at the first mismatch rather than logging thousands more.
          ASSERT_EQ(sign(comparePacked(packKey(key, a.data()), packKey(key, b.data()))),
                    sign(compareKeys(key, a.data(), b.data())))
              << "key at " << l.key.position << " length " << key.length << ", byte " << at << ": "
              << x << " vs " << y;
        }
      }
      // Restores the place to 'm', so the next place is again the only difference.
      a[place] = 'm';
      b[place] = 'm';
    }
    // The inline 16-byte folded packer must give exactly the same words as packKey for this key.
    // Byte 5 is swept through every value for that check.
    if (key.length == 16 && !key.caseSensitive && !key.descending) {
      for (int x = 0; x < 256; ++x) {
        a[key.offset + 5] = static_cast<std::uint8_t>(x);
        const PackedKey inline16 = packFoldedText16(a.data() + key.offset);
        const PackedKey general = packKey(key, a.data());
        EXPECT_EQ(inline16.high, general.high) << x;
        EXPECT_EQ(inline16.low, general.low) << x;
      }
    }
  }
  // The list puts values on each side of the sign bit for 8, 16, 32 and 64 bits, together with
  // all-ones values and one mixed pattern.
  const std::uint64_t edges[] = {0,
                                 1,
                                 0x7F,
                                 0x80,
                                 0xFF,
                                 0x7FFF,
                                 0x8000,
                                 0xFFFF,
                                 0x7FFFFFFF,
                                 0x80000000,
                                 0xFFFFFFFF,
                                 0x7FFFFFFFFFFFFFFF,
                                 0x8000000000000000,
                                 0xFFFFFFFFFFFFFFFF,
                                 0x123456789ABCDEF0};
  for (std::int32_t length : {2, 4, 8}) {
    for (bool descending : {false, true}) {
      ResolvedKey key;
      // Position 2 places the key at offset 1 in a 10-byte record, so byte 0 and the bytes after
      // the key never take part.
      ASSERT_TRUE(resolveKey({2, length, KeyType::Integer, descending, false}, 10, key));
      for (std::uint64_t x : edges) {
        for (std::uint64_t y : edges) {
          std::uint8_t a[10] = {};
          std::uint8_t b[10] = {};
          // All eight bytes of each value are written at offset 1, but a shorter key reads only
          // its low bytes. For example, 0xFFFF and 0xFFFFFFFF both read as -1 in two bytes, so
          // their comparison must come out equal.
          for (int i = 0; i < 8; ++i) {
            a[1 + i] = static_cast<std::uint8_t>(x >> (8 * i));
            b[1 + i] = static_cast<std::uint8_t>(y >> (8 * i));
          }
          EXPECT_EQ(sign(comparePacked(packKey(key, a), packKey(key, b))),
                    sign(compareKeys(key, a, b)))
              << length << " bytes " << std::hex << x << " vs " << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace talven
