/*
 * Carries out the writing commands recover and restore. Both resolve the directory, take its write
 * lock and move files only through settleJournal. recover reads an existing journal and either
 * removes an unfinished one or settles a ready one forward or back, then appends a change-log
 * entry. restore builds a Restore journal from fingerprints of each .OLD and .DAT file. It appends
 * a pending change-log entry and writes the journal before anything moves, then settles forward
 * with interruptions held; the settle callback marks the log entry done. Exit statuses: 0 settled,
 * 1 refused or stopped, 2 unreadable.
 */
#include "database_settle.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "db_format.h"
#include "platform/clock.h"
#include "rewrite/change_log.h"
#include "rewrite/journal.h"

namespace talven::db {

namespace {

// Indexed by the same f as DatabaseFileBases, so entry f is the record length of file f;
// hasDatabaseShape treats f == 0 as the name file.
constexpr std::array<std::size_t, 3> RecordLengths = {NameLength, IndividualLength, MarriageLength};

std::string fileName(std::size_t f, std::string_view extension) {
  return std::string(DatabaseFileBases[f]) + std::string(extension);
}

void printReport(const SettleReport& report, std::ostream& out) {
  for (const std::string& action : report.actions) out << "  " << action << '\n';
}

std::string logEntry(const std::string& what, const std::string& dir, const std::string& outcome,
                     const SettleReport& report) {
  // The entry is the timestamped heading, the outcome line, and then the report's actions, each
  // indented by two blanks.
  std::string entry = commandEntryHeading(SystemClock().timestamp(), what, dir) + outcome + "\n";
  for (const std::string& action : report.actions) entry += "  " + action + "\n";
  return entry;
}

// The log is a record, not a condition of the work: a log that cannot be
// written is reported, and the files stay as settled.
void addToLog(FileSystem& fs, const std::string& dir, const std::string& entry, std::ostream& err) {
  std::string error;
  // The entry is written as done in one step, with no result position kept, unlike the pending
  // entry that restore writes.
  if (!appendToChangeLog(fs, dir, entry, ResultDone, nullptr, error)) {
    err << "talven-db: the change log could not be written: " << error << '\n';
  }
}

// A file that could be a database file of its kind: a header with a count
// that the records after it make good.
bool hasDatabaseShape(FileSystem& fs, const std::string& path, std::size_t f, std::string& why) {
  std::string error;
  auto file = fs.open(path, OpenMode::Read, error);
  if (!file) return why = error, false;
  std::array<std::uint8_t, CountWindow> header{};
  std::int64_t got = file->readAt(0, header);
  std::int64_t size = file->size();
  closeAfterReading(*file);
  if (got < 0 || size < 0) return why = file->error(), false;
  if (got < static_cast<std::int64_t>(header.size())) {
    return why = "its header is cut short", false;
  }
  std::int64_t count = parseCount(header);
  // A negative count is refused for every file; only file 0 is also held to MaxNames.
  if (count < 0 || (f == 0 && count > MaxNames)) return why = "its header is not a count", false;
  // The header takes one record length, so count + 1 records are needed; e.g. a name file
  // announcing 10 names needs 21 * 11 = 231 bytes. Longer files pass.
  auto needed = static_cast<std::int64_t>(RecordLengths[f]) * (count + 1);
  if (size < needed) {
    return why = "it announces " + std::to_string(count) + " records but is too short for them",
           false;
  }
  return true;
}

}  // namespace

std::string databaseDirectory(FileSystem& fs, std::string_view dir, std::ostream& err) {
  std::string host = fs.hostDirectory(dir);
  // whyMissing is asked only when the lookup fails, and its text is added after ". " only when it
  // is not empty.
  if (host.empty()) {
    std::string why = fs.whyMissing(dir);
    err << "talven-db: " << dir << ": no such directory" << (why.empty() ? "" : ". ") << why
        << '\n';
  }
  return host;
}

std::unique_ptr<DirectoryLock> lockForWriting(FileSystem& fs, const std::string& dir,
                                              std::ostream& err) {
  bool busy = false;
  std::string error;
  auto lock = fs.lockDirectory(dir, busy, error);
  // busy separates a lock held by another run from other failures, which print the file system's
  // own error; status 1 follows either way.
  if (!lock && busy) {
    err << "talven-db: another TALVEN run or talven-db command is working on " << dir
        << "; try again when it has finished\n";
  } else if (!lock) {
    err << "talven-db: " << error << '\n';
  }
  return lock;
}

int recoverDatabase(FileSystem& fs, std::string_view where, bool back, std::ostream& out,
                    std::ostream& err) {
  std::string dir = databaseDirectory(fs, where, err);
  if (dir.empty()) return 2;
  auto lock = lockForWriting(fs, dir, err);
  if (!lock) return 1;
  Journal journal;
  std::string error;
  // Absent and Incomplete need no file moved, Damaged changes nothing and returns 2, and only
  // Ready goes on to settleJournal.
  switch (readJournal(fs, dir, journal, error)) {
    case JournalState::Absent:
      out << "Nothing to recover in " << dir << ": no rewrite was interrupted there.\n";
      return 0;
    case JournalState::Incomplete:
      // Only the journal is removed here; the printed message states that no file was moved.
      if (!removeJournal(fs, dir, error)) {
        err << "talven-db: " << error << '\n';
        return 1;
      }
      out << "The rewrite in " << dir << " stopped before it moved any file.\n"
          << "The original files are in place as NAME2.DAT, INDIV2.DAT and MARR2.DAT;\n"
          << "the unfinished journal has been removed.\n";
      return 0;
    case JournalState::Damaged:
      err << "talven-db: " << error << ". Nothing has been changed.\n";
      return 2;
    case JournalState::Ready:
      break;
  }
  // The journal's operation, not the command, decides whether a commit or a restore is being
  // settled; it picks the row of Outcomes and the closing message.
  const bool commit = journal.operation == JournalOperation::Commit;
  SettleReport report =
      settleJournal(fs, dir, journal, back ? SettleDirection::Back : SettleDirection::Forward);
  printReport(report, out);
  if (!report.settled) {
    err << "talven-db: " << report.problem << '\n';
    return 1;
  }
  // Rows are commit then restore, columns forward then back; e.g. a restore undone with --back
  // takes Outcomes[1][1].
  static constexpr const char* Outcomes[2][2] = {
      {"Finished the interrupted rewrite: the new files are the .DAT files.",
       "Undid the interrupted rewrite: the original files are the .DAT files again."},
      {"Finished the interrupted restore.", "Undid the interrupted restore."}};
  // Logged only after the report is settled; a log write failure is printed, but the status stays
  // 0.
  addToLog(fs, dir,
           logEntry(back ? "talven-db recover --back" : "talven-db recover", dir,
                    Outcomes[commit ? 0 : 1][back ? 1 : 0], report),
           err);
  if (commit && !back) {
    out << "The interrupted rewrite of " << dir << " is finished: the new files are the .DAT\n"
        << "files and the originals are kept as .OLD.\n";
  } else if (commit) {
    out << "The original files of " << dir << " are back in place as .DAT; the new files of\n"
        << "the interrupted rewrite have been removed.\n";
  } else if (!back) {
    out << "The interrupted restore of " << dir << " is finished: the .OLD files are the .DAT\n"
        << "files now, and the files they replaced are kept as .OLD.\n";
  } else {
    out << "The interrupted restore of " << dir << " is undone: every file is where it was\n"
        << "before it began.\n";
  }
  return 0;
}

int restoreDatabase(FileSystem& fs, std::string_view where, std::ostream& out, std::ostream& err) {
  std::string dir = databaseDirectory(fs, where, err);
  if (dir.empty()) return 2;
  auto lock = lockForWriting(fs, dir, err);
  if (!lock) return 1;
  Journal journal;
  std::string error;
  // Any state but Absent refuses, Damaged included, and sends the user to recover first.
  if (readJournal(fs, dir, journal, error) != JournalState::Absent) {
    err << "talven-db: an earlier rewrite of " << dir << " stopped half way; settle it first with\n"
        << "  talven-db recover " << dir << "\n";
    return 1;
  }
  // final takes the .OLD fingerprints and kept takes the .DAT ones, which matches the message: the
  // .OLD contents become the .DAT files and the current .DAT files are kept as .OLD.
  journal.operation = JournalOperation::Restore;
  // All three files pass every check and are fingerprinted before anything is written, so a
  // refusal for a later file leaves every file untouched; only a fingerprint failure returns 2.
  for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
    const std::string old = dir + fileName(f, ".OLD");
    const std::string dat = dir + fileName(f, ".DAT");
    std::string why;
    if (fs.entryKind(old) != EntryKind::File) {
      err << "talven-db: cannot restore: " << fileName(f, ".OLD")
          << " is missing, so there is no complete earlier set of files to go back to.\n";
      return 1;
    }
    if (!hasDatabaseShape(fs, old, f, why)) {
      err << "talven-db: cannot restore: " << fileName(f, ".OLD")
          << " is not a database file: " << why << ".\n";
      return 1;
    }
    if (fs.entryKind(dat) != EntryKind::File) {
      err << "talven-db: cannot restore: " << fileName(f, ".DAT") << " is missing.\n";
      return 1;
    }
    // Anything other than Missing at the .NEW name, not only a file, counts as in the way.
    if (fs.entryKind(dir + fileName(f, ".NEW")) != EntryKind::Missing) {
      err << "talven-db: cannot restore: " << fileName(f, ".NEW")
          << " is in the way; move it out of the directory first.\n";
      return 1;
    }
    if (!fingerprintFile(fs, old, journal.final[f], error) ||
        !fingerprintFile(fs, dat, journal.kept[f], error)) {
      err << "talven-db: " << error << '\n';
      return 2;
    }
  }
  // Like a rewrite's, the entry is there before anything moves and says
  // "completed" only once everything has.
  const std::string heading =
      commandEntryHeading(SystemClock().timestamp(), "talven-db restore", dir) +
      "Swapped the .OLD files and the .DAT files.\n";
  // Set by appendToChangeLog to where the pending result sits, so markChangeLogDone can update
  // that spot later.
  std::int64_t resultAt = -1;
  // The pending entry is written before the journal, so a journal that recover finds already has
  // its log entry; either failure returns before settleJournal moves anything.
  if (!appendToChangeLog(fs, dir, heading, ResultPending, &resultAt, error) ||
      !writeJournal(fs, dir, journal, error)) {
    err << "talven-db: " << error << ". Nothing has been moved.\n";
    return 1;
  }
  // Interruptions stay held for the whole settle and are released before anything is printed.
  fs.holdInterruptions(true);
  SettleReport report = settleJournal(
      fs, dir, journal, SettleDirection::Forward,
      [&](std::string& problem) { return markChangeLogDone(fs, dir, resultAt, problem); });
  fs.holdInterruptions(false);
  printReport(report, out);
  // On failure the message sends the user to recover, which finishes the restore or, with --back,
  // undoes it.
  if (!report.settled) {
    err << "talven-db: " << report.problem << "\nRun  talven-db recover " << dir
        << "  to finish the restore, or add --back to undo it.\n";
    return 1;
  }
  out << "Restored " << dir << ": the .OLD files are the .DAT files again, and the files\n"
      << "they replaced are kept as .OLD (run restore again to swap back).\n";
  return 0;
}

}  // namespace talven::db
