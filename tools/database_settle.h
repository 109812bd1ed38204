#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

// Finishes (or with back, undoes) a swap of the database files that was
// interrupted, by the journal it left. Exit status: 0 when the directory is
// settled or had nothing to settle, 1 when it was refused or stopped (the
// reason on err; nothing is deleted on a guess), 2 when it cannot be read.
int recoverDatabase(FileSystem& fs, std::string_view dir, bool back, std::ostream& out,
                    std::ostream& err);

// Swaps the .OLD set and the .DAT set, journaled like a commit: the way
// back after a run, and (run again) forward once more. Refuses with a
// reason when a .OLD file is missing or not a database file of the right
// shape, when a .NEW file is in the way, or when a swap is still waiting
// to be recovered. Exit status as for recoverDatabase.
int restoreDatabase(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err);

// The lock every writing command takes; nullptr after a message on err
// when another run or command holds it or it cannot be had.
std::unique_ptr<DirectoryLock> lockForWriting(FileSystem& fs, const std::string& dir,
                                              std::ostream& err);

// The directory as the host spells it, ending in '/'; empty after a
// message on err when it does not exist.
std::string databaseDirectory(FileSystem& fs, std::string_view dir, std::ostream& err);

}  // namespace talven::db
