// The name browser's find: one linear pass over the largest table the
// format allows, for texts that stop early, late or nowhere.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "review/name_find.h"
#include "sample_names.h"

namespace talven::bench {

namespace {

constexpr std::int32_t Names = 65535;

// The sample generator's names in the alphabetical order the browser shows.
const NameTable& sortedSampleTable() {
  static const NameTable table = [] {
    std::mt19937 random(1);
    const auto names = db::sampleNames(Names, random);
    NameTable made;
    made.create(Names);
    for (std::int32_t p = 1; p <= Names; ++p) {
      NameRecord record = emptyNameRecord();
      setName(record, names[static_cast<std::size_t>(p - 1)].text);
      made.put(p, record);
    }
    made.store().sort(1, Names, NameKey);
    return made;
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
