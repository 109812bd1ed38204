#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"

namespace talven {

namespace {

constexpr std::array<const char*, 3> BaseNames = {"NAME2", "INDIV2", "MARR2"};

// Where one file's two copies are while the commit runs.
enum class Stage {
  Untouched,  // original in .DAT, new data in .NEW
  Moved,      // original in .OLD, new data in .NEW
  Done,       // original in .OLD, new data in .DAT
};

class Commit {
 public:
  Commit(FileSystem& fs, const std::string& dir) : fs_(fs), dir_(dir) {
    stages_.fill(Stage::Untouched);
  }

  Outcome run() {
    for (std::size_t f = 0; f < BaseNames.size(); ++f) {
      if (!flushNew(f)) return failed();
    }
    if (!deleteChangeList()) return failed();
    for (std::size_t f = 0; f < BaseNames.size(); ++f) {
      if (!swap(f)) return failed();
    }
    std::string error;
    if (!fs_.syncDirectory(dir_, error)) {
      return fail("making the renames durable (syncing the directory)", dir_, error);
    }
    return Outcome::proceed();
  }

 private:
  std::string path(std::size_t f, const char* extension) const {
    return databasePath(dir_, std::string(BaseNames[f]) + extension);
  }
  std::string name(std::size_t f, const char* extension) const {
    return std::string(BaseNames[f]) + extension;
  }

  // The new data reaches the disk before any old file gives up its name.
  bool flushNew(std::size_t f) {
    std::string file = path(f, ".NEW");
    std::string step = "flushing " + name(f, ".NEW") + " to the disk";
    std::string error;
    std::unique_ptr<File> handle = fs_.open(file, OpenMode::Read, error);
    if (!handle) return record(step, file, error);
    bool synced = handle->sync();
    std::string syncError = handle->error();
    bool closed = handle->close();
    if (!synced) return record(step, file, syncError);
    if (!closed) return record(step, file, handle->error());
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
  Outcome failed() const { return fail(step_, file_, reason_); }

  Outcome fail(const std::string& step, const std::string& file, const std::string& reason) const {
    std::string message = "The new database files could not be put in place.\n";
    message += "Step: " + step + "\n";
    message += "File: " + file + "\n";
    message += "Reason: " + reason + "\n";
    for (std::size_t f = 0; f < BaseNames.size(); ++f) message += whereIs(f) + "\n";
    return Outcome::failure(message +
                            "No original data has been lost; the files can be renamed by hand.");
  }

  std::string whereIs(std::size_t f) const {
    const char* original = stages_[f] == Stage::Untouched ? ".DAT" : ".OLD";
    const char* fresh = stages_[f] == Stage::Done ? ".DAT" : ".NEW";
    return std::string(BaseNames[f]) + ": the original data is in " + name(f, original) +
           ", the new data in " + name(f, fresh) + ".";
  }

  FileSystem& fs_;
  const std::string& dir_;
  std::array<Stage, 3> stages_;
  std::string step_, file_, reason_;
};

}  // namespace

Outcome commitFiles(FileSystem& fs, const std::string& databaseDir) {
  Commit commit(fs, databaseDir);
  return commit.run();
}

}  // namespace talven
