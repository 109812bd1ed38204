// Whole runs in-process against the in-memory file system, each with one
// file operation made to fail: for every kind of operation and every one of
// them that an undisturbed run makes, in every phase from the lock to the
// swap of the files. Whatever fails, the run must end by saying what failed,
// and the user's database must be either untouched or, once the swap has
// begun, recoverable by the journal.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "database_check.h"
#include "database_fixture.h"
#include "database_settle.h"
#include "fake_file_system.h"
#include "flow/main_sequence.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the database is in the fake, and how the run is told.
constexpr const char* Directory = "/c/PAF/DATA";
constexpr const char* DosDirectory = "C:\\PAF\\DATA";
const std::vector<std::string> DatabaseFiles = {"NAME2", "INDIV2", "MARR2"};

// 1 NAME, 2 SMITH, 3 JONES, 4 ADAMS (used only by a deleted individual),
// 5 BAKER.
FixtureDatabase faultDatabase() {
  FixtureDatabase db;
  db.names = {"NAME", "SMITH", "JONES", "ADAMS", "BAKER"};
  db.individuals = {makeIndividual({2, 3, 0}), makeIndividual({5}), makeIndividual({4}, 'D'),
                    makeIndividual({5, 2})};
  db.marriages = {makeMarriage({3, 5}), makeMarriage({2})};
  return db;
}

// The files of a database, by base name.
std::map<std::string, Bytes> filesOf(const FixtureDatabase& db) {
  TempDir dir;
  db.write(dir.path());
  std::map<std::string, Bytes> out;
  for (const auto& base : DatabaseFiles) out[base] = readBytes(dir / (base + ".DAT"));
  return out;
}

// The original bytes of the three files.
const std::map<std::string, Bytes>& originals() {
  static const std::map<std::string, Bytes> files = filesOf(faultDatabase());
  return files;
}

// The .OLD files an earlier run left: another database altogether.
const std::map<std::string, Bytes>& earlierFiles() {
  static const std::map<std::string, Bytes> files = [] {
    FixtureDatabase db;
    db.names = {"NAME", "EARLIER"};
    db.individuals = {makeIndividual({2})};
    return filesOf(db);
  }();
  return files;
}

// The directory the run starts in: a database never rewritten, or one with
// the .OLD files of an earlier run, which the swap deletes on its way.
struct Scenario {
  std::string name;
  bool earlierOld = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

std::string path(const std::string& name) {
  return std::string(Directory) + "/" + name;
}

// The user of every run: F1 on the warning, capitalisation yes; in the name
// browser (Adams, Baker, Jones, Name, Smith) Baker renamed to BAKKER, Jones
// marked for deletion, Smith merged into BAKKER; Esc in the browser and Esc
// in the change list to commit. The message windows a failure may bring
// ("Hit any key to continue") are acknowledged as they come, outside the
// script, so that the script stays in step.
class User final : public VirtualTerminal {
 public:
  User() {
    type({keys::F1, '1'});
    type({keys::Down, keys::Enter});  // Baker
    typeText("BAKKER");
    type({keys::Enter, keys::Down, keys::CtrlF10});  // Jones
    type({keys::Down, keys::Down, keys::Enter});     // Smith
    typeText("bakker");
    type({keys::Enter, keys::Esc, keys::Esc});
  }

  KeyCode waitKey() override {
    if (screen().text().find("Hit any key to continue") != std::string::npos) {
      flush();
      return ' ';
    }
    return VirtualTerminal::waitKey();
  }
};

// The phase a screen shows: the phase title, or the browser on screen.
std::string phaseOn(const std::string& screen) {
  if (screen.find("to view names,") != std::string::npos) return "name browser";
  if (screen.find("to view changes,") != std::string::npos) return "change list";
  const std::string row22 = screen.substr(21 * 81, 80);
  const auto left = row22.find("\xB3 ");
  const auto right = row22.rfind(" \xB3");
  if (left == std::string::npos || right == std::string::npos || right <= left) {
    return "no phase title";
  }
  return row22.substr(left + 2, right - left - 2);
}

// One operation of the undisturbed run.
struct Step {
  FakeOperation operation;
  std::string line;
  std::string phase;
  std::int64_t usedBefore = 0;  // bytes of all files just before it
  std::int64_t grows = 0;       // bytes it added to them
  std::string openedAs;         // for a close: how the file was opened
};

// A run on a fresh copy of the database, with faults armed first.
struct WholeRun {
  explicit WholeRun(const Scenario& scenario,
                    const std::function<void(FakeFileSystem&)>& arm = {}) {
    files.makeDirectory(Directory);
    for (const auto& [base, bytes] : originals()) files.putFile(path(base + ".DAT"), bytes);
    if (scenario.earlierOld) {
      for (const auto& [base, bytes] : earlierFiles()) files.putFile(path(base + ".OLD"), bytes);
    }
    files.mapDrive('C', "/c");
    if (arm) arm(files);
  }
  void go() {
    // Each scenario reads how the run ended from the screen and the files.
    (void)runMainSequence(user, files, std::string(" ") + DosDirectory);
    screen = user.screen().text();
    std::erase(screen, '\n');  // rows joined, so wrapped text reads on
  }
  bool finished() const { return screen.find("TALVEN has finished.") != std::string::npos; }
  std::optional<Bytes> file(const std::string& name) const { return files.bytes(path(name)); }

  FakeFileSystem files;
  User user;
  std::string screen;
};

// The undisturbed run: its steps and the files it leaves.
struct Undisturbed {
  std::vector<Step> steps;
  std::map<std::string, Bytes> committed;  // the new .DAT files
  std::size_t firstSwap = 0;               // the first step that renames or deletes
};

Undisturbed runUndisturbed(const Scenario& scenario) {
  Undisturbed u;
  {
    WholeRun run(scenario);
    std::map<std::string, std::string> openedAs;
    // The commit has no title of its own: it begins once NAME2.NEW is written.
    bool committing = false;
    run.files.onOperation = [&](FakeOperation operation, const std::string& line) {
      Step step{operation, line, phaseOn(run.user.screen().text()), run.files.bytesUsed(), 0, ""};
      std::istringstream words(line);
      std::string verb, name, mode;
      words >> verb >> name >> mode;
      if (operation == FakeOperation::Open) openedAs[name] = mode;
      if (operation == FakeOperation::Close) step.openedAs = openedAs[name];
      if (committing) step.phase = "the commit";
      committing = committing || (operation == FakeOperation::Close && name == "NAME2.NEW" &&
                                  step.openedAs == "truncate");
      if (!u.steps.empty()) u.steps.back().grows = step.usedBefore - u.steps.back().usedBefore;
      u.steps.push_back(step);
    };
    run.go();
    EXPECT_TRUE(run.finished()) << run.screen;
    EXPECT_EQ(run.files.failures(), std::vector<std::string>{});
    for (const auto& base : DatabaseFiles) u.committed[base] = run.file(base + ".DAT").value();
    u.firstSwap = u.steps.size();
    for (std::size_t i = 0; i < u.steps.size(); ++i) {
      if (u.steps[i].operation == FakeOperation::Rename ||
          u.steps[i].operation == FakeOperation::Remove) {
        u.firstSwap = i;
        break;
      }
    }
  }
  return u;
}

const Undisturbed& undisturbed(const Scenario& scenario) {
  static std::map<std::string, Undisturbed> runs;
  auto found = runs.find(scenario.name);
  if (found == runs.end()) found = runs.emplace(scenario.name, runUndisturbed(scenario)).first;
  return found->second;
}

// --- The kinds of fault ------------------------------------------------------

enum class Effect { Fails, ShortWrite, DiskFull };

struct FaultKind {
  std::string name;
  FakeOperation operation;
  Effect effect = Effect::Fails;
};

void PrintTo(const FaultKind& kind, std::ostream* out) {
  *out << kind.name;
}

const std::vector<FaultKind>& faultKinds() {
  static const std::vector<FaultKind> kinds = {
      {"Open", FakeOperation::Open},
      {"Read", FakeOperation::Read},
      {"Write", FakeOperation::Write},
      {"ShortWrite", FakeOperation::Write, Effect::ShortWrite},
      {"DiskFull", FakeOperation::Write, Effect::DiskFull},
      {"Sync", FakeOperation::Sync},
      {"Close", FakeOperation::Close},
      {"SyncDirectory", FakeOperation::SyncDirectory},
      {"Rename", FakeOperation::Rename},
      {"Remove", FakeOperation::Remove},
      {"CopyAttributes", FakeOperation::CopyAttributes},
      {"Lock", FakeOperation::Lock},
  };
  return kinds;
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {{"FirstRun", false}, {"AfterAnEarlierRun", true}};
  return all;
}

// One case: the k-th operation of its kind fails.
struct FaultCase {
  Scenario scenario;
  FaultKind kind;
  long k = 0;
  std::size_t step = 0;  // index into the undisturbed run's steps
  std::function<void(FakeFileSystem&)> arm;
  std::string reason;  // the system's words the message must give

  const Undisturbed& undisturbedRun() const { return undisturbed(scenario); }
  const Step& disturbed() const { return undisturbedRun().steps[step]; }
};

std::vector<FaultCase> casesOf(const Scenario& scenario, const FaultKind& kind) {
  const Undisturbed& u = undisturbed(scenario);
  std::vector<FaultCase> cases;
  long k = 0;
  for (std::size_t i = 0; i < u.steps.size(); ++i) {
    const Step& step = u.steps[i];
    if (step.operation != kind.operation) continue;
    FaultCase c{scenario, kind, 0, i, {}, "Input/output error"};
    switch (kind.effect) {
      case Effect::Fails:
        c.k = ++k;
        c.arm = [op = kind.operation, n = c.k](FakeFileSystem& f) { f.failNth(op, n); };
        break;
      case Effect::ShortWrite:
        c.k = ++k;
        c.arm = [n = c.k](FakeFileSystem& f) { f.shortWriteNth(n); };
        c.reason = "No space left on device";
        break;
      case Effect::DiskFull:
        // The disk fills up half way through the k-th write that needs room.
        if (step.grows <= 0) continue;
        c.k = ++k;
        c.arm = [budget = step.usedBefore + step.grows / 2](FakeFileSystem& f) {
          f.setSpaceBudget(budget);
        };
        c.reason = "No space left on device";
        break;
    }
    cases.push_back(c);
  }
  return cases;
}

// --- What each case must end in ---------------------------------------------

enum class Ending {
  Stop,           // before the swap: the database untouched, nothing of the run left
  StopInSwap,     // during the swap: every original kept, the journal left to settle it
  StopAfterSwap,  // the last flush, after the journal is gone: every new file in place
  RefusedChange,  // CHANGES.LST refused a change: said so, and the review went on
  Harmless,       // a file only read would not close: finishing and stopping both do
};

const char* endingName(Ending ending) {
  switch (ending) {
    case Ending::Stop:
      return "a stop before the swap";
    case Ending::StopInSwap:
      return "a stop during the swap";
    case Ending::StopAfterSwap:
      return "a stop after the swap";
    case Ending::RefusedChange:
      return "the change refused";
    case Ending::Harmless:
      return "no harm";
  }
  return "?";
}

// The file name a log line gives first.
std::string fileOf(const Step& step) {
  std::istringstream words(step.line);
  std::string verb, name;
  words >> verb >> name;
  return name;
}

Ending endingOf(const FaultCase& c) {
  const Step& step = c.disturbed();
  if (step.operation == FakeOperation::Close && step.openedAs == "read") return Ending::Harmless;
  if (step.operation == FakeOperation::Write && step.phase == "name browser" &&
      fileOf(step) == "CHANGES.LST") {
    return Ending::RefusedChange;
  }
  if (c.step + 1 == c.undisturbedRun().steps.size() &&
      step.operation == FakeOperation::SyncDirectory) {
    return Ending::StopAfterSwap;
  }
  return c.step >= c.undisturbedRun().firstSwap ? Ending::StopInSwap : Ending::Stop;
}

// The names a message about the step may give: its files, or for an
// operation on the directory the directory.
std::vector<std::string> namesOf(const Step& step) {
  switch (step.operation) {
    case FakeOperation::SyncDirectory:
    case FakeOperation::Lock:
      return {Directory};
    case FakeOperation::Rename:
    case FakeOperation::CopyAttributes: {
      std::istringstream words(step.line.substr(operationName(step.operation).size() + 1));
      std::vector<std::string> names;
      for (std::string name; words >> name;) names.push_back(name);
      return names;
    }
    default:
      return {fileOf(step)};
  }
}

// What went wrong in one case, in words: expected, and what was found.
class Problems {
 public:
  void expect(bool ok, const std::string& what) {
    if (!ok) list_.push_back(what);
  }
  bool empty() const { return list_.empty(); }
  std::string text() const {
    std::string out;
    for (const auto& p : list_) out += "\n  - " + p;
    return out;
  }

 private:
  std::vector<std::string> list_;
};

// What a copy holds, for the messages.
std::string describe(const std::optional<Bytes>& bytes, const std::string& base,
                     const Undisturbed& u) {
  if (!bytes) return "nothing (missing)";
  if (*bytes == originals().at(base)) return "the original";
  if (*bytes == u.committed.at(base)) return "the new data";
  if (*bytes == earlierFiles().at(base)) return "the earlier run's .OLD";
  return std::to_string(bytes->size()) + " other bytes";
}

// (a) The run ends on a failure message giving the reason and, when names
// is not empty, one of them.
void expectStopMessage(const WholeRun& run, const FaultCase& c,
                       const std::vector<std::string>& names, Problems& problems) {
  const bool stopped = run.screen.find("TALVEN stopped") != std::string::npos;
  problems.expect(stopped, "expected the run to end on \"TALVEN stopped: ...\", but it " +
                               std::string(run.finished() ? "finished" : "ended otherwise") +
                               "; screen:\n" + run.screen);
  if (!stopped) return;
  bool named = names.empty();
  for (const auto& name : names) named = named || run.screen.find(name) != std::string::npos;
  if (!named)
    problems.expect(false,
                    "expected the message to name " + names.front() + "; screen:\n" + run.screen);
  problems.expect(
      run.screen.find(c.reason) != std::string::npos,
      "expected the message to give the reason \"" + c.reason + "\"; screen:\n" + run.screen);
  problems.expect(!run.finished(), "the final screen shows as well as the failure");
}

// (b) and (c): the originals as .DAT, an earlier run's .OLD files as they
// were, and nothing of this run left: no .NEW, no journal.
void expectUntouched(const WholeRun& run, const FaultCase& c, Problems& problems) {
  const Undisturbed& u = c.undisturbedRun();
  for (const auto& base : DatabaseFiles) {
    auto dat = run.file(base + ".DAT");
    problems.expect(
        dat == originals().at(base),
        "expected " + base + ".DAT to hold the original, found " + describe(dat, base, u));
    auto old = run.file(base + ".OLD");
    auto oldBefore = c.scenario.earlierOld ? std::optional(earlierFiles().at(base)) : std::nullopt;
    problems.expect(old == oldBefore,
                    "expected " + base + ".OLD as it was, found " + describe(old, base, u));
    problems.expect(!run.file(base + ".NEW"),
                    "expected no " + base + ".NEW after a failure before the swap, but it is left");
  }
  problems.expect(!run.file("TALVEN.JNL"),
                  "expected no TALVEN.JNL after a failure before the swap (a journal whose new "
                  "files are gone stops the next run for nothing), but it is left");
}

int checkResult(FakeFileSystem& files, std::string& report) {
  std::ostringstream out, err;
  const int status = db::checkDatabase(files, DosDirectory, out, err);
  report = out.str() + err.str();
  return status;
}

// A run that went on to its final screen committed a sound database and
// kept the originals as .OLD.
void expectCommitted(WholeRun& run, const FaultCase& c, Problems& problems) {
  problems.expect(run.finished(),
                  "expected the run to go on to its final screen; screen:\n" + run.screen);
  std::string report;
  problems.expect(checkResult(run.files, report) == db::CheckSound,
                  "expected a sound database, but the check says: " + report);
  for (const auto& base : DatabaseFiles) {
    auto old = run.file(base + ".OLD");
    problems.expect(old == originals().at(base), "expected the original " + base +
                                                     " as .OLD, found " +
                                                     describe(old, base, c.undisturbedRun()));
  }
}

// The recovery: talven-db recover's own function settles a swap that
// stopped half way by the journal, on two runs of the same case, forward to
// the new files with the originals as .OLD, and back to the originals.
void expectRecoverable(const FaultCase& c, Problems& problems) {
  const Undisturbed& u = c.undisturbedRun();
  for (bool back : {false, true}) {
    WholeRun run(c.scenario, c.arm);
    run.go();
    std::ostringstream out, err;
    const int status = db::recoverDatabase(run.files, DosDirectory, back, out, err);
    const std::string way = back ? "recover --back" : "recover";
    problems.expect(status == 0,
                    way + " exited " + std::to_string(status) + ": " + out.str() + err.str());
    for (const auto& base : DatabaseFiles) {
      const Bytes& wanted = back ? originals().at(base) : u.committed.at(base);
      auto dat = run.file(base + ".DAT");
      problems.expect(dat == wanted, "after " + way + ", " + base + ".DAT holds " +
                                         describe(dat, base, u) + ", not " +
                                         (back ? "the original" : "the new data"));
      if (!back) {
        auto old = run.file(base + ".OLD");
        problems.expect(old == originals().at(base),
                        "after " + way + ", " + base + ".OLD holds " + describe(old, base, u));
      }
      problems.expect(!run.file(base + ".NEW"), "after " + way + ", " + base + ".NEW is left");
    }
    problems.expect(!run.file("TALVEN.JNL"), "after " + way + ", TALVEN.JNL is left");
  }
}

void expectEnding(WholeRun& run, const FaultCase& c, Problems& problems) {
  const Undisturbed& u = c.undisturbedRun();
  switch (endingOf(c)) {
    case Ending::Stop:
      expectStopMessage(run, c, namesOf(c.disturbed()), problems);
      expectUntouched(run, c, problems);
      break;
    case Ending::StopInSwap:
      expectStopMessage(run, c, namesOf(c.disturbed()), problems);
      for (const auto& base : DatabaseFiles) {
        auto dat = run.file(base + ".DAT");
        auto old = run.file(base + ".OLD");
        problems.expect(dat == originals().at(base) || old == originals().at(base),
                        "expected the original " + base + " as .DAT or .OLD; .DAT holds " +
                            describe(dat, base, u) + ", .OLD holds " + describe(old, base, u));
      }
      // (d) The journal that names both copies of every file.
      problems.expect(run.file("TALVEN.JNL").has_value(),
                      "expected TALVEN.JNL after a failure during the swap, but there is none");
      expectRecoverable(c, problems);
      break;
    case Ending::StopAfterSwap:
      // Every file is in place and the journal gone: the message says so
      // and names no command that would settle what needs no settling.
      expectStopMessage(run, c, namesOf(c.disturbed()), problems);
      problems.expect(run.screen.find("are in place") != std::string::npos,
                      "expected the message to say the new files are in place");
      problems.expect(run.screen.find("talven-db recover") == std::string::npos,
                      "expected no recover advice once the journal is gone");
      problems.expect(!run.file("TALVEN.JNL").has_value(), "expected no TALVEN.JNL");
      for (const auto& base : DatabaseFiles) {
        problems.expect(run.file(base + ".DAT") == u.committed.at(base),
                        "expected the new " + base + " as .DAT");
        problems.expect(run.file(base + ".OLD") == originals().at(base),
                        "expected the original " + base + " as .OLD");
      }
      break;
    case Ending::RefusedChange:
      problems.expect(run.user.appearances("to CHANGES.LST, so it is not made:") == 1,
                      "expected the change to be refused with a message naming CHANGES.LST");
      if (c.kind.effect == Effect::DiskFull) {
        // The disk stays full: the rewrite cannot make its new files.
        expectStopMessage(run, c, {}, problems);
        expectUntouched(run, c, problems);
      } else {
        expectCommitted(run, c, problems);
      }
      break;
    case Ending::Harmless:
      if (run.finished()) {
        expectCommitted(run, c, problems);
        for (const auto& base : DatabaseFiles) {
          problems.expect(run.file(base + ".DAT") == u.committed.at(base),
                          "finished, but " + base + ".DAT is not the new data");
        }
      } else {
        expectStopMessage(run, c, namesOf(c.disturbed()), problems);
        expectUntouched(run, c, problems);
      }
      break;
  }
}

// --- The table ---------------------------------------------------------------

class UndisturbedRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(UndisturbedRun, CommitsWithTheSwapHeldFromInterruptions) {
  const Undisturbed& u = undisturbed(GetParam());
  ASSERT_LT(u.firstSwap, u.steps.size());
  WholeRun run(GetParam());
  run.go();
  ASSERT_TRUE(run.finished()) << run.screen;
  std::string report;
  EXPECT_EQ(checkResult(run.files, report), db::CheckSound) << report;
  for (const auto& base : DatabaseFiles) {
    EXPECT_EQ(run.file(base + ".OLD"), originals().at(base)) << base;
    EXPECT_NE(u.committed.at(base), originals().at(base)) << base << " was not rewritten";
  }
  // Every rename and delete of the swap happened with the ending signals held.
  std::vector<std::string> swaps;
  for (const auto& step : u.steps) {
    if (step.operation == FakeOperation::Rename || step.operation == FakeOperation::Remove) {
      swaps.push_back(step.line);
    }
  }
  std::vector<std::string> held;
  for (const auto& line : run.files.whileHeld()) {
    if (line.rfind("rename ", 0) == 0 || line.rfind("remove ", 0) == 0) held.push_back(line);
  }
  EXPECT_EQ(held, swaps);
  EXPECT_EQ(run.files.holds(), 1);
  EXPECT_FALSE(run.files.interruptionsHeld());
  EXPECT_FALSE(run.files.isLocked(Directory)) << "the lock outlived the run";
  // Every kind of operation the table disturbs happens in the run.
  for (const auto& kind : faultKinds()) {
    EXPECT_FALSE(casesOf(GetParam(), kind).empty()) << kind.name;
  }
}

INSTANTIATE_TEST_SUITE_P(FaultTable, UndisturbedRun, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& scenario) {
                           return scenario.param.name;
                         });

class EveryOperation : public ::testing::TestWithParam<std::tuple<Scenario, FaultKind>> {};

TEST_P(EveryOperation, FailsCleanly) {
  const auto& [scenario, kind] = GetParam();
  for (const FaultCase& c : casesOf(scenario, kind)) {
    const Step& step = c.disturbed();
    const std::string what = kind.name + " #" + std::to_string(c.k) + ": " + step.line +
                             ", during " + step.phase + "; expected " + endingName(endingOf(c));
    WholeRun run(scenario, c.arm);
    run.go();
    Problems problems;
    expectEnding(run, c, problems);
    EXPECT_TRUE(problems.empty()) << what << problems.text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    FaultTable, EveryOperation,
    ::testing::Combine(::testing::ValuesIn(scenarios()), ::testing::ValuesIn(faultKinds())),
    [](const ::testing::TestParamInfo<std::tuple<Scenario, FaultKind>>& param) {
      return std::get<0>(param.param).name + "_" + std::get<1>(param.param).name;
    });

}  // namespace
}  // namespace talven::testing

namespace talven::testing {
namespace {

// A disk that may be too full for the new files is told before the
// review, in a window the user acknowledges; the review runs on.
TEST(ShortOfSpace, IsToldBeforeTheNameBrowser) {
  const Scenario first{"first run", false};
  for (bool tight : {false, true}) {
    WholeRun run(first, [&](FakeFileSystem& fs) {
      if (tight) fs.setSpaceBudget(fs.bytesUsed() + 2000);
    });
    run.go();
    const int warnings = run.user.appearances("The disk may be too full for the");
    EXPECT_EQ(warnings, tight ? 1 : 0) << run.screen;
    EXPECT_EQ(run.user.appearances("to view names,") > 0, true);
    // Told, not refused: the review runs and the rewrite is tried (this
    // database is small enough that its files still fit).
    EXPECT_TRUE(run.finished()) << run.screen;
  }
}

}  // namespace
}  // namespace talven::testing
