#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Large ranges: two threads share the quicksort's parts, and must leave
// every record where the steps taken one after another do. An observed sort
// takes them so (it tells its observer every step, in order), so it is the
// yardstick. The records are a four-letter key, letters folded, and the
// record's own number, so that any two orders of equal keys differ.
constexpr SortKey FourLetters{1, 4, KeyType::Text, false, false};
// Well above the size from which two threads share a sort, below the name
// table's 65,535.
constexpr std::size_t Large = 40000;

using Keys = std::vector<std::string>;

RecordArray numberedRecords(const Keys& keys) {
  RecordArray array;
  EXPECT_EQ(array.create(static_cast<std::int32_t>(keys.size() + 1), 8, nullptr), 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    char record[8];
    std::memcpy(record, keys[i].data(), 4);
    const auto number = static_cast<std::uint32_t>(i + 1);
    std::memcpy(record + 4, &number, 4);
    array.put(static_cast<std::int32_t>(i + 1), record);
  }
  return array;
}

// The record numbers in the order the array holds them.
std::vector<std::uint32_t> numbers(const RecordArray& array) {
  std::vector<std::uint32_t> out;
  for (std::int32_t i = 0; i < array.elements(); ++i) {
    char record[8];
    array.get(i, record);
    std::uint32_t number = 0;
    std::memcpy(&number, record + 4, 4);
    out.push_back(number);
  }
  return out;
}

std::string randomKey(std::mt19937& random, const std::string& firstLetters) {
  static const std::string Letters = "aBcDeFgHiJkLmNoPqRsTuVwXyZAbCdEfGhIjKlMnOpQrStUvWxYz";
  std::string key(1, firstLetters[random() % firstLetters.size()]);
  for (int i = 0; i < 3; ++i) key += Letters[random() % Letters.size()];
  return key;
}

Keys randomKeys(std::mt19937& random, std::size_t n, const std::string& firstLetters) {
  Keys keys;
  for (std::size_t i = 0; i < n; ++i) keys.push_back(randomKey(random, firstLetters));
  return keys;
}

// The same folded key in mixed spellings, so that equal keys are told
// apart only by their records' numbers.
std::string spelling(const std::string& key, std::size_t variant) {
  std::string out = key;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if ((variant >> i) & 1) out[i] = static_cast<char>(out[i] - 32);
  }
  return out;
}

// Watches the steps of one sort of 1..n: whether the comb sort took over
// (its first pass compares elements its first gap apart, farther than any
// partition compares), and whether, between the first partition and then,
// a step touched an element above the middle: the part above the first
// partition's place, when the table keeps that place in the middle.
class FallbackWatch : public SortStepObserver {
 public:
  explicit FallbackWatch(std::int64_t n) : middle_((1 + n) / 2) {
    firstGap_ = n * 16 / 21;
    if (firstGap_ == 9 || firstGap_ == 10) firstGap_ = 11;
  }
  void compared(Question question, std::int64_t a, std::int64_t b, bool) override {
    if (question == Greater && b - a == firstGap_) combSort = true;
    if (b != middle_) pastFirstPartition_ = true;
    touched(a, b);
  }
  void swapped(std::int64_t a, std::int64_t b) override { touched(a, b); }

  bool combSort = false;
  bool upperBeforeCombSort = false;

 private:
  void touched(std::int64_t a, std::int64_t b) {
    if (!combSort && pastFirstPartition_ && std::max(a, b) > middle_) upperBeforeCombSort = true;
  }
  std::int64_t middle_;
  std::int64_t firstGap_;
  bool pastFirstPartition_ = false;
};

struct SortedBoth {
  std::vector<std::uint32_t> shared;    // unobserved: the quick way
  std::vector<std::uint32_t> oneByOne;  // observed: the steps in order
  FallbackWatch watch;
};

SortedBoth sortBothWays(const Keys& keys, std::int32_t cap) {
  const auto last = static_cast<std::int32_t>(keys.size());
  SortedBoth result{{}, {}, FallbackWatch(last)};
  RecordArray quick = numberedRecords(keys);
  quick.setPartitionStackCap(cap);
  EXPECT_EQ(quick.sort(1, last, FourLetters), 0);
  result.shared = numbers(quick);
  RecordArray observed = numberedRecords(keys);
  observed.setPartitionStackCap(cap);
  observed.setSortObserver(&result.watch);
  EXPECT_EQ(observed.sort(1, last, FourLetters), 0);
  result.oneByOne = numbers(observed);
  return result;
}

// The first place at which two orders differ, for the failure message.
std::string firstDifference(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      return "element " + std::to_string(i) + ": record " + std::to_string(a[i]) + " against " +
             std::to_string(b[i]);
    }
  }
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

TEST(RecordSortTest, LargeRangesEndAsTheStepsInOrderLeaveThem) {
  std::mt19937 random(4242);
  struct Case {
    std::string what;
    Keys keys;
    bool combSort;         // the steps end in the comb sort
    std::int32_t cap = 0;  // 0: the usual stack
  };
  std::vector<Case> cases;
  cases.push_back({"random keys, n = 65535", randomKeys(random, 65535, "aBcDwXyZ"), false});
  // Keys in order already, all equal ones too, are sorted by one thread:
  // the choice must not show either.
  {
    // Each partition passes over all of them, so a small stack keeps the
    // steps in order quick; the usual one overflows all the same.
    Keys keys(Large);
    for (std::size_t i = 0; i < Large; ++i) keys[i] = spelling("smit", i % 16);
    cases.push_back({"all equal, a stack of 200", keys, true, 200});
  }
  {
    Keys keys = randomKeys(random, Large, "aBcDwXyZ");
    auto folded = [](std::string key) {
      for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      return key;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
      return folded(a) < folded(b);
    });
    cases.push_back({"already sorted", keys, false});
    Keys almost = keys;
    std::swap(almost[0], almost[Large / 2]);
    cases.push_back({"sorted but for the first and the middle", almost, false});
    std::reverse(keys.begin(), keys.end());
    cases.push_back({"reversed", keys, false});
    // The first partition swaps across the whole range.
    std::rotate(keys.begin(), keys.begin() + Large / 2, keys.end());
    cases.push_back({"two reversed halves, swapped", keys, false});
  }
  {
    // Equal keys among random ones: partitions gather them into ranges of
    // their own, which fill the usual stack.
    Keys keys = randomKeys(random, Large, "aBcDwXyZ");
    for (std::size_t i = 0; i < Large; i += 3) keys[i] = spelling("mmmm", i % 16);
    cases.push_back({"a third equal", keys, true});
  }
  {
    const std::string few[] = {"abcd", "wxyz", "mmmm", "bbbb", "yyyy"};
    Keys keys;
    for (std::size_t i = 0; i < Large; ++i) keys.push_back(spelling(few[random() % 5], random()));
    cases.push_back({"five keys", keys, false});
  }
  for (const Case& c : cases) {
    SortedBoth sorted = sortBothWays(c.keys, c.cap);
    EXPECT_TRUE(sorted.shared == sorted.oneByOne)
        << c.what << ", " << firstDifference(sorted.shared, sorted.oneByOne);
    EXPECT_EQ(sorted.watch.combSort, c.combSort) << c.what;
  }
}

// Keys that keep the first partition's place in the middle: below it keys
// from a to d, above it from t to w, between them "mmmm". A half may hold a
// run of equal keys, which the partitions end up splitting one element at
// a time, one stack entry each: its run, not the random rest, fills a small
// stack. The steps in order finish the lower half before they touch the
// upper one, so a full stack below leaves the upper half as the first
// partition did.
Keys halves(std::mt19937& random, std::size_t n, bool lowerRun, bool upperRun) {
  const std::size_t middle = (1 + n) / 2;  // counted from 1
  Keys keys = randomKeys(random, middle - 1, "aAbBcCdD");
  keys.push_back("mmmm");
  Keys upper = randomKeys(random, n - middle, "tTuUvVwW");
  keys.insert(keys.end(), upper.begin(), upper.end());
  const std::size_t run = 400;
  for (std::size_t k = 0; k < run; ++k) {
    if (lowerRun) keys[random() % (middle - 1)] = spelling("cccc", k);
    if (upperRun) keys[middle + random() % (n - middle)] = spelling("uuuu", k);
  }
  return keys;
}

// The smallest stack with which the steps in order finish without the
// comb sort (a run of 400 equal keys needs a few hundred entries).
std::int32_t leastStackThatSuffices(const Keys& keys) {
  std::int32_t enough = 1024;
  std::int32_t tooSmall = 1;
  while (enough - tooSmall > 1) {
    const std::int32_t cap = tooSmall + (enough - tooSmall) / 2;
    RecordArray array = numberedRecords(keys);
    FallbackWatch watch(static_cast<std::int64_t>(keys.size()));
    array.setPartitionStackCap(cap);
    array.setSortObserver(&watch);
    array.sort(1, static_cast<std::int32_t>(keys.size()), FourLetters);
    (watch.combSort ? tooSmall : enough) = cap;
  }
  return enough;
}

TEST(RecordSortTest, AFullStackInEitherHalfEndsAsTheStepsInOrderLeaveIt) {
  std::mt19937 random(977);
  enum class Full { Neither, Lower, Upper };
  struct Case {
    std::string what;
    Keys keys;
    std::int32_t cap;
    Full full;  // where the steps in order fill the stack
  };
  std::vector<Case> cases;
  cases.push_back(
      {"no run, a stack of 150", halves(random, Large, false, false), 150, Full::Neither});
  cases.push_back(
      {"run below, a stack of 150", halves(random, Large, true, false), 150, Full::Lower});
  cases.push_back(
      {"run above, a stack of 150", halves(random, Large, false, true), 150, Full::Upper});
  // The steps in order fill the stack below; the thread sorting the upper
  // half fills its own as well.
  cases.push_back(
      {"runs in both, a stack of 150", halves(random, Large, true, true), 150, Full::Lower});
  {
    // The upper half all of one key: the partitions that fill the stack
    // there begin where the half does.
    Keys keys = halves(random, Large, false, false);
    for (std::size_t i = (1 + Large) / 2; i < Large; ++i) keys[i] = spelling("uuuu", i % 16);
    cases.push_back({"upper half equal, a stack of 60", keys, 60, Full::Upper});
  }
  // Stacks so small that the first partitions, which the two threads share
  // out, already fill them.
  cases.push_back({"no run, a stack of 2", halves(random, Large, false, false), 2, Full::Lower});
  cases.push_back({"no run, a stack of 3", halves(random, Large, false, false), 3, Full::Lower});
  // A part taken up at the wrong depth fills the stack earlier or later
  // than the steps do: stacks at the edge show it.
  {
    Keys below = halves(random, Large, true, false);
    const std::int32_t leastBelow = leastStackThatSuffices(below);
    cases.push_back({"run below, the least stack that suffices", below, leastBelow, Full::Neither});
    cases.push_back({"run below, a stack one entry too small", below, leastBelow - 1, Full::Lower});
    Keys above = halves(random, Large, false, true);
    const std::int32_t leastAbove = leastStackThatSuffices(above);
    cases.push_back({"run above, the least stack that suffices", above, leastAbove, Full::Neither});
    cases.push_back({"run above, a stack one entry too small", above, leastAbove - 1, Full::Upper});
  }
  for (const Case& c : cases) {
    SortedBoth sorted = sortBothWays(c.keys, c.cap);
    EXPECT_TRUE(sorted.shared == sorted.oneByOne)
        << c.what << ", " << firstDifference(sorted.shared, sorted.oneByOne);
    EXPECT_EQ(sorted.watch.combSort, c.full != Full::Neither) << c.what;
    if (c.full != Full::Neither) {
      EXPECT_EQ(sorted.watch.upperBeforeCombSort, c.full == Full::Upper) << c.what;
    }
  }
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
