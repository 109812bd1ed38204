// Load + count + first sort on the largest database the formats allow,
// beside the time it takes just to read the same files' bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_database.h"
#include "job_bench.h"
#include "platform/posix_file_system.h"
#include "screen/pictures.h"
#include "tally/tally.h"

namespace talven::bench {

namespace {

constexpr std::int32_t Items = 65535;

// Stands in for the user's terminal: the meter draws into the screen model
// as in a run; sending the changes to a terminal is left out.
class BenchTerminal : public Terminal {
 public:
  void present() override { ++presents; }
  void flush() override { ++flushes; }
  KeyCode pollKey() override { return keys::None; }
  KeyCode waitKey() override { return keys::Esc; }
  void beep() override {}

  long presents = 0;
  long flushes = 0;
};

struct Database {
  std::filesystem::path host;
  std::string dir;  // with a trailing separator
};

Database& database() {
  static Database db = [] {
    Database made;
    made.host =
        std::filesystem::temp_directory_path() / ("talven-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made.host);
    made.dir = made.host.string() + "/";
    PosixFileSystem fs;
    std::string error;
    if (!writeDatabase(fs, made.dir, Items, Items, Items, error)) {
      std::fprintf(stderr, "cannot write the database: %s\n", error.c_str());
    }
    return made;
  }();
  return db;
}

void readFloor(benchmark::State& state) {
  PosixFileSystem fs;
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (auto _ : state) {
    std::uint64_t total = 0;
    for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
      std::string error;
      std::unique_ptr<File> file = fs.open(database().dir + name, OpenMode::Read, error);
      std::int64_t got = 0;
      while (file && (got = file->readAt(total, buffer)) > 0) {
        total += static_cast<std::uint64_t>(got);
        benchmark::DoNotOptimize(buffer.data());
      }
      total = 0;
    }
  }
}

class CountingProgress : public Progress {
 public:
  void begin(std::int32_t) override { ++begins; }
  void step(std::int32_t i) override { last = i; }
  long begins = 0;
  std::int32_t last = 0;
};

// The phase's own work: loading, both counting passes and the first sort.
bool tally(FileSystem& fs, Progress& progress) {
  NameTable table;
  std::int32_t names = 0, individuals = 0, marriages = 0;
  const std::string& dir = database().dir;
  const TallyPhase phase{fs, dir, table, progress};
  LoadResult loaded = loadNames(phase, true, names);
  return loaded.outcome.proceeds() && readUseCounts(fs, dir, individuals, marriages).proceeds() &&
         countIndividualUses(phase, names, individuals).proceeds() &&
         countMarriageUses(phase, names, marriages).proceeds() &&
         table.store().sort(1, names, NameKey) == 0;
}

void loadCountSort(benchmark::State& state) {
  PosixFileSystem fs;
  BenchTerminal term;
  ProgressMeter progress(term);
  for (auto _ : state) {
    if (!tally(fs, progress)) state.SkipWithError("the tally failed");
  }
  state.counters["presents"] = static_cast<double>(term.presents);
}

void loadCountSortWithoutMeter(benchmark::State& state) {
  PosixFileSystem fs;
  CountingProgress progress;
  for (auto _ : state) {
    if (!tally(fs, progress)) state.SkipWithError("the tally failed");
  }
}

void sortEqualNames(benchmark::State& state) {
  NameTable table;
  table.create(Items);
  for (std::int32_t i = 1; i <= Items; ++i) {
    NameRecord record = emptyNameRecord();
    setName(record, "Smith");
    record.oldNumber = i;
    table.put(i, record);
  }
  for (auto _ : state) {
    // The order of equal names changes with every sort; each run starts
    // from the same all-equal table all the same.
    benchmark::DoNotOptimize(table.store().sort(1, Items, NameKey));
  }
}

// 20,000 equal names scattered among 45,535 different ones: the sort's
// steps put the equal ones in ranges of their own, which its partitions
// then split again and again until the comb sort takes over.
void sortManyEqualNames(benchmark::State& state) {
  NameTable table;
  table.create(Items);
  for (std::int32_t i = 1; i <= Items; ++i) {
    NameRecord record = emptyNameRecord();
    // i * 7919 runs through every remainder once: exactly 20,000 Smiths.
    if (static_cast<std::int64_t>(i) * 7919 % Items < 20000) {
      setName(record, "Smith");
    } else {
      std::string text = "N";
      for (std::int32_t n = i; n > 0; n /= 26) text += static_cast<char>('a' + n % 26);
      setName(record, text);
    }
    record.oldNumber = i;
    table.put(i, record);
  }
  for (auto _ : state) benchmark::DoNotOptimize(table.store().sort(1, Items, NameKey));
}

// Keeps every run's figures so the ratio can be printed at the end.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) millis[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> millis;  // per iteration (every unit is ms)
};

}  // namespace

}  // namespace talven::bench

int main(int argc, char** argv) {
  using namespace talven::bench;
  int helperExit = 0;
  if (runHelperMode(argc, argv, &helperExit)) return helperExit;
  // First, while this process is small: the whole job's helpers inherit
  // its memory high-water mark.
  if (!prepareWholeJobs(argv[0])) return 1;
  benchmark::RegisterBenchmark("read_floor", readFloor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_count_sort", loadCountSort)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_count_sort_counting_progress", loadCountSortWithoutMeter)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sort_65535_equal_names", sortEqualNames)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("sort_65535_names_20000_equal", sortManyEqualNames)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  database();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  double floor = collector.millis["read_floor"];
  double withMeter = collector.millis["load_count_sort"];
  double withoutMeter = collector.millis["load_count_sort_counting_progress"];
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\nread floor (3 files, %d items each):          %10.3f ms\n", Items, floor);
  std::printf("load + count + first sort, ProgressMeter:      %10.3f ms  (%.1fx the floor)\n",
              withMeter, floor > 0 ? withMeter / floor : 0.0);
  std::printf("load + count + first sort, counting Progress:  %10.3f ms  (%.1fx the floor)\n",
              withoutMeter, floor > 0 ? withoutMeter / floor : 0.0);
  std::printf("sort of %d equal names:                     %10.3f ms\n", Items,
              collector.millis["sort_65535_equal_names"]);
  std::printf("sort of %d names, 20000 of them equal:      %10.3f ms\n", Items,
              collector.millis["sort_65535_names_20000_equal"]);
  std::printf("peak resident memory (whole process):          %10ld KB\n", usage.ru_maxrss);
  std::printf("(ProgressMeter: the real meter drawing into a screen model; no terminal output)\n");
  printWholeJobSummary();
  std::error_code ec;
  std::filesystem::remove_all(database().host, ec);
  benchmark::Shutdown();
  return 0;
}
