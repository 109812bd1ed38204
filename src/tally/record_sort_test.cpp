#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tally/record_array.h"

namespace talven {
namespace {

// Two-byte records: a key letter and a payload that tells equal keys apart.
constexpr SortKey FirstByte{1, 1, KeyType::Text, false, false};

RecordArray pairs(const std::vector<std::string>& records) {
  RecordArray array;
  EXPECT_EQ(array.create(static_cast<std::int32_t>(records.size()), 2, nullptr), 1);
  for (std::size_t i = 0; i < records.size(); ++i) {
    array.put(static_cast<std::int32_t>(i), records[i].data());
  }
  return array;
}

std::vector<std::string> contents(const RecordArray& array) {
  std::vector<std::string> records;
  for (std::int32_t i = 0; i < array.elements(); ++i) {
    std::string r(2, '?');
    array.get(i, r.data());
    records.push_back(r);
  }
  return records;
}

using Records = std::vector<std::string>;

// Element 0 ("00") is the table's empty element and lies outside the range.
TEST(RecordSortTest, SmallRanges) {
  struct Case {
    const char* what;
    Records input;
    std::int16_t code;
    Records output;
  };
  const Case cases[] = {
      {"no names: 1..0", {"00"}, -4, {"00"}},
      {"one name", {"00", "B1"}, 0, {"00", "B1"}},
      {"two in the wrong order", {"00", "B1", "A1"}, 0, {"00", "A1", "B1"}},
      {"two in order", {"00", "a1", "B1"}, 0, {"00", "a1", "B1"}},
      {"two equal stay", {"00", "B1", "b2"}, 0, {"00", "B1", "b2"}},
      {"C A B around the middle A", {"00", "C1", "A1", "B1"}, 0, {"00", "A1", "B1", "C1"}},
  };
  for (const Case& c : cases) {
    RecordArray array = pairs(c.input);
    EXPECT_EQ(array.sort(1, static_cast<std::int32_t>(c.input.size()) - 1, FirstByte), c.code)
        << c.what;
    EXPECT_EQ(contents(array), c.output) << c.what;
  }
}

// Equal keys end where the partition steps leave them; worked by hand
// (the stack starts as [last + 1], lo = 1, hi = last + 1).
//
// B1 A1 B2 A2 B3:
//   lo 1 hi 6: pivot p 3 (B2). Scan up passes B1 A1 B2 A2 B3 (none greater)
//     and meets j at 6; p < 6 so i = 5; swap 5 and 3 -> B1 A1 B3 A2 B2.
//     Push 5: [6 5], hi 5.
//   lo 1 hi 5: p 2 (A1). Scan up stops at 1 (B1 > A1); scan down passes
//     A2, B3, A1 and meets at 1; p > 1, swap 1 and 2 -> A1 B1 B3 A2 B2.
//     Push 1: [6 5 1], hi 1.
//   lo 1 hi 1: nothing; pop 1, lo 2, hi 5.
//   lo 2 hi 5: p 3 (B3). Scan up passes B1 B3 A2 and meets at 5; i = 4;
//     swap 4 and 3 -> A1 B1 A2 B3 B2. Push 4: [6 5 4], hi 4.
//   lo 2 hi 4: two elements, B1 > A2: swap -> A1 A2 B1 B3 B2.
//   Pop 4 (lo 5, hi 5), pop 5 (lo 6, hi 6), pop 6: the stack is empty.
//
// A1 A2 B1 A3 B2:
//   lo 1 hi 6: p 3 (B1). Scan up passes everything (B2 is equal) and meets
//     at 6; i = 5; swap 5 and 3 -> A1 A2 B2 A3 B1. Push 5, hi 5.
//   lo 1 hi 5: p 2 (A2). Scan up passes A1 A2 and stops at 3 (B2); scan down
//     passes A3 (equal) and meets at 3; p < 3 so i = 2 = p: no swap.
//     Push 2, hi 2.
//   lo 1 hi 2: one element; pop 2, lo 3, hi 5.
//   lo 3 hi 5: two elements, B2 > A3: swap -> A1 A2 A3 B2 B1.
//   Pop 5 (lo 6, hi 6), pop 6: done. The two B's end reversed.
TEST(RecordSortTest, EqualKeysEndInTheOrderOfThePartitionSteps) {
  struct Case {
    Records input, output;
  };
  const Case cases[] = {
      {{"00", "B1", "A1", "B2", "A2", "B3"}, {"00", "A1", "A2", "B1", "B3", "B2"}},
      {{"00", "A1", "A2", "B1", "A3", "B2"}, {"00", "A1", "A2", "A3", "B2", "B1"}},
  };
  for (const Case& c : cases) {
    RecordArray array = pairs(c.input);
    ASSERT_EQ(array.sort(1, 5, FirstByte), 0);
    EXPECT_EQ(contents(array), c.output) << c.input[1] << " " << c.input[2] << " ...";
  }
}

bool inKeyOrder(const Records& records) {
  auto folded = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 2; i < records.size(); ++i) {
    if (folded(records[i - 1][0]) > folded(records[i][0])) return false;
  }
  return true;
}

// Random keys from a small alphabet (many ties, both cases) with a unique
// payload each, so that a lost or doubled record shows.
Records randomRecords(std::mt19937& random, std::size_t n) {
  const std::string alphabet = "aBcDeF_[ ";
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  Records records{"00"};
  for (std::size_t i = 0; i < n; ++i) {
    records.push_back({alphabet[letter(random)], static_cast<char>('0' + i % 64)});
  }
  return records;
}

void expectSortedPermutation(const Records& input, const Records& output, const std::string& what) {
  EXPECT_EQ(output[0], "00") << what;
  EXPECT_TRUE(inKeyOrder(output)) << what;
  Records a(input.begin() + 1, input.end());
  Records b(output.begin() + 1, output.end());
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b) << what << ": not a permutation of the input";
}

TEST(RecordSortTest, RandomInputEndsInKeyOrderAsAPermutation) {
  std::mt19937 random(20240607);
  std::uniform_int_distribution<std::size_t> size(0, 400);
  for (int round = 0; round < 200; ++round) {
    Records input = randomRecords(random, size(random));
    RecordArray array = pairs(input);
    std::int16_t code = array.sort(1, static_cast<std::int32_t>(input.size()) - 1, FirstByte);
    EXPECT_EQ(code, input.size() > 1 ? 0 : -4) << "round " << round;
    expectSortedPermutation(input, contents(array), "round " + std::to_string(round));
  }
}

TEST(RecordSortTest, CombSortFinishesWhenThePartitionStackIsFull) {
  std::mt19937 random(77);
  for (std::int32_t cap : {1, 2, 3, 5}) {
    for (std::size_t n : {3u, 14u, 40u, 301u}) {
      Records input = randomRecords(random, n);
      RecordArray array = pairs(input);
      array.setPartitionStackCap(cap);
      ASSERT_EQ(array.sort(1, static_cast<std::int32_t>(n), FirstByte), 0);
      expectSortedPermutation(input, contents(array),
                              "cap " + std::to_string(cap) + " n " + std::to_string(n));
    }
  }
}

// With room for one entry the quicksort stops after its first partition,
// around A3 (element 7), which leaves A3 B2 B3 A1 B4 A2 B1 A4 B5 A5 B6 B7 B8;
// the comb sort then passes with the gaps 11 (13 * 16 / 21 = 9, raised to
// 11), 8, 6, 4, 3, 2 and 1, and the equal keys end where those passes leave
// them (gaps 9, 6, ... would leave A3 A4 A2 A1 A5 B3 B4 B2 B5 B1 ...).
TEST(RecordSortTest, CombSortGapsFixTheOrderOfEqualKeys) {
  RecordArray array =
      pairs({"00", "B1", "B2", "B3", "A1", "B4", "A2", "A3", "A4", "B5", "A5", "B6", "B7", "B8"});
  array.setPartitionStackCap(1);
  ASSERT_EQ(array.sort(1, 13, FirstByte), 0);
  EXPECT_EQ(contents(array), (Records{"00", "A3", "A5", "A2", "A1", "A4", "B3", "B1", "B4", "B5",
                                      "B2", "B6", "B7", "B8"}));
}

// Without any forcing: equal keys leave one partition pending per element,
// so 3000 equal names overflow its 749 entries and end in the comb sort.
TEST(RecordSortTest, EqualKeysOverflowTheUsualStack) {
  Records input{"00"};
  for (int i = 0; i < 3000; ++i) input.push_back({i % 2 == 0 ? 'm' : 'M', static_cast<char>(i)});
  input[1000][0] = 'a';
  input[2999][0] = 'z';
  RecordArray array = pairs(input);
  ASSERT_EQ(array.sort(1, 3000, FirstByte), 0);
  Records output = contents(array);
  expectSortedPermutation(input, output, "3000 equal");
  EXPECT_EQ(output[1][0], 'a');
  EXPECT_EQ(output[3000][0], 'z');
}

TEST(RecordSortTest, IntegerKeyOrdersOldNumbers) {
  RecordArray array;
  ASSERT_EQ(array.create(6, 4, nullptr), 1);
  const std::int32_t values[] = {0, 300, -2, 70000, 1, -70000};
  for (std::int32_t i = 0; i < 6; ++i) array.put(i, &values[i]);
  ASSERT_EQ(array.sort(1, 5, SortKey{1, 4, KeyType::Integer, false, false}), 0);
  std::vector<std::int32_t> out(6);
  for (std::int32_t i = 0; i < 6; ++i) array.get(i, &out[static_cast<std::size_t>(i)]);
  EXPECT_EQ(out, (std::vector<std::int32_t>{0, -70000, -2, 1, 300, 70000}));
}

}  // namespace
}  // namespace talven
