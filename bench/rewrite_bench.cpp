// The rewrite from the new numbering to the end of the commit on the largest
// database the formats allow, beside copying the same three files with fsync.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "review/change_list.h"
#include "rewrite/journal.h"
#include "rewrite/rewrite.h"
#include "screen/pictures.h"
#include "tally/database_files.h"
#include "tally/tally.h"

namespace talven::bench {

namespace {

constexpr std::int32_t RewriteItems = 65535;
using Bytes = std::vector<std::uint8_t>;

// The screen model as in a run; nothing is sent to a terminal.
class ModelTerminal : public Terminal {
 public:
  void present() override {}
  void flush() override {}
  KeyCode pollKey() override { return keys::None; }
  // Any wait for a key returns Esc at once, so no step of the rewrite can block on input.
  KeyCode waitKey() override { return keys::Esc; }
  void beep() override {}
};

// Uses the same stepping as Random in bench_database.cpp, but starts from 7. below returns the top
// 31 bits modulo n, so n must be nonzero.
struct Lcg {
  std::uint64_t state = 7;
  std::uint32_t below(std::uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33) % n;
  }
};

// Names in random order (the root first, a few beginning with [ or _), every
// tenth one never referred to so that clearing has work; live records refer
// to several names, one in fifty is deleted, some fields hold 0,0,0,2.
void writeRewriteDatabase(FileSystem& fs, const std::string& dir) {
  // One generator serves the names, then INDIV2, then MARR2. The order of the three writes below
  // therefore fixes every byte.
  Lcg random;
  auto header = [](std::int32_t count, std::size_t length) {
    Bytes record(length, 0);
    auto h = nameFileHeader(count);
    std::copy(h.begin(), h.end(), record.begin());
    return record;
  };
  Bytes names = header(RewriteItems, NameRecordLength);
  for (std::int32_t i = 1; i <= RewriteItems; ++i) {
    // Name 1 is always NAME; every other name is six random capitals.
    std::string text = i == 1 ? "NAME" : "";
    for (int c = 0; i > 1 && c < 6; ++c) text += static_cast<char>('A' + random.below(26));
    // Every 97th name gets a new first letter: 97 is odd and starts with [, 194 is even and starts
    // with _.
    if (i % 97 == 0) text[0] = i % 2 ? '[' : '_';
    auto r = encodeNameRecord(0, text, 0);
    names.insert(names.end(), r.begin(), r.end());
  }
  auto records = [&](std::size_t length, std::span<const int> fields, int status) {
    Bytes bytes = header(RewriteItems, length), record(length);
    for (std::int32_t r = 1; r <= RewriteItems; ++r) {
      // Unlike bench_database's records, these start as zeros, so an unset name field reads as
      // number 0.
      std::fill(record.begin(), record.end(), std::uint8_t{0});
      for (int offset : fields) {
        auto pick = static_cast<std::uint16_t>(random.below(RewriteItems) + 1);
        // A pick that is a multiple of ten is never written, so names 10, 20, 30 and so on have no
        // references. Any other pick is written two times in three. For example, 40 is always
        // skipped and 41 is skipped only when below(3) gives 0.
        if (pick % 10 != 0 && random.below(3) != 0) writeNameNumber(record, offset, pick);
      }
      record[length - 1] = 2;
      // One record in fifty gets status D.
      record[static_cast<std::size_t>(status)] = random.below(50) == 0 ? 'D' : ' ';
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
  };
  auto write = [&](const char* name, const Bytes& bytes) {
    std::string error;
    std::unique_ptr<File> file = fs.open(dir + name, OpenMode::Truncate, error);
    // The lambda returns nothing, so a failed write shows only as the file name on stderr.
    if (!file || !file->writeAt(0, bytes) || !file->close()) std::fprintf(stderr, "%s\n", name);
  };
  write("NAME2.DAT", names);
  write("INDIV2.DAT",
        records(IndividualRecordLength, individualNameFields, IndividualStatusOffset));
  write("MARR2.DAT", records(MarriageRecordLength, marriageNameFields, MarriageStatusOffset));
}

struct Loaded {
  NameTable table;
  std::int32_t names = 0, individuals = 0, marriages = 0;
  ChangeList changes;
  // Element 0 is filled by loadNames, 1 by countIndividualUses and 2 by countMarriageUses.
  DatabaseFingerprints loaded{};  // what the commit checks the files against
};

// What the run holds when the review ends without a change.
bool loadForRewrite(FileSystem& fs, Terminal& term, const std::string& dir, Loaded& run) {
  ProgressMeter progress(term);
  const TallyPhase phase{fs, dir, run.table, progress};
  // The steps run in order and && stops at the first that does not proceed. countIndividualUses
  // and countMarriageUses need the counts that readUseCounts sets, and the sort counts as success
  // only when it returns 0.
  return loadNames(phase, true, run.names, &run.loaded[0]).outcome.proceeds() &&
         readUseCounts(fs, dir, run.individuals, run.marriages).proceeds() &&
         countIndividualUses(phase, run.names, run.individuals, &run.loaded[1]).proceeds() &&
         countMarriageUses(phase, run.names, run.marriages, &run.loaded[2]).proceeds() &&
         run.table.store().sort(1, run.names, NameKey) == 0 && run.changes.open(fs, dir).proceeds();
}

bool rewriteAndCommit(FileSystem& fs, Terminal& term, const std::string& dir, Loaded& run) {
  ScreenSettings settings = makeScreenSettings();
  // The new files' fingerprints, taken as they are written, as the program does.
  DatabaseFingerprints written{};
  // Elements 1 and 2 of written are filled by the two rewrites, and element 0 is filled later by
  // writeNameFile.
  if (!establishNewOrder(term, settings, run.table, run.names, run.changes).proceeds() ||
      !rewriteIndividuals({term, settings, fs, dir, &written[1]}, run.table, run.names,
                          run.individuals)
           .proceeds() ||
      !rewriteMarriages({term, settings, fs, dir, &written[2]}, run.table, run.names, run.marriages)
           .proceeds()) {
    return false;
  }
  // m starts at 0 and is passed by reference to clearUnusedNames. orderForTree, buildNameTree,
  // writeNameFile and the CommitPlan then use it in place of run.names.
  std::int32_t m = 0;
  clearUnusedNames(term, settings, run.table, run.names, m);
  // Ordering and tree building repeat until the tree reports Linked. NoRoom ends the attempt, and
  // any other result goes round again.
  for (;;) {
    if (!orderForTree(term, settings, run.table, m).proceeds()) return false;
    TreeResult tree = buildNameTree(term, settings, run.table, run.names, m);
    if (tree == TreeResult::NoRoom) return false;
    if (tree == TreeResult::Linked) break;
  }
  if (!writeNameFile({term, settings, fs, dir, &written[0]}, run.table, m).proceeds()) return false;
  // The plan pairs the fingerprints taken at loading with those taken while writing; its third
  // member is left empty.
  CommitPlan plan{run.loaded, m, {}, written};
  return commitFiles(fs, dir, plan).proceeds();
}

// The floor: each original read and written to a new file, flushed to disk.
bool copyWithSync(FileSystem& fs, const std::string& dir) {
  for (const char* base : {"NAME2", "INDIV2", "MARR2"}) {
    std::string error;
    // The .OLD files are read from dir. If one is missing, open fails and the floor returns false.
    std::unique_ptr<File> from = fs.open(dir + base + ".OLD", OpenMode::Read, error);
    std::unique_ptr<File> to = fs.open(dir + base + ".CPY", OpenMode::Truncate, error);
    if (!from || !to) return false;
    Bytes bytes(static_cast<std::size_t>(from->size()));
    if (from->readAt(0, bytes) != static_cast<std::int64_t>(bytes.size())) return false;
    // sync comes before close, so the floor includes flushing each copy to disk, as the commit's
    // writes do.
    if (!to->writeAt(0, bytes) || !to->sync() || !to->close() || !from->close()) return false;
  }
  return true;
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void rewriteDatabase(benchmark::State& state) {
  PosixFileSystem fs;
  ModelTerminal term;
  double rewriteTotal = 0, floorTotal = 0;
  for (auto _ : state) {
    auto host = std::filesystem::temp_directory_path() /
                ("talven-rewrite-bench-" + std::to_string(::getpid()));
    // The directory name depends only on the process id, so this clears anything left by an
    // earlier iteration.
    std::filesystem::remove_all(host);
    std::filesystem::create_directories(host);
    const std::string dir = host.string() + "/";
    // Writing and loading lie outside the manually timed span; only rewriteAndCommit and the floor
    // copy are measured.
    writeRewriteDatabase(fs, dir);
    auto run = std::make_unique<Loaded>();
    if (!loadForRewrite(fs, term, dir, *run)) state.SkipWithError("loading failed");

    auto start = std::chrono::steady_clock::now();
    bool done = rewriteAndCommit(fs, term, dir, *run);
    double rewrite = seconds(start);
    if (!done) state.SkipWithError("the rewrite failed");

    start = std::chrono::steady_clock::now();
    if (!copyWithSync(fs, dir)) state.SkipWithError("the copy failed");
    double floor = seconds(start);

    // With UseManualTime, the reported time per iteration is the rewrite alone, not the floor
    // copy.
    state.SetIterationTime(rewrite);
    rewriteTotal += rewrite;
    floorTotal += floor;
    std::filesystem::remove_all(host);
  }
  rusage usage{};
  // ru_maxrss is the peak of the whole process so far, including anything run before this
  // benchmark. It is given in kilobytes, hence the division by 1024.
  getrusage(RUSAGE_SELF, &usage);
  auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floorTotal / n * 1e3;
  // For example, 900 ms of rewrite against 300 ms of floor gives a ratio of 3. When the floor
  // total is 0, the ratio is set to 0.
  state.counters["ratio"] = floorTotal > 0 ? rewriteTotal / floorTotal : 0;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A fixed five iterations, because each one writes, loads and rewrites three files of 65,535
// records.
BENCHMARK(rewriteDatabase)
    ->Name("rewrite_65535_names_individuals_marriages")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

}  // namespace talven::bench
