// The store's sort held to the sort as it was (reference_sort.cpp) on a
// table of generated tables: the same comparisons with the same answers and
// the same swaps, step by step, and the same records in the same places
// afterwards. Where the store places records directly (distinct whole
// numbers without a gap), only the places can be compared, and they must
// still be those the old sort reached.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "tally/name_table.h"
#include "tally/record_array.h"

namespace talven {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every step, folded into a running digest; the first steps are also kept
// whole, so that a difference can be shown where it begins.
class StepLog : public SortStepObserver {
 public:
  void compared(Question question, std::int64_t a, std::int64_t b, bool answer) override {
    add(question == Greater ? (answer ? 'G' : 'g') : (answer ? 'L' : 'l'), a, b);
  }
  void swapped(std::int64_t a, std::int64_t b) override { add('S', a, b); }
  void placedDirectly() override { direct = true; }

  std::uint64_t digest = 14695981039346656037ull;
  std::uint64_t steps = 0;
  std::vector<std::string> first;  // the first Kept steps, readable
  bool direct = false;

 private:
  static constexpr std::size_t Kept = 64;
  void add(char what, std::int64_t a, std::int64_t b) {
    for (std::int64_t word : {std::int64_t{what}, a, b}) {
      for (int i = 0; i < 8; ++i) {
        digest ^= static_cast<std::uint64_t>(word >> (8 * i)) & 0xFF;
        digest *= 1099511628211ull;
      }
    }
    if (first.size() < Kept) first.push_back(what + std::to_string(a) + "," + std::to_string(b));
    ++steps;
  }
};

struct Table {
  std::string what;
  std::int32_t recordLength;
  Bytes records;  // element 0 first
  std::int32_t first;
  std::int32_t last;
  SortKey key;
  std::int32_t stackCap = 0;  // 0: the usual stack
  bool direct = false;        // the store may place the records directly
  bool combSort = false;      // the old sort ends in its comb sort
};

std::int32_t elements(const Table& t) {
  return static_cast<std::int32_t>(t.records.size() / static_cast<std::size_t>(t.recordLength));
}

// Element 0 empty, then one name record per text, old numbers 1..n in the
// given order and use counts that tell equal names apart.
Bytes nameRecords(const std::vector<std::string>& texts,
                  const std::vector<std::int32_t>& old = {}) {
  Bytes bytes(sizeof(NameRecord) * (texts.size() + 1), 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    NameRecord record = emptyNameRecord();
    setName(record, texts[i]);
    record.useCount = static_cast<std::int32_t>(i * 7 % 1000);
    record.oldNumber = old.empty() ? static_cast<std::int32_t>(i + 1) : old[i];
    record.newNumber = static_cast<std::int32_t>(i);
    std::memcpy(bytes.data() + sizeof(NameRecord) * (i + 1), &record, sizeof record);
  }
  return bytes;
}

Table nameTable(std::string what, const std::vector<std::string>& texts, std::int32_t cap = 0,
                const std::vector<std::int32_t>& old = {}, SortKey key = NameKey) {
  return {std::move(what),
          static_cast<std::int32_t>(sizeof(NameRecord)),
          nameRecords(texts, old),
          1,
          static_cast<std::int32_t>(texts.size()),
          key,
          cap};
}

std::string randomName(std::mt19937& random) {
  static const char* const Parts[] = {"SMI", "th",  "Jon",  "ES", "mac", "DON", "o'b", "rien",
                                      "de ", "LA ", "cruz", "-",  "an",  "_",   "[",   "\xE9"};
  std::string name;
  std::size_t parts = 1 + random() % 4;
  for (std::size_t i = 0; i < parts; ++i) name += Parts[random() % 16];
  return name.substr(0, 16);
}

std::vector<std::string> randomNames(std::mt19937& random, std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back(randomName(random));
  return names;
}

char caseOf(char c, bool big) {
  if (big && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (!big && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  return c;
}

// Runs of three: a name as generated, in capitals, in small letters.
std::vector<std::string> caseVariants(std::mt19937& random, std::size_t n) {
  std::vector<std::string> names;
  while (names.size() < n) {
    std::string name = randomName(random);
    names.push_back(name);
    for (bool big : {true, false}) {
      std::string variant = name;
      for (char& c : variant) c = caseOf(c, big);
      names.push_back(variant);
    }
  }
  names.resize(n);
  return names;
}

// Names drawn from a pool of kinds random ones, each drawn in one of three
// letter cases: many keys equal, their records told apart.
std::vector<std::string> fewNames(std::mt19937& random, std::size_t n, std::size_t kinds) {
  std::vector<std::string> pool = randomNames(random, kinds);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = pool[random() % kinds];
    const auto style = random() % 3;
    if (style < 2) {
      for (char& c : name) c = caseOf(c, style == 0);
    }
    names.push_back(name);
  }
  return names;
}

// The old order of the reference sort, for tables that start sorted.
std::vector<std::string> sortedLikeTheStore(std::vector<std::string> names) {
  Bytes bytes = nameRecords(names);
  reference::sortRecords(bytes, sizeof(NameRecord), 1, static_cast<std::int32_t>(names.size()),
                         NameKey);
  for (std::size_t i = 0; i < names.size(); ++i) {
    NameRecord record;
    std::memcpy(&record, bytes.data() + sizeof(NameRecord) * (i + 1), sizeof record);
    names[i] = nameField(record);
  }
  return names;
}

// Records of length bytes with random contents from a small set of bytes,
// so that keys repeat; the last four bytes number the records.
Table randomRecords(std::string what, std::mt19937& random, std::int32_t length, std::int32_t n,
                    SortKey key) {
  const std::string alphabet = "aAbB \x01\xFF";
  Bytes bytes(static_cast<std::size_t>(length) * static_cast<std::size_t>(n + 1), 0);
  for (std::int32_t r = 1; r <= n; ++r) {
    std::uint8_t* record =
        bytes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(length);
    for (std::int32_t i = 0; i + 4 < length; ++i) {
      record[i] = static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
    }
    std::memcpy(record + length - 4, &r, 4);
  }
  return {std::move(what), length, std::move(bytes), 1, n, key};
}

std::vector<Table> tables() {
  std::mt19937 random(20240607);
  std::vector<Table> all;
  // Name keys, as the program sorts its names.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 7u}) {
    all.push_back(nameTable("random names, n = " + std::to_string(n), randomNames(random, n)));
  }
  all.push_back(nameTable("random names, n = 5000", randomNames(random, 5000)));
  all.push_back(nameTable("random names, n = 65535", randomNames(random, 65535)));
  all.push_back(nameTable("all equal, n = 3000 (the usual stack overflows)",
                          std::vector<std::string>(3000, "Smith")));
  all.back().combSort = true;
  {
    std::vector<std::string> spellings;
    for (int i = 0; i < 333; ++i) spellings.insert(spellings.end(), {"SMITH", "Smith", "smith"});
    all.push_back(nameTable("all equal in three spellings, n = 999", spellings));
    all.back().combSort = true;
  }
  {
    std::vector<std::string> names = sortedLikeTheStore(randomNames(random, 5000));
    all.push_back(nameTable("already sorted, n = 5000", names));
    std::reverse(names.begin(), names.end());
    all.push_back(nameTable("reversed, n = 5000", names));
  }
  all.push_back(nameTable("case variants, n = 6000", caseVariants(random, 6000)));
  {
    // The comb sort fallback of the usual stack: 20,000 equal names leave
    // one partition pending per name, far beyond its 4999 entries.
    std::vector<std::string> names(20000, "SMITH");
    for (std::size_t i = 0; i < names.size(); i += 97) names[i] = randomName(random);
    for (std::size_t i = 1; i < names.size(); i += 3) names[i] = "smith";
    all.push_back(nameTable("20000 mostly equal names: the comb sort finishes", names));
    all.back().combSort = true;
  }
  // Small stacks on random names: whether the quicksort overflows them.
  struct SmallStack {
    std::int32_t cap;
    std::size_t n;
    bool overflows;
  };
  const SmallStack smallStacks[] = {
      {1, 3, true},  {1, 14, true},  {1, 40, true},  {1, 301, true}, {2, 3, false}, {2, 14, true},
      {2, 40, true}, {2, 301, true}, {3, 3, false},  {3, 14, true},  {3, 40, true}, {3, 301, true},
      {5, 3, false}, {5, 14, false}, {5, 40, false}, {5, 301, true},
  };
  for (const SmallStack& s : smallStacks) {
    all.push_back(nameTable("stack of " + std::to_string(s.cap) + ", n = " + std::to_string(s.n),
                            randomNames(random, s.n), s.cap));
    all.back().combSort = s.overflows;
  }
  // Old-number keys, as the program restores the old order.
  {
    std::vector<std::int32_t> old(65535);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::int32_t>(i + 1);
    for (std::size_t i = old.size(); i > 1; --i) std::swap(old[i - 1], old[random() % i]);
    Table t = nameTable("old numbers 1..65535 shuffled", randomNames(random, 65535), 0, old,
                        OldNumberKey);
    t.direct = true;
    all.push_back(t);
    std::vector<std::int32_t> gap = old;
    for (auto& v : gap) v = v > 1000 ? v + 1 : v;  // 1001 is missing
    all.push_back(
        nameTable("old numbers with a gap", randomNames(random, 65535), 0, gap, OldNumberKey));
    std::vector<std::int32_t> twice(5000);
    for (auto& v : twice) v = static_cast<std::int32_t>(random() % 2500);
    all.push_back(
        nameTable("old numbers twice over", randomNames(random, 5000), 0, twice, OldNumberKey));
    std::vector<std::int32_t> negative(300);
    for (std::size_t i = 0; i < negative.size(); ++i)
      negative[i] = static_cast<std::int32_t>(i) - 150;
    for (std::size_t i = negative.size(); i > 1; --i)
      std::swap(negative[i - 1], negative[random() % i]);
    Table t2 = nameTable("distinct numbers -150..149", randomNames(random, 300), 0, negative,
                         OldNumberKey);
    t2.direct = true;
    all.push_back(t2);
    Table t3 = nameTable("distinct numbers, descending", randomNames(random, 300), 0, negative,
                         SortKey{21, 4, KeyType::Integer, true, false});
    t3.direct = true;
    all.push_back(t3);
  }
  // Other keys the store takes.
  all.push_back(randomRecords("2-byte integers", random, 8, 3000,
                              SortKey{1, 2, KeyType::Integer, false, false}));
  all.push_back(randomRecords("8-byte integers, descending", random, 12, 3000,
                              SortKey{1, 8, KeyType::Integer, true, false}));
  all.push_back(randomRecords("case-sensitive text", random, 8, 3000,
                              SortKey{2, 3, KeyType::Text, false, true}));
  all.push_back(
      randomRecords("descending text", random, 8, 3000, SortKey{1, 4, KeyType::Text, true, false}));
  all.push_back(randomRecords("text to the end of the record (20 bytes)", random, 24, 3000,
                              SortKey{1, 0, KeyType::Text, false, false}));
  all.push_back(randomRecords("text of 17 bytes", random, 24, 2000,
                              SortKey{3, 17, KeyType::Text, false, false}));
  {
    Table t = randomRecords("part of the array", random, 8, 1000,
                            SortKey{1, 3, KeyType::Text, false, false});
    t.first = 100;
    t.last = 900;
    all.push_back(t);
    Table u = randomRecords("last beyond the array", random, 8, 500,
                            SortKey{1, 3, KeyType::Text, false, false});
    u.first = -3;
    u.last = 4000;
    all.push_back(u);
  }
  // Tables that attack the quicker partitions, drawn from a generator of
  // their own so that the tables above stay as they were.
  std::mt19937 more(20250101);
  // The partitions classify the keys in blocks of 64 from both ends and the
  // rest whole: tables of few names around one, two and four blocks.
  for (std::size_t n : {63u, 64u, 65u, 127u, 128u, 129u, 130u, 191u, 192u, 257u}) {
    all.push_back(nameTable("five names, n = " + std::to_string(n), fewNames(more, n, 5)));
  }
  all.push_back(nameTable("forty names, n = 5000", fewNames(more, 5000, 40)));
  {
    // The middle element's key, the first pivot, in a third of the places.
    std::vector<std::string> names = randomNames(more, 3001);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i % 3 == 0 || i == names.size() / 2) names[i] = i % 2 == 0 ? "Smith" : "SMITH";
    }
    all.push_back(nameTable("the pivot's key in a third of the places, n = 3001", names));
    all.back().combSort = true;
  }
  {
    // Small names in the lower half, large in the upper, but the other way
    // round across the middle: partitions that swap far apart, or not at
    // all, and meet far from the middle.
    std::vector<std::string> names = sortedLikeTheStore(fewNames(more, 1000, 30));
    std::rotate(names.begin(), names.begin() + 500, names.end());
    all.push_back(nameTable("two sorted halves swapped, n = 1000", names));
  }
  {
    // Sorted tables take partitions that assume the order: a table sorted
    // but for one name must not.
    std::vector<std::string> names = sortedLikeTheStore(fewNames(more, 3000, 60));
    all.push_back(nameTable("already sorted with runs of equal names, n = 3000", names));
    names.back() = "AAA";
    all.push_back(nameTable("sorted but for a small last name, n = 3000", names));
    names = sortedLikeTheStore(fewNames(more, 3000, 60));
    std::swap(names[0], names[1500]);
    all.push_back(nameTable("sorted but for the first and the middle, n = 3000", names));
  }
  // The comb sort finishing what block partitions began, on few names and
  // on sorted ones.
  const SmallStack fewNamesStacks[] = {{4, 130, true}, {8, 700, true}, {200, 700, false}};
  for (const SmallStack& s : fewNamesStacks) {
    all.push_back(
        nameTable("stack of " + std::to_string(s.cap) + ", five names, n = " + std::to_string(s.n),
                  fewNames(more, s.n, 5), s.cap));
    all.back().combSort = s.overflows;
  }
  all.push_back(nameTable("stack of 6, already sorted, n = 500",
                          sortedLikeTheStore(fewNames(more, 500, 8)), 6));
  all.back().combSort = true;
  return all;
}

const std::vector<Table>& allTables() {
  static const std::vector<Table> all = tables();
  return all;
}

// The records of t after the store's sort, the array set up by prepare
// first; code receives the sort's result.
Bytes sortedByTheStore(const Table& t, std::int16_t& code,
                       const std::function<void(RecordArray&)>& prepare) {
  const auto length = static_cast<std::size_t>(t.recordLength);
  RecordArray array;
  EXPECT_EQ(array.create(elements(t), t.recordLength, nullptr), 1);
  for (std::int32_t i = 0; i < elements(t); ++i) {
    array.put(i, t.records.data() + static_cast<std::size_t>(i) * length);
  }
  array.setPartitionStackCap(t.stackCap);
  prepare(array);
  code = array.sort(t.first, t.last, t.key);
  Bytes records(t.records.size());
  for (std::int32_t i = 0; i < elements(t); ++i) {
    array.get(i, records.data() + static_cast<std::size_t>(i) * length);
  }
  return records;
}

// The records of t sorted by the store, observed, unobserved (its quickest
// way) and put in order in place, against the old sort: the same code,
// places and steps.
void expectTheOldSortsStepsAndOrder(const Table& t) {
  Bytes expected = t.records;
  StepLog old;
  std::int16_t oldCode =
      reference::sortRecords(expected, t.recordLength, t.first, t.last, t.key, t.stackCap, &old);

  StepLog now;
  std::int16_t code = 0;
  EXPECT_TRUE(sortedByTheStore(t, code, [&](RecordArray& a) { a.setSortObserver(&now); }) ==
              expected)
      << "observed, the records end in other places";
  EXPECT_EQ(code, oldCode);
  EXPECT_TRUE(sortedByTheStore(t, code, [](RecordArray&) {}) == expected)
      << "unobserved, the records end in other places";
  EXPECT_EQ(code, oldCode);
  // How the records move does not depend on the table's length; the long
  // tables, slow under the sanitizers, are left out of this one.
  if (elements(t) <= 10001) {
    EXPECT_TRUE(sortedByTheStore(t, code, [](RecordArray& a) { a.setSortInPlace(true); }) ==
                expected)
        << "in place, the records end in other places";
    EXPECT_EQ(code, oldCode);
  }

  EXPECT_EQ(now.direct, t.direct);
  if (now.direct) {
    EXPECT_EQ(now.steps, 0u);
    return;
  }
  EXPECT_EQ(now.first, old.first);
  EXPECT_EQ(now.steps, old.steps);
  EXPECT_EQ(now.digest, old.digest) << "the steps differ after the first " << old.first.size();
}

// The old sort's comb sort fallback ends with a pass that compares every
// element with the next, from the first of the range to the last, which no
// finished quicksort does.
bool reachesTheCombSort(const Table& t) {
  class FinalSweep : public SortStepObserver {
   public:
    void compared(Question question, std::int64_t a, std::int64_t b, bool) override {
      if (question != Greater || b != a + 1) {
        run = 0;
        previous = -2;
        return;
      }
      if (a == previous + 1) {
        ++run;
      } else {
        run = 1;
        start = a;
      }
      previous = a;
    }
    void swapped(std::int64_t, std::int64_t) override {}
    std::int64_t run = 0, start = -1, previous = -2;
  };
  const std::int64_t first = std::max(t.first, 0);
  const std::int64_t last = std::min(t.last, elements(t) - 1);
  Bytes records = t.records;
  FinalSweep sweep;
  reference::sortRecords(records, t.recordLength, t.first, t.last, t.key, t.stackCap, &sweep);
  return last - first >= 2 && sweep.start == first && sweep.run == last - first;
}

// One test per table, so that each (the largest take a while under the
// sanitizers) has its own time.
class SortSameness : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SortSameness, TheStoreTakesTheOldSortsStepsAndLeavesTheSameOrder) {
  const Table& t = allTables()[GetParam()];
  SCOPED_TRACE(t.what);
  expectTheOldSortsStepsAndOrder(t);
}

TEST_P(SortSameness, TheCombSortFallbackIsReachedExactlyWhereMarked) {
  const Table& t = allTables()[GetParam()];
  EXPECT_EQ(reachesTheCombSort(t), t.combSort) << t.what;
}

std::string tableName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char c : allTables()[info.param].what) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(GeneratedTables, SortSameness,
                         ::testing::Range<std::size_t>(0, allTables().size()), tableName);

// Enough tables reach the fallback for the step comparisons to cover it.
TEST(SortSamenessTables, SeveralReachTheCombSortFallback) {
  int marked = 0;
  for (const Table& t : allTables()) marked += t.combSort ? 1 : 0;
  EXPECT_GE(marked, 10);
}

}  // namespace
}  // namespace talven
