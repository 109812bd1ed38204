// The name browser's find: one linear pass over the largest table the
// format allows, for texts that stop early, late or nowhere.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "review/name_find.h"
#include "sample_table.h"

namespace talven::bench {

namespace {

constexpr std::int32_t Names = SampleNames;

// The sample names in the alphabetical order the browser shows.
const NameTable& sortedSampleTable() {
  static const NameTable table = [] {
    NameTable sorted = sampleNameTable();
    sorted.store().sort(1, Names, NameKey);
    return sorted;
  }();
  return table;
}

// The text, by state.range(0): 0 a name near the start, 1 one near the end,
// 2 a text no name begins with (the whole table is passed).
void findOneText(benchmark::State& state) {
  const NameTable& table = sortedSampleTable();
  const char* texts[] = {"Ab", "Zy", "Zzzzzz"};
  const std::string text = texts[state.range(0)];
  std::int32_t found = 0;
  for (auto _ : state) found += findName(table, Names, text).position;
  benchmark::DoNotOptimize(found);
}

BENCHMARK(findOneText)
    ->Name("find_in_65535_names")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace talven::bench
