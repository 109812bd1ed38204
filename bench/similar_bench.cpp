// The similar-spelling engine on the largest name list the format allows:
// the sample generator's 65,535 names, with their variant spellings.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <random>
#include <string>

#include "review/similar_names.h"
#include "sample_table.h"

namespace talven::bench {

namespace {

constexpr std::int32_t Names = SampleNames;

const NameTable& sampleTable() {
  return sampleNameTable();
}

// build() and groups(), as talven-db similar runs them.
void groupSampleNames(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  std::size_t groups = 0, grouped = 0;
  for (auto _ : state) {
    similar.build(table, Names);
    const auto found = similar.groups(table);
    groups = found.size();
    grouped = 0;
    for (const auto& group : found) grouped += group.positions.size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["names_in_groups"] = static_cast<double>(grouped);
  state.counters["engine_MB"] = static_cast<double>(similar.memoryUsed()) / (1024.0 * 1024.0);
}

// groups() alone, on a built engine.
void groupsOnly(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  similar.build(table, Names);
  for (auto _ : state) benchmark::DoNotOptimize(similar.groups(table));
}

// build() alone: the index and links, as F3 first asks for them.
void buildSampleNames(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  for (auto _ : state) similar.build(table, Names);
}

// of() for every name in turn: what the browser asks at each key press.
void suggestionsOfEachName(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  similar.build(table, Names);
  std::size_t found = 0;
  for (auto _ : state) {
    for (std::int32_t p = 1; p <= Names; ++p) found += similar.of(p).size();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * Names);
}

// One rename in place to a text no name has (its keys looked up and filed
// anew), then the suggestions of the renamed name: what the browser does
// after Enter. Each iteration renames another name to another new text.
void renameOneName(benchmark::State& state) {
  NameTable table = sampleTable();
  SimilarNames similar;
  similar.build(table, Names);
  std::int32_t position = 1000;
  std::size_t found = 0;
  for (auto _ : state) {
    NameRecord record = table.get(position);
    setName(record, "Featherstonh" + std::to_string(position));
    table.put(position, record);
    similar.rename(table, position);
    found += similar.of(position).size();
    position += 7;
  }
  benchmark::DoNotOptimize(found);
}

// What the name browser does before F3 first asks for the links: as it
// opens, one name's suggestions from a pass over the table; at the next
// move the classes are filed and the suggestions found by a pass over
// every class, as at each move after it.
void firstAnswer(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  for (auto _ : state) {
    similar.build(table, Names, SimilarNames::Links::WhenAsked);
    benchmark::DoNotOptimize(similar.of(1).size());
  }
}

void twoAnswers(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  for (auto _ : state) {
    similar.build(table, Names, SimilarNames::Links::WhenAsked);
    benchmark::DoNotOptimize(similar.of(1).size());
    benchmark::DoNotOptimize(similar.of(2).size());
  }
  state.counters["engine_MB"] = static_cast<double>(similar.memoryUsed()) / (1024.0 * 1024.0);
}

void suggestionsBeforeLinks(benchmark::State& state) {
  const NameTable& table = sampleTable();
  SimilarNames similar;
  similar.build(table, Names, SimilarNames::Links::WhenAsked);
  std::int32_t position = 1;
  std::size_t found = 0;
  for (auto _ : state) {
    found += similar.of(position).size();
    position = position % Names + 97;
  }
  benchmark::DoNotOptimize(found);
}

// The most keys the format allows: 65,535 names of 16 letters, all
// different (9 million keys). The index is then built in parts, to stay
// within its memory; the counter is the peak of the whole process.
void groupLongNames(benchmark::State& state) {
  std::mt19937 random(5);
  NameTable table;
  table.create(Names);
  for (std::int32_t p = 1; p <= Names; ++p) {
    std::string name(16, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    NameRecord record = emptyNameRecord();
    setName(record, name);
    record.oldNumber = p;
    record.useCount = 1;
    table.put(p, record);
  }
  SimilarNames similar;
  std::size_t groups = 0;
  for (auto _ : state) {
    similar.build(table, Names);
    groups = similar.groups(table).size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["process_peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(groupSampleNames)->Name("similar_group_65535_names")->Unit(benchmark::kMillisecond);
BENCHMARK(groupLongNames)
    ->Name("similar_group_65535_long_names")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(groupsOnly)->Name("similar_groups_only_65535_names")->Unit(benchmark::kMillisecond);
BENCHMARK(buildSampleNames)->Name("similar_build_65535_names")->Unit(benchmark::kMillisecond);
BENCHMARK(suggestionsOfEachName)->Name("similar_of_65535_names")->Unit(benchmark::kMillisecond);
BENCHMARK(firstAnswer)->Name("similar_browser_opens_65535_names")->Unit(benchmark::kMillisecond);
BENCHMARK(twoAnswers)
    ->Name("similar_browser_moves_once_65535_names")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(suggestionsBeforeLinks)
    ->Name("similar_of_one_name_before_links")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(renameOneName)
    ->Name("similar_rename_to_a_new_text")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

}  // namespace

}  // namespace talven::bench
