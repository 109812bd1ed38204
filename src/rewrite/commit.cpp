#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rewrite/change_log.h"
#include "rewrite/journal.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"

namespace talven {

namespace {

// Where one file's two copies are while the swap runs.
enum class Stage {
  Untouched,  // original in .DAT, new data in .NEW
  Moved,      // original in .OLD, new data in .NEW
  Done,       // original in .OLD, new data in .DAT
};

// The swap of the three files, made safe against everything that can be
// checked beforehand (a changed database, a directory in the way, a .NEW
// cut short) and against an interruption in the middle: a journal on the
// disk names both copies of every file, so one command finishes or undoes
// a swap that stopped half way.
class Commit {
 public:
  Commit(FileSystem& fs, const std::string& dir, const CommitPlan& plan)
      : fs_(fs), dir_(dir), plan_(plan) {
    stages_.fill(Stage::Untouched);
  }

  Outcome run() {
    if (!databaseUnchanged()) return abandon();
    for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
      if (!flushNew(f)) return abandon();
    }
    if (!nothingInTheWay()) return abandon();
    Journal journal;
    journal.operation = JournalOperation::Commit;
    journal.kept = plan_.loaded;
    for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
      // The bytes written are those flushed: the size was checked above,
      // and this run alone works in the directory.
      journal.final[f] = plan_.written[f];
      if (journal.final[f].size == expectedSize(f)) continue;
      std::string error;
      if (!fingerprintFile(fs_, path(f, ".NEW"), journal.final[f], error)) {
        record("reading " + name(f, ".NEW") + " back", path(f, ".NEW"), error);
        return abandon();
      }
    }
    std::string error;
    if (!plan_.logEntry.empty() &&
        !appendToChangeLog(fs_, dir_, plan_.logEntry, ResultPending, &logResultAt_, error)) {
      record("adding this rewrite to the change log " + std::string(ChangeLogFileName), dir_,
             error);
      return abandon();
    }
    if (!writeJournal(fs_, dir_, journal, error)) {
      record("writing the journal " + std::string(JournalFileName), dir_, error);
      return abandon();
    }
    // From here to the journal's removal the files change names; a Ctrl-C
    // now waits the few milliseconds until they are all in place.
    fs_.holdInterruptions(true);
    bool swapped = swapAll();
    fs_.holdInterruptions(false);
    if (!swapped) return interrupted();
    return Outcome::proceed();
  }

 private:
  std::string path(std::size_t f, const char* extension) const {
    return databasePath(dir_, name(f, extension));
  }
  static std::string name(std::size_t f, const char* extension) {
    return std::string(DatabaseFileBases[f]) + extension;
  }

  // The size the new file must have: every record the rewrite wrote.
  std::int64_t expectedSize(std::size_t f) const {
    if (f == 0) return static_cast<std::int64_t>(plan_.namesLeft + 1) * 21;
    return plan_.loaded[f].size;  // the records and anything after them, copied
  }

  // The new data reaches the disk, complete and with the permissions and
  // owner of the file it replaces, before any old file gives up its name.
  bool flushNew(std::size_t f) {
    std::string file = path(f, ".NEW");
    std::string step = "flushing " + name(f, ".NEW") + " to the disk";
    std::string error;
    std::unique_ptr<File> handle = fs_.open(file, OpenMode::Read, error);
    if (!handle) return record(step, file, error);
    std::int64_t size = handle->size();
    bool synced = size >= 0 && handle->sync();
    std::string syncError = handle->error();
    bool closed = handle->close();
    if (!synced) return record(step, file, syncError);
    if (!closed) return record(step, file, handle->error());
    if (size != expectedSize(f)) {
      return record("checking " + name(f, ".NEW"), file,
                    "it holds " + std::to_string(size) + " bytes where " +
                        std::to_string(expectedSize(f)) + " were written");
    }
    if (!fs_.copyAttributes(path(f, ".DAT"), file, error)) {
      return record("giving " + name(f, ".NEW") + " the permissions of " + name(f, ".DAT"), file,
                    error);
    }
    return true;
  }

  // Another program (or a copy of the database put back by hand) may have
  // changed the files since they were loaded; the new files would then
  // overwrite that work with data made from the old.
  bool databaseUnchanged() {
    for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
      FileFingerprint now;
      std::string error;
      if (!fingerprintFile(fs_, path(f, ".DAT"), now, error)) {
        return record("reading " + name(f, ".DAT") + " again", path(f, ".DAT"), error);
      }
      if (now != plan_.loaded[f]) {
        changedOutside_ = true;
        return record("comparing " + name(f, ".DAT") + " with what was loaded", path(f, ".DAT"),
                      "it is no longer the file TALVEN loaded");
      }
    }
    return true;
  }

  // Everything the swap will meet, checked before anything moves.
  bool nothingInTheWay() {
    const std::string step = "checking the directory before the swap";
    if (!fs_.canChangeEntries(dir_)) {
      return record(step, dir_, "TALVEN may not rename or delete files in this directory");
    }
    std::string changes = databasePath(dir_, "CHANGES.LST");
    EntryKind listKind = fs_.entryKind(changes);
    if (listKind != EntryKind::Missing && listKind != EntryKind::File) {
      return record(step, changes, "it is not a regular file");
    }
    for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
      if (fs_.entryKind(path(f, ".DAT")) != EntryKind::File) {
        return record(step, path(f, ".DAT"), "it is not a regular file");
      }
      EntryKind old = fs_.entryKind(path(f, ".OLD"));
      if (old == EntryKind::Directory) {
        return record(step, path(f, ".OLD"), "it is a directory, in the way of the old file");
      }
      if (old == EntryKind::Other) {
        return record(step, path(f, ".OLD"), "it is not a regular file and is in the way");
      }
    }
    return true;
  }

  bool swapAll() {
    if (!deleteChangeList()) return false;
    for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
      if (!swap(f)) return false;
    }
    std::string error;
    if (!fs_.syncDirectory(dir_, error)) {
      return record("making the renames durable (syncing the directory)", dir_, error);
    }
    if (logResultAt_ >= 0 && !markChangeLogDone(fs_, dir_, logResultAt_, error)) {
      return record("marking the rewrite done in " + std::string(ChangeLogFileName), dir_, error);
    }
    if (!removeJournal(fs_, dir_, error)) {
      swapped_ = fs_.entryKind(databasePath(dir_, JournalFileName)) == EntryKind::Missing;
      return record("removing the journal " + std::string(JournalFileName), dir_, error);
    }
    return true;
  }

  bool deleteChangeList() {
    std::string file = databasePath(dir_, "CHANGES.LST");
    std::string error;
    if (!fs_.fileExists(file)) return true;
    if (fs_.remove(file, error)) return true;
    return record("deleting CHANGES.LST", file, error);
  }

  bool swap(std::size_t f) {
    std::string error;
    std::string old = path(f, ".OLD"), dat = path(f, ".DAT"), fresh = path(f, ".NEW");
    if (fs_.fileExists(old) && !fs_.remove(old, error)) {
      return record("deleting the earlier " + name(f, ".OLD"), old, error);
    }
    if (!fs_.rename(dat, old, error)) {
      return record("renaming " + name(f, ".DAT") + " to " + name(f, ".OLD"), dat, error);
    }
    stages_[f] = Stage::Moved;
    if (!fs_.rename(fresh, dat, error)) {
      return record("renaming " + name(f, ".NEW") + " to " + name(f, ".DAT"), fresh, error);
    }
    stages_[f] = Stage::Done;
    return true;
  }

  bool record(const std::string& step, const std::string& file, const std::string& reason) {
    step_ = step;
    file_ = file;
    reason_ = reason;
    return false;
  }

  // A failure before anything moved: the new files go, the database stays.
  Outcome abandon() const {
    removeNewFiles(fs_, dir_);
    if (changedOutside_) {
      return Outcome::failure("The database was changed by something else while TALVEN ran:\n" +
                              file_ + " is no longer the file TALVEN loaded.\n" +
                              "Nothing was written; the new files have been removed.");
    }
    std::string message = "The new database files could not be put in place.\n";
    message += "Step: " + step_ + "\n";
    message += "File: " + file_ + "\n";
    message += "Reason: " + reason_ + "\n";
    return Outcome::failure(message + "Nothing was renamed; the new files have been removed.");
  }

  // A failure half way: the journal stays and names the way out.
  Outcome interrupted() const {
    if (swapped_) {
      // Every file is in place and the journal gone; only the directory's
      // last flush to the disk was refused.
      std::string message =
          "The new database files are in place, but the directory could not be flushed to the "
          "disk afterwards.\nStep: " +
          step_ + "\nFile: " + file_ + "\nReason: " + reason_ + "\n";
      for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) message += whereIs(f) + "\n";
      return Outcome::failure(message + "Check the disk before you use the database.");
    }
    std::string message = "The new database files could not be put in place.\n";
    message += "Step: " + step_ + "\n";
    message += "File: " + file_ + "\n";
    message += "Reason: " + reason_ + "\n";
    for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) message += whereIs(f) + "\n";
    message += "No original data has been lost. To finish the change run\n";
    message += "  talven-db recover " + dir_ + "\n";
    message += "or to put the original files back\n";
    message += "  talven-db recover " + dir_ + " --back";
    return Outcome::failure(message);
  }

  std::string whereIs(std::size_t f) const {
    const char* original = stages_[f] == Stage::Untouched ? ".DAT" : ".OLD";
    const char* fresh = stages_[f] == Stage::Done ? ".DAT" : ".NEW";
    return std::string(DatabaseFileBases[f]) + ": the original data is in " + name(f, original) +
           ", the new data in " + name(f, fresh) + ".";
  }

  FileSystem& fs_;
  const std::string& dir_;
  const CommitPlan& plan_;
  std::array<Stage, 3> stages_;
  bool changedOutside_ = false;
  bool swapped_ = false;           // every file in place and the journal gone
  std::int64_t logResultAt_ = -1;  // where this commit's result line stands in the log
  std::string step_, file_, reason_;
};

}  // namespace

Outcome commitFiles(FileSystem& fs, const std::string& databaseDir, const CommitPlan& plan) {
  Commit commit(fs, databaseDir, plan);
  return commit.run();
}

void removeNewFiles(FileSystem& fs, const std::string& databaseDir) {
  for (const char* base : DatabaseFileBases) {
    std::string file = databasePath(databaseDir, std::string(base) + ".NEW");
    std::string ignored;
    if (fs.entryKind(file) == EntryKind::File) (void)fs.remove(file, ignored);
  }
}

}  // namespace talven
