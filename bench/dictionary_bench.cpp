// What a 10,000-line TALVEN.DCT adds to a run on the largest database the
// formats allow: reading the file and applying every line to 65,535 names,
// capitalised and sorted as a run has them at that moment. The budget is
// 10 ms; the label of the figure says whether it keeps to it.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/posix_file_system.h"
#include "review/dictionary.h"
#include "review/review.h"
#include "tally/capitalise.h"
#include "tally/name_table.h"

namespace talven::bench {

namespace {

constexpr std::int32_t Names = 65535;
constexpr int DictionaryLines = 10000;
constexpr double BudgetMs = 10.0;

// Distinct names typed in capitals: a stem, then three letters counting
// up. One in fifty stems carries Ü after its first letter (M\x9ALLER), so
// that the dictionary's second try, by the accented pairs, has work.
std::string typedName(std::int32_t i) {
  static constexpr const char* Stems[] = {
      "SMITH", "JONES",    "MACDONALD", "MCKAY",   "O'BRIEN", "DE LA CRUZ", "ASHBY-COLE",
      "BAKER", "CALLOWAY", "QUARRING",  "VAN DYK", "HUGHES",  "WILLIAMS",   "M\x9ALLER",
      "ADAMS", "TAYLOR",   "WRIGHT",    "EVANS",   "THOMAS",  "ROBERTS",    "LEWIS"};
  constexpr int StemCount = static_cast<int>(std::size(Stems));
  std::string name = Stems[i % StemCount];
  const int n = i / StemCount;
  name += ' ';
  name += static_cast<char>('A' + n / 676 % 26);
  name += static_cast<char>('A' + n / 26 % 26);
  name += static_cast<char>('A' + n % 26);
  return name.substr(0, 16);
}

struct Fixture {
  std::filesystem::path dir;
  std::vector<NameRecord> sorted;  // elements 1..Names as the run has them
  ~Fixture() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// The names loaded (capitalised) and sorted; the dictionary beside them:
// 7,000 lines that give a name another letter case, 1,000 that restore an
// accented small letter (met only by the second try), and 2,000 that meet
// no name, half of them with an accented letter (the second try's worst
// case: every accented name compared, none equal).
Fixture& fixture() {
  static Fixture made = [] {
    Fixture f;
    f.dir =
        std::filesystem::temp_directory_path() / ("talven-dct-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f.dir);
    NameTable table;
    table.create(Names);
    for (std::int32_t i = 1; i <= Names; ++i) {
      NameRecord record = emptyNameRecord();
      std::string name = typedName(i);
      name.resize(capitaliseInPlace(name.data(), name.size(), true));
      setName(record, name);
      record.oldNumber = i;
      table.put(i, record);
    }
    if (table.store().sort(1, Names, NameKey) != 0) std::fprintf(stderr, "the sort failed\n");
    f.sorted.resize(Names + 1);
    for (std::int32_t p = 1; p <= Names; ++p) f.sorted[static_cast<std::size_t>(p)] = table.get(p);

    std::string text;
    auto addLine = [&](const std::string& cp437Line) {
      for (char c : cp437Line) text += cp437::utf8(static_cast<std::uint8_t>(c));
      text += "\r\n";
    };
    int changing = 0, accented = 0;
    for (std::int32_t p = 1; p <= Names && (changing < 7000 || accented < 1000); p += 3) {
      std::string name = nameField(f.sorted[static_cast<std::size_t>(p)]);
      name.erase(name.find_last_not_of(' ') + 1);
      const std::string fix = accentFixFor(name);
      if (!fix.empty() && accented < 1000) {
        addLine(fix);
        ++accented;
      } else if (fix.empty() && changing < 7000 && name.size() > 1) {
        name[1] = static_cast<char>(name[1] >= 'a' && name[1] <= 'z' ? name[1] - 32 : name[1]);
        addLine(name);
        ++changing;
      }
    }
    for (int i = 0; i < 2000; ++i) {
      addLine((i % 2 == 0 ? "Nobody " : "N\x81mand ") + std::to_string(i));
    }
    std::ofstream(f.dir / "TALVEN.DCT", std::ios::binary) << text;
    if (changing + accented + 2000 != DictionaryLines) {
      std::fprintf(stderr, "the dictionary has %d lines, not %d\n", changing + accented + 2000,
                   DictionaryLines);
    }
    return f;
  }();
  return made;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The means of the last run, for the summary printed at the end. The
// budget is judged by the processor time the work takes: on a machine
// busy with other work the time on the clock also counts the waits for a
// processor, which a run on the user's own machine does not have.
double lastWallMs = -1, lastCpuMs = -1;

void dictionaryOnTheLargestDatabase(benchmark::State& state) {
  Fixture& f = fixture();
  PosixFileSystem fs;
  NameTable table;
  table.create(Names);
  std::vector<DictionaryUse> uses;
  std::chrono::duration<double, std::milli> wall{0};
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::int32_t p = 1; p <= Names; ++p) table.put(p, f.sorted[static_cast<std::size_t>(p)]);
    uses.clear();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processSeconds();
    if (!applyDictionary(fs, f.dir.string() + "/", table, Names, &uses).proceeds()) {
      state.SkipWithError("the dictionary could not be read");
    }
    cpuSeconds += processSeconds() - cpuStart;
    wall += std::chrono::steady_clock::now() - start;
  }
  const auto runs = static_cast<double>(state.iterations());
  lastWallMs = wall.count() / runs;
  lastCpuMs = cpuSeconds * 1000 / runs;
  state.SetLabel(lastCpuMs <= BudgetMs ? "within the 10 ms budget" : "OVER the 10 ms budget");
  state.counters["lines_that_changed_a_name"] = static_cast<double>(uses.size());
}

BENCHMARK(dictionaryOnTheLargestDatabase)->Unit(benchmark::kMillisecond);

// The figure once more in words, after the other benchmarks' summaries.
struct Summary {
  ~Summary() {
    if (lastCpuMs < 0) return;
    std::printf(
        "dictionary of %d lines on %d names:        %8.3f ms processor time (%s the "
        "%.0f ms budget), %.3f ms on the clock\n",
        DictionaryLines, Names, lastCpuMs, lastCpuMs <= BudgetMs ? "within" : "OVER", BudgetMs,
        lastWallMs);
  }
} summary;

}  // namespace

}  // namespace talven::bench
