// The whole job in-process, from the warning screen to the final screen,
// on two databases at the formats' limit of 65,535 names, individuals and
// marriages: the sample generator's, and one in which a third of the names
// are case variants of the name before them (SMITH, Smith, smith), so that
// capitalisation makes many names equal. Each iteration works on a fresh
// copy of the database and measures, beside the job, the floor: reading,
// writing and flushing the same three files, which the rewrite cannot avoid.
//
// Peak memory is taken from a helper process that runs one whole job and
// nothing else (the benchmark process itself holds other benchmarks'
// tables). It is started before this process grows, because a new process
// inherits the high-water mark of the one that started it.
#include "job_bench.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "platform/posix_file_system.h"
#include "platform/terminal.h"
#include "sample_database.h"

extern char** environ;

namespace talven::bench {

namespace {

constexpr std::uint32_t Items = 65535;
constexpr const char* WriteMode = "--write-job-databases";
constexpr const char* JobMode = "--one-whole-job";
constexpr std::array<const char*, 3> Files{"NAME2", "INDIV2", "MARR2"};
using Bytes = std::vector<std::uint8_t>;

using Clock = std::chrono::steady_clock;

// What row 22 shows while the job runs: each phase's title stands there in
// its window, and the name browser's first help line. The moment each
// first shows splits the job into its steps.
constexpr std::array<const char*, 11> Steps{
    "Gathering information",
    "Search each individual and count the names",
    "Search the marriages and count the names",
    "Alphabetizing the names",
    "Use <PageUp>, <PageDown> to view names",
    "Establishing the new order of names",
    "Establishing the new INDIV2.DAT",
    "Establishing the new MARR2.DAT",
    "Clearing names no longer required",
    "Developing new left and right links",
    "Writing the new NAME2.DAT file",
};
struct StepMark {
  std::size_t step;  // in Steps
  Clock::time_point at;
};

// The keys of a run without changes: F1 past the warning, 1 to capitalise,
// Esc to leave the name browser; nothing recorded, so the change list is
// passed and the commit runs. Nothing is sent to a terminal; each time the
// program shows the screen, the step it stands at is noted.
class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal() : keys_{keys::F1, '1', keys::Esc} {}
  void present() override { mark(); }
  void flush() override { mark(); }
  KeyCode pollKey() override { return keys::None; }
  KeyCode waitKey() override {
    mark();
    if (keys_.empty()) return keys::Esc;
    KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void beep() override {}
  const std::vector<StepMark>& marks() const { return marks_; }

 private:
  // A step is noted when its text first shows, and again when it comes
  // back after another (the names are alphabetized three times).
  void mark() {
    const std::string row = screen().rowText(22);
    for (std::size_t step = 0; step < Steps.size(); ++step) {
      if (row.find(Steps[step]) == std::string::npos) continue;
      if (marks_.empty() || marks_.back().step != step) marks_.push_back({step, Clock::now()});
      return;
    }
  }

  std::deque<KeyCode> keys_;
  std::vector<StepMark> marks_;
};

struct Database {
  const char* label;
  const char* directory;  // under the root
  bool caseVariants;
};
constexpr std::array<Database, 2> Databases{{
    {"sample_65535", "sample", false},
    {"case_variants_65535", "variants", true},
}};

// Where the databases and the working copies lie; the helper that writes
// the databases is told it on its command line.
std::filesystem::path& root() {
  static std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("talven-job-bench-" + std::to_string(::getpid()));
  return path;
}

std::string withSeparator(const std::filesystem::path& dir) {
  return dir.string() + "/";
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The name before, spelled in one of three ways: SMITH, Smith, smith.
std::string caseVariant(const std::string& text, std::uint32_t style) {
  std::string variant = text;
  for (std::size_t i = 0; i < variant.size(); ++i) {
    bool big = style == 0 || (style == 1 && (i == 0 || variant[i - 1] == ' '));
    variant[i] = big ? upper(variant[i]) : lower(variant[i]);
  }
  return variant;
}

bool writeDatabases() {
  db::SampleOptions options;
  options.names = Items;
  options.individuals = Items;
  options.marriages = Items;
  db::SampleDatabase sample = db::makeSample(options);
  PosixFileSystem fs;
  for (const Database& database : Databases) {
    if (database.caseVariants) {
      // Name 1 is the root; every third name after it repeats its
      // predecessor in another letter case.
      for (std::size_t k = 2; k < sample.names.size(); k += 3) {
        sample.names[k].text =
            caseVariant(sample.names[k - 1].text, static_cast<std::uint32_t>(k / 3 % 3));
      }
    }
    std::filesystem::path dir = root() / database.directory;
    std::filesystem::create_directories(dir);
    std::string error;
    if (!db::writeDatabase(fs, dir.string(), sample, error)) {
      std::fprintf(stderr, "cannot write %s: %s\n", dir.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

bool readWhole(File& file, Bytes& bytes) {
  std::int64_t size = file.size();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return file.readAt(0, bytes) == size;
}

// from/fromName read whole, written to to/toName and flushed to the disk.
bool copyFile(FileSystem& fs, const std::string& from, const std::string& to) {
  std::string error;
  std::unique_ptr<File> in = fs.open(from, OpenMode::Read, error);
  if (!in) return false;
  std::unique_ptr<File> out = fs.open(to, OpenMode::Truncate, error);
  if (!out) return false;
  Bytes bytes;
  bool copied = readWhole(*in, bytes) && out->writeAt(0, bytes) && out->sync();
  bool closed = out->close() && in->close();
  return copied && closed;
}

// A fresh copy of a database in dir, on the disk before the job starts so
// that no writeback of the copy competes with the job.
bool freshCopy(FileSystem& fs, const Database& database, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  for (const char* base : Files) {
    std::string name = std::string(base) + ".DAT";
    if (!copyFile(fs, withSeparator(root() / database.directory) + name,
                  withSeparator(dir) + name)) {
      return false;
    }
  }
  std::string error;
  return fs.syncDirectory(withSeparator(dir), error);
}

// The floor: each original (now .OLD) read, written to a new file and
// flushed, as the rewrite has to do with every file.
bool copyWithSync(FileSystem& fs, const std::filesystem::path& dir) {
  for (const char* base : Files) {
    if (!copyFile(fs, withSeparator(dir) + base + ".OLD", withSeparator(dir) + base + ".CPY")) {
      return false;
    }
  }
  return true;
}

// One step of a job as the summary names it, and how long it took.
struct StepTime {
  std::string label;
  double seconds;
};

// What each step covers beyond its title: the work that has no title of
// its own runs in the step before it.
std::string stepLabel(std::size_t step, int occurrence) {
  const std::string title = Steps[step];
  if (step == 3) {
    static const char* const Which[] = {" (then the dictionary; the browser opens)",
                                        " (again, after the review)", " (for the tree)"};
    return title + (occurrence < 3 ? Which[occurrence] : "");
  }
  if (step == 4) return "the name browser, from its first page to Esc";
  if (step == 5) return title + " (and the change log's copies)";
  if (step == 6) return title + " (the change log filled beside it)";
  if (step == 10) return title + ", then the commit";
  return title;
}

// The job's steps from the marks of its terminal, the first from the start
// (the warning and the opening dialogs), the last to its end.
std::vector<StepTime> stepTimes(const std::vector<StepMark>& marks, Clock::time_point start,
                                Clock::time_point end) {
  std::vector<StepTime> times;
  auto since = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  times.push_back({"the warning and the opening dialogs",
                   since(start, marks.empty() ? end : marks.front().at)});
  std::array<int, Steps.size()> seen{};
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Clock::time_point next = i + 1 < marks.size() ? marks[i + 1].at : end;
    times.push_back({stepLabel(marks[i].step, seen[marks[i].step]++), since(marks[i].at, next)});
  }
  return times;
}

bool wholeJob(FileSystem& fs, const std::filesystem::path& dir,
              std::vector<StepTime>* steps = nullptr) {
  ScriptedTerminal term;
  // The command tail as the shell hands it over: a blank, then the path.
  std::string tail(1, ' ');
  tail += dir.string();
  const Clock::time_point start = Clock::now();
  Outcome out = runMainSequence(term, fs, tail);
  if (steps != nullptr) *steps = stepTimes(term.marks(), start, Clock::now());
  return out.kind() == Outcome::Kind::CommonExit &&
         term.screen().text().find("TALVEN has finished.") != std::string::npos;
}

// Starts this program again with args; the child's resource use, or false
// when it could not run or failed.
bool runHelper(const char* self, std::vector<std::string> args, rusage& usage) {
  std::vector<char*> argv;
  std::string program = self;
  argv.push_back(program.data());
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Figures {
  std::vector<double> job;    // seconds per iteration
  std::vector<double> floor;  // seconds per iteration
  long peakKilobytes = 0;
  std::vector<std::vector<StepTime>> steps;  // per iteration
};
std::map<std::string, Figures>& figures() {
  static std::map<std::string, Figures> all;
  return all;
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void wholeJobBenchmark(benchmark::State& state, const Database& database) {
  PosixFileSystem fs;
  Figures& mine = figures()[database.label];
  const std::filesystem::path dir = root() / "run";
  for (auto _ : state) {
    if (!freshCopy(fs, database, dir)) {
      state.SkipWithError("cannot copy the database");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<StepTime> steps;
    bool done = wholeJob(fs, dir, &steps);
    double job = seconds(start);
    if (!done) {
      state.SkipWithError("the job did not finish");
      break;
    }
    start = std::chrono::steady_clock::now();
    bool copied = copyWithSync(fs, dir);
    double floor = seconds(start);
    if (!copied) {
      state.SkipWithError("the floor copy failed");
      break;
    }
    state.SetIterationTime(job);
    mine.job.push_back(job);
    mine.floor.push_back(floor);
    mine.steps.push_back(std::move(steps));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (mine.floor.empty()) return;
  double floorTotal = 0;
  double jobTotal = 0;
  for (double f : mine.floor) floorTotal += f;
  for (double j : mine.job) jobTotal += j;
  state.counters["floor_ms"] = floorTotal / static_cast<double>(mine.floor.size()) * 1e3;
  state.counters["ratio"] = floorTotal > 0 ? jobTotal / floorTotal : 0;
  state.counters["peak_rss_MB"] = static_cast<double>(mine.peakKilobytes) / 1024.0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Where the job's time goes, step by step: the median of each step over
// the iterations, on each database.
void printStepSummary() {
  const Figures& first = figures()[Databases[0].label];
  if (first.steps.empty()) return;
  std::printf("\n  the whole job step by step (ms, medians; a step runs until the next shows):\n");
  std::printf("  %-66s", "");
  for (const Database& database : Databases) std::printf(" %20s", database.label);
  std::printf("\n");
  for (std::size_t s = 0; s < first.steps.front().size(); ++s) {
    std::printf("  %-66s", first.steps.front()[s].label.c_str());
    for (const Database& database : Databases) {
      std::vector<double> times;
      for (const std::vector<StepTime>& run : figures()[database.label].steps) {
        if (s < run.size() && run[s].label == first.steps.front()[s].label) {
          times.push_back(run[s].seconds);
        }
      }
      std::printf(" %20.2f", median(times) * 1e3);
    }
    std::printf("\n");
  }
}

}  // namespace

bool runHelperMode(int argc, char** argv, int* exitCode) {
  if (argc < 3) return false;
  if (std::strcmp(argv[1], WriteMode) == 0) {
    root() = argv[2];
    *exitCode = writeDatabases() ? 0 : 1;
    return true;
  }
  if (std::strcmp(argv[1], JobMode) == 0) {
    PosixFileSystem fs;
    *exitCode = wholeJob(fs, argv[2]) ? 0 : 1;
    return true;
  }
  return false;
}

bool prepareWholeJobs(const char* self) {
  rusage usage{};
  std::filesystem::create_directories(root());
  if (!runHelper(self, {WriteMode, root().string()}, usage)) {
    std::fprintf(stderr, "the databases for the whole job could not be written\n");
    return false;
  }
  PosixFileSystem fs;
  for (const Database& database : Databases) {
    const std::filesystem::path dir = root() / "peak";
    if (!freshCopy(fs, database, dir) || !runHelper(self, {JobMode, dir.string()}, usage)) {
      std::fprintf(stderr, "the whole job on %s failed\n", database.label);
      return false;
    }
    figures()[database.label].peakKilobytes = usage.ru_maxrss;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  for (const Database& database : Databases) {
    benchmark::RegisterBenchmark(
        (std::string("whole_job/") + database.label).c_str(),
        [&database](benchmark::State& state) { wholeJobBenchmark(state, database); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
  }
  return true;
}

void printWholeJobSummary() {
  std::printf("\nwhole job (warning to final screen, commit included), medians:\n");
  std::printf("  %-22s %10s %10s %7s %14s\n", "database", "job ms", "floor ms", "ratio",
              "peak RSS (KB)");
  for (const Database& database : Databases) {
    const Figures& f = figures()[database.label];
    double job = median(f.job) * 1e3;
    double floor = median(f.floor) * 1e3;
    std::printf("  %-22s %10.1f %10.1f %7.2f %14ld\n", database.label, job, floor,
                floor > 0 ? job / floor : 0.0, f.peakKilobytes);
  }
  std::printf(
      "  (floor: the three files read, written and fsynced; peak RSS: ru_maxrss of a\n"
      "   process that runs one whole job)\n");
  printStepSummary();
  std::error_code ec;
  std::filesystem::remove_all(root(), ec);
}

}  // namespace talven::bench
