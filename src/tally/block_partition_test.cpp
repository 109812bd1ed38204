// The block partition against the partition steps it replaces, one
// partition at a time: the same returned place and every element (equal
// keys told apart by their number) in the same place afterwards.
#include "tally/block_partition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tally/sort_steps.h"

namespace talven::sort_steps {
namespace {

struct Item {
  int key;
  int number;
  bool operator==(const Item&) const = default;
};

class ItemRun {
 public:
  explicit ItemRun(std::vector<Item>& items) : items_(items) {}
  int key(std::int64_t i) const { return at(i).key; }
  bool greater(std::int64_t a, std::int64_t b) const { return at(a).key > at(b).key; }
  bool less(std::int64_t a, std::int64_t b) const { return at(a).key < at(b).key; }
  void swap(std::int64_t a, std::int64_t b) { std::swap(at(a), at(b)); }

 private:
  Item& at(std::int64_t i) const { return items_[static_cast<std::size_t>(i)]; }
  std::vector<Item>& items_;
};

using Partition = std::int64_t (*)(ItemRun&, std::int64_t, std::int64_t);

// The block partition, which also says whether all keys were equal: that
// answer is checked against the keys.
std::int64_t checkedBlockPartition(ItemRun& run, std::int64_t lo, std::int64_t hi) {
  bool allEqual = true;
  for (std::int64_t i = lo; i < hi; ++i) allEqual &= run.key(i) == run.key(lo);
  bool said = !allEqual;
  const std::int64_t i = blockPartition(run, lo, hi, &said);
  EXPECT_EQ(said, allEqual) << "whether all keys were equal, lo " << lo << ", hi " << hi;
  return i;
}

// Keys in lo..hi-1 of a table with two elements on either side, which
// neither partition may touch.
void expectSamePartition(const std::vector<int>& keys, const std::string& what,
                         Partition quicker = checkedBlockPartition) {
  std::vector<Item> stepped;
  for (int k : {-7, 99}) stepped.push_back({k, static_cast<int>(stepped.size())});
  for (int k : keys) stepped.push_back({k, static_cast<int>(stepped.size())});
  for (int k : {-7, 99}) stepped.push_back({k, static_cast<int>(stepped.size())});
  std::vector<Item> quick = stepped;
  const std::int64_t lo = 2;
  const auto hi = static_cast<std::int64_t>(keys.size()) + 2;

  ItemRun run(stepped);
  const std::int64_t expected = partition(run, lo, hi);
  ItemRun quickRun(quick);
  const std::int64_t got = quicker(quickRun, lo, hi);
  ASSERT_EQ(got, expected) << what;
  ASSERT_EQ(quick, stepped) << what;
}

TEST(BlockPartitionTest, EveryTableOfUpToNineKeysFromThreeValues) {
  for (std::size_t n = 3; n <= 9; ++n) {
    std::vector<int> keys(n, 0);
    for (;;) {
      std::string what = "keys";
      for (int k : keys) what += " " + std::to_string(k);
      expectSamePartition(keys, what);
      std::size_t i = 0;
      while (i < n && keys[i] == 2) keys[i++] = 0;
      if (i == n) break;
      ++keys[i];
    }
  }
}

// Every length from 3 to past four blocks, so that the blocks, the buffers
// left waiting and the last stretch meet in every way, in shapes that put
// the scans' meeting point far from the middle or make the pivot's key
// common.
TEST(BlockPartitionTest, GeneratedTablesAroundTheBlockSize) {
  struct Shape {
    const char* what;
    // The key of place k of n, from a random number r.
    std::function<int(std::size_t k, std::size_t n, std::uint32_t r)> key;
  };
  const Shape shapes[] = {
      {"two values", [](std::size_t, std::size_t, std::uint32_t r) { return int(r % 2); }},
      {"three values", [](std::size_t, std::size_t, std::uint32_t r) { return int(r % 3); }},
      {"distinct as good as", [](std::size_t, std::size_t, std::uint32_t r) { return int(r); }},
      {"all equal", [](std::size_t, std::size_t, std::uint32_t) { return 5; }},
      {"sorted with repeats", [](std::size_t k, std::size_t, std::uint32_t) { return int(k / 3); }},
      {"reversed", [](std::size_t k, std::size_t n, std::uint32_t) { return int(n - k); }},
      {"mostly the middle value",
       [](std::size_t, std::size_t, std::uint32_t r) { return r % 16 == 0 ? int(r % 3) : 1; }},
      {"small below, mixed above the middle",
       [](std::size_t k, std::size_t n, std::uint32_t r) {
         return k < n / 2 ? int(r % 2) : int(r % 3);
       }},
      {"mixed below, large above the middle",
       [](std::size_t k, std::size_t n, std::uint32_t r) {
         return k < n / 2 ? int(r % 3) : 1 + int(r % 2);
       }},
      {"large below, small above (many swaps)",
       [](std::size_t k, std::size_t n, std::uint32_t r) {
         return k < n / 2 ? 1 + int(r % 2) : int(r % 2);
       }},
      {"equal with a few large at the top",
       [](std::size_t k, std::size_t n, std::uint32_t r) {
         return k + 8 > n && r % 2 == 0 ? 2 : 1;
       }},
  };
  std::mt19937 random(7);
  const std::size_t longest = 4 * PartitionBlock + 6;
  for (const Shape& shape : shapes) {
    for (std::size_t n = 3; n <= longest; ++n) {
      for (int round = 0; round < 4; ++round) {
        std::vector<int> keys(n);
        for (std::size_t k = 0; k < n; ++k)
          keys[k] = shape.key(k, n, static_cast<std::uint32_t>(random()));
        expectSamePartition(keys, std::string(shape.what) + ", n = " + std::to_string(n));
      }
    }
  }
}

// Keys in order already, runs of equal keys of every length around the
// pivot included.
TEST(BlockPartitionTest, SortedPartitionOfEveryOrderedTableOfUpToTwelveKeys) {
  for (std::size_t n = 3; n <= 12; ++n) {
    // Each subset of the n - 1 gaps says where the key goes up by one.
    for (std::uint32_t steps = 0; steps < (1u << (n - 1)); ++steps) {
      std::vector<int> keys(n, 0);
      for (std::size_t k = 1; k < n; ++k) keys[k] = keys[k - 1] + int((steps >> (k - 1)) & 1);
      expectSamePartition(keys, "steps " + std::to_string(steps) + ", n = " + std::to_string(n),
                          sortedPartition<ItemRun>);
    }
  }
  // Long tables: the last equal is searched for in doubling steps, so runs
  // far longer than twelve, and tables of one key, must come out the same.
  std::mt19937 random(11);
  for (std::size_t n : {std::size_t{100}, std::size_t{1000}, std::size_t{4097}}) {
    for (std::uint32_t longestRun : {1u, 7u, 64u, 1000u, 100000u}) {
      std::vector<int> keys(n, 0);
      for (std::size_t k = 1; k < n; ++k) {
        keys[k] = keys[k - 1] + (random() % longestRun == 0 ? 1 : 0);
      }
      expectSamePartition(keys,
                          "runs up to " + std::to_string(longestRun) + ", n = " + std::to_string(n),
                          sortedPartition<ItemRun>);
    }
  }
}

}  // namespace
}  // namespace talven::sort_steps
