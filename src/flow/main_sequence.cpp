#include "flow/main_sequence.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "flow/change_history.h"
#include "flow/dialogs.h"
#include "platform/ascii_case.h"
#include "platform/clock.h"
#include "review/change_list.h"
#include "review/review.h"
#include "rewrite/journal.h"
#include "rewrite/rewrite.h"
#include "screen/pictures.h"
#include "screen/screen_settings.h"
#include "screen/window.h"
#include "tally/name_table.h"
#include "tally/tally.h"

namespace talven {

namespace {

// The run's state, kept from the dialogs to the end.
struct Run {
  Run(Terminal& t, FileSystem& f, const Clock& c) : term(t), fs(f), clock(c) {}

  Terminal& term;
  FileSystem& fs;
  const Clock& clock;
  ScreenSettings settings = makeScreenSettings();
  std::string commandLineDir;       // as the screens show it: upper-cased
  std::string commandLineSpelling;  // as typed: the files are looked up by it
  bool commandLineTried = false;
  std::string databaseDir;  // what the screens show
  std::string filesDir;     // where the files are: the host's own path, ending in '/'
  std::unique_ptr<DirectoryLock> lock;
  DatabaseFingerprints loaded{};
  DatabaseFingerprints written{};  // the .NEW files, as written
  bool newFilesWritten = false;    // the rewrite has begun writing .NEW files
  ChangeHistory history;           // for the change log
  CommitRecord record;
  std::string failureReason;  // the message of a failed file operation
  bool capitaliseNames = true;
  std::int32_t names = 0;        // from the NAME2.DAT header; fixed for the run
  std::int32_t individuals = 0;  // from the INDIV2.DAT header
  std::int32_t marriages = 0;    // from the MARR2.DAT header
  std::int32_t namesLeft = 0;    // after the unused names are cleared
  NameTable table;
  ChangeList changes;
};

// The opening dialogs: the location dialog again after a failed check or a
// change of directory, the capitalisation question again on its unused line.
// Proceeds with databaseDir and capitaliseNames set, or hands back the end.
Outcome runDialogs(Run& run) {
  for (;;) {
    Outcome failure = Outcome::proceed();
    LocationAnswer where =
        runLocationDialog(run.term, run.settings, run.fs, run.commandLineDir, run.commandLineTried,
                          run.databaseDir, failure, &run.commandLineSpelling, &run.filesDir);
    if (!failure.proceeds()) return failure;
    if (where == LocationAnswer::End) return Outcome::commonExit();
    if (where == LocationAnswer::TryAgain) continue;
    for (;;) {
      CapitaliseAnswer answer = askCapitalisation(run.term, run.settings, failure);
      if (!failure.proceeds()) return failure;
      switch (answer) {
        case CapitaliseAnswer::Yes:
        case CapitaliseAnswer::No:
          run.capitaliseNames = answer == CapitaliseAnswer::Yes;
          return Outcome::proceed();
        case CapitaliseAnswer::AskAgain:
          continue;
        case CapitaliseAnswer::ChangeDirectory:
          break;
        case CapitaliseAnswer::End:
          return Outcome::commonExit();
      }
      break;  // back to the location dialog
    }
  }
}

// Table creation failing: two lines on a screen cleared in the colours the
// phase-title window left, and an end that keeps those colours.
Outcome reportCreateFailure(Terminal& term, std::int16_t code) {
  ScreenModel& screen = term.screen();
  screen.clear();
  screen.write("An error occurred while creating the array for names.");
  screen.newLine();
  screen.write("Error was" + std::to_string(code) + " ");
  screen.newLine();
  return Outcome::silent();
}

// The database is this run's alone from before anything is read until the
// end: a second run on the same directory (by whatever path) stops here,
// as does one that finds an interrupted swap waiting to be settled.
Outcome claimDatabase(Run& run) {
  bool busy = false;
  std::string error;
  run.lock = run.fs.lockDirectory(run.filesDir, busy, error);
  if (!run.lock && busy) {
    return Outcome::failure("Another TALVEN run is working on " + run.databaseDir + "\n(" +
                            run.filesDir + ").\nTry again when it has finished.");
  }
  if (!run.lock) return Outcome::failure(error);
  Journal journal;
  if (readJournal(run.fs, run.filesDir, journal, error) != JournalState::Absent) {
    return Outcome::failure(
        "A rewrite of this database was left unfinished (" + std::string(JournalFileName) +
        ").\nBefore TALVEN can run again, finish it with\n  talven-db recover " + run.filesDir +
        "\nor put the original files back with\n  talven-db recover " + run.filesDir + " --back");
  }
  return Outcome::proceed();
}

// Load the names, count their uses by individuals and marriages, sort them.
Outcome tallyNames(Run& run) {
  ProgressMeter progress(run.term);
  Outcome out = beginPhase(run.term, run.settings, "Gathering information");
  if (!out.proceeds()) return out;
  // Each file is fingerprinted from the bytes its pass reads, to be
  // compared before the commit replaces it.
  const TallyPhase phase{run.fs, run.filesDir, run.table, progress};
  LoadResult loaded = loadNames(phase, run.capitaliseNames, run.names, &run.loaded[0]);
  if (loaded.createError < 0) return reportCreateFailure(run.term, loaded.createError);
  if (!loaded.outcome.proceeds()) return loaded.outcome;

  out = readUseCounts(run.fs, run.filesDir, run.individuals, run.marriages);
  if (!out.proceeds()) return out;
  out = beginPhase(run.term, run.settings, "Search each individual and count the names");
  if (!out.proceeds()) return out;
  out = countIndividualUses(phase, run.names, run.individuals, &run.loaded[1]);
  if (!out.proceeds()) return out;
  out = beginPhase(run.term, run.settings, "Search the marriages and count the names");
  if (!out.proceeds()) return out;
  out = countMarriageUses(phase, run.names, run.marriages, &run.loaded[2]);
  if (!out.proceeds()) return out;
  run.history.afterCounting(run.table, run.names);
  return sortNamesAlphabetically(run.term, run.settings, run.table, run.names);
}

// A notice in the message window, acknowledged with a key.
Outcome notify(Run& run, std::string_view title, const std::vector<std::string>& lines) {
  return showWindow(run.term, run.settings.messageWindow, lines, title, "Hit any key to continue");
}

std::string kilobytes(std::int64_t bytes) {
  return std::to_string((bytes + 1023) / 1024) + " KB";
}

// Room for the three new files, told before the user spends a session on
// the review: the review still runs, so names can be deleted or the run
// abandoned.
Outcome warnIfShortOfSpace(Run& run) {
  const std::int64_t needed = run.loaded[1].size + run.loaded[2].size +
                              static_cast<std::int64_t>(run.names + 1) * 21 + 4096;
  const std::int64_t free = run.fs.freeSpace(run.filesDir);
  if (free < 0 || free >= needed) return Outcome::proceed();
  return notify(
      run, "Disk space",
      {"The disk may be too full for the", "new files: they need " + kilobytes(needed) + ",",
       "only " + kilobytes(free) + " are free."});
}

// The dictionary, with what it changed kept for the change log.
Outcome applyTheDictionary(Run& run) {
  std::vector<DictionaryUse> uses;
  bool found = false;
  Outcome out = applyDictionary(run.fs, run.filesDir, run.table, run.names, &uses, &found);
  if (out.proceeds()) run.history.afterDictionary(run.table, run.names, uses, found);
  return out;
}

// The dictionary, both browsers and the sort after them.
Outcome reviewNames(Run& run) {
  Outcome out = applyTheDictionary(run);
  if (!out.proceeds()) return out;
  if (run.fs.fileExists(run.filesDir + "CHANGES.LST")) {
    // Left by a run that ended before its commit: none of it was applied.
    out = notify(run, "Earlier changes",
                 {"CHANGES.LST of an earlier run was", "found. Its changes were never",
                  "applied; this run starts afresh."});
    if (!out.proceeds()) return out;
  }
  out = run.changes.open(run.fs, run.filesDir);
  if (!out.proceeds()) return out;
  out = warnIfShortOfSpace(run);
  if (!out.proceeds()) return out;
  out = browseNames(run.term, run.settings, run.table, run.names, run.changes);
  if (!out.proceeds()) return out;
  out = browseChanges(run.term, run.settings, run.table, run.changes);
  if (!out.proceeds()) return out;
  return sortNamesAlphabetically(run.term, run.settings, run.table, run.names);
}

// The phase that writes the new copy of database file f (NAME2, INDIV2,
// MARR2), keeping the fingerprint of what it wrote for the commit.
FilePhase filePhase(Run& run, std::size_t f) {
  return {run.term, run.settings, run.fs, run.filesDir, &run.written[f]};
}

// The two .NEW record files. The change log's record of the run is filled
// meanwhile, in another thread when one can be had: it works on copies
// taken before.
Outcome rewriteRecords(Run& run, const ChangeHistory::Description& description) {
  std::future<void> described;
  try {
    described = std::async(std::launch::async, [&] { description.fill(run.record); });
  } catch (const std::system_error&) {
    description.fill(run.record);
  }
  run.newFilesWritten = true;
  Outcome out = rewriteIndividuals(filePhase(run, 1), run.table, run.names, run.individuals);
  if (out.proceeds()) {
    out = rewriteMarriages(filePhase(run, 2), run.table, run.names, run.marriages);
  }
  // A failure inside the filling (memory) surfaces here.
  if (described.valid()) described.get();
  return out;
}

// New numbers, the two .NEW record files, clearing and the tree; the tree
// is ordered and built once more when the root name has to be added.
Outcome rebuildNames(Run& run) {
  Outcome out = establishNewOrder(run.term, run.settings, run.table, run.names, run.changes);
  if (!out.proceeds()) return out;
  ChangeHistory::Description description;
  out = run.history.describe(run.fs, run.filesDir, run.table, run.names, run.changes, description);
  if (!out.proceeds()) return out;
  run.record.capitalised = run.capitaliseNames;
  out = rewriteRecords(run, description);
  // The snapshots of every name have served: their room goes back before
  // the tree is built.
  description = ChangeHistory::Description();
  run.history = ChangeHistory();
  if (!out.proceeds()) return out;
  clearUnusedNames(run.term, run.settings, run.table, run.names, run.namesLeft);
  for (;;) {
    out = orderForTree(run.term, run.settings, run.table, run.namesLeft);
    if (!out.proceeds()) return out;
    switch (buildNameTree(run.term, run.settings, run.table, run.names, run.namesLeft)) {
      case TreeResult::Linked:
        return Outcome::proceed();
      case TreeResult::RootAdded:
        continue;
      case TreeResult::NoRoom:
        return Outcome::commonExit();
    }
  }
}

// The new name file, before the files are swapped.
Outcome writeNames(Run& run) {
  return writeNameFile(filePhase(run, 0), run.table, run.namesLeft);
}

// The swap of the files and the final screen. A failure here reports which
// copy of each file holds what.
Outcome commitNames(Run& run) {
  run.record.timestamp = run.clock.timestamp();
  run.record.namesAfter = run.namesLeft;
  CommitPlan plan{run.loaded, run.namesLeft, formatCommitEntry(run.record), run.written};
  run.record = CommitRecord();  // all in the entry now; a big one holds every name twice
  Outcome out = commitFiles(run.fs, run.filesDir, plan);
  run.newFilesWritten = false;  // swapped in, or removed or journaled by the commit
  if (!out.proceeds()) return out;
  showFinalScreen(run.term, run.databaseDir);
  return Outcome::commonExit();
}

// A failed file operation: the message on a cleared screen, which stays
// visible after the end. Before the commit nothing of the database has been
// written, and the user should hear so.
void showFailure(Terminal& term, const std::string& message, bool beforeCommit) {
  ScreenModel& screen = term.screen();
  screen.setColours(7, 0);
  screen.clear();
  screen.setCursorVisible(false);
  std::string text = "TALVEN stopped: " + message;
  if (beforeCommit) {
    text += "\n\nNAME2.DAT, INDIV2.DAT and MARR2.DAT have not been changed.";
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    screen.write(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    screen.newLine();
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The common exit: colours 7 on 0, the last screen kept. New files of a
// run that will not commit are removed: a full disk must not be left
// fuller, and no one should take a half-written .NEW for a result.
Outcome finish(Run& run, Outcome out, bool beforeCommit) {
  if (run.newFilesWritten) removeNewFiles(run.fs, run.filesDir);
  if (out.kind() == Outcome::Kind::Failure) {
    run.failureReason = out.message();
    showFailure(run.term, out.message(), beforeCommit);
    out = Outcome::commonExit();
  }
  if (out.kind() == Outcome::Kind::CommonExit || out.kind() == Outcome::Kind::Proceed) {
    run.term.screen().setColours(7, 0);
  }
  run.term.flush();
  return out.proceeds() ? Outcome::commonExit() : out;
}

}  // namespace

Outcome loadAsTheRunWould(Terminal& term, FileSystem& fs, const std::string& hostDir,
                          bool capitalise, LoadedNames& loaded) {
  static const SystemClock systemClock;
  Run run(term, fs, systemClock);
  run.databaseDir = run.filesDir = hostDir;
  run.capitaliseNames = capitalise;
  Outcome out = tallyNames(run);
  if (out.proceeds()) out = applyTheDictionary(run);
  if (!out.proceeds()) return out;
  loaded.table = std::move(run.table);
  loaded.names = run.names;
  loaded.history = std::move(run.history);
  return out;
}

std::string commandLineSpelling(std::string_view tail) {
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return std::string(tail.substr(start));
}

std::string commandLineDirectory(std::string_view tail) {
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return asciiUpper(tail.substr(start));
}

Outcome runMainSequence(Terminal& term, FileSystem& fs, std::string_view commandTail,
                        std::string* failureReason, const Clock* clock) {
  static const SystemClock systemClock;
  Run run(term, fs, clock != nullptr ? *clock : systemClock);
  run.commandLineDir = commandLineDirectory(commandTail);
  run.commandLineSpelling = commandLineSpelling(commandTail);

  if (showWarning(term, run.settings.warningColours) != keys::F1) {
    return finish(run, Outcome::commonExit(), true);
  }
  // An 80-column text mode set: a blank screen in 7 on 0.
  term.screen().setColours(7, 0);
  term.screen().clear();

  Outcome out = runDialogs(run);
  if (out.proceeds()) out = claimDatabase(run);
  if (out.proceeds()) out = tallyNames(run);
  if (out.proceeds()) out = reviewNames(run);
  if (out.proceeds()) out = rebuildNames(run);
  if (out.proceeds()) out = writeNames(run);
  if (out.proceeds()) {
    out = finish(run, commitNames(run), false);
  } else {
    out = finish(run, out, true);
  }
  if (failureReason != nullptr) *failureReason = run.failureReason;
  return out;
}

}  // namespace talven
