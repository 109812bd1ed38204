#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/outcome.h"
#include "tally/name_table.h"

namespace talven {

// One record of CHANGES.LST: table positions, little-endian 16-bit each.
struct ChangeRecord {
  std::uint16_t oldPosition = 0;  // 0 when the change has been removed
  std::uint16_t newPosition = 0;  // 0 for a deletion
};

// The old numbers of the names a change was recorded for. Table positions
// move when the table is sorted again at the end of the review; old numbers
// never do, so the rewrite applies each change through these.
struct ChangeNames {
  std::int32_t oldName = 0;  // oldNumber of the name replaced or deleted
  std::int32_t newName = 0;  // oldNumber of the replacement; 0 for a deletion
};

// CHANGES.LST in the database directory and the count() of records written
// in this run. Records beyond it, left by an earlier run, are never read.
class ChangeList {
 public:
  // Opens (creating when missing) databaseDir + "CHANGES.LST"; count() := 0.
  // Failure, with a message naming the file and the system's reason, when it
  // cannot be created, opened or written.
  Outcome open(FileSystem& fs, const std::string& databaseDir);
  // count() := count() + 1 and writes record count(); also remembers the
  // old numbers of the names at both positions in table. A record that
  // cannot be written (a full disk) is not counted and false comes back with
  // the system's reason in a few words; the file then holds at most a torn
  // record beyond count(), which is never read.
  [[nodiscard]] bool append(const NameTable& table, std::int32_t oldPosition,
                            std::int32_t newPosition, std::string& reason);
  Outcome read(std::int32_t change, ChangeRecord& record);
  // Record change := four zero bytes; its names become {0, 0}.
  Outcome remove(std::int32_t change);
  // The names of change 1..count() as they were when it was appended;
  // {0, 0} once it has been removed.
  const ChangeNames& names(std::int32_t change) const {
    return names_[static_cast<std::size_t>(change - 1)];
  }
  // True when oldNumber names the old name of a change not removed: such a
  // name is slated even when its count is 0 and so carries no minus sign.
  bool isOldNameOfLiveChange(std::int32_t oldNumber) const;
  Outcome close();
  // Deletes CHANGES.LST when it exists.
  Outcome deleteFile();

  std::int32_t count() const { return count_; }

 private:
  FileSystem* fs_ = nullptr;
  std::string path_;
  std::unique_ptr<File> file_;
  std::int32_t count_ = 0;
  std::vector<ChangeNames> names_;
};

}  // namespace talven
