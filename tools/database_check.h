#pragma once

#include <ostream>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

// Exit statuses of the check.
inline constexpr int CheckSound = 0;
inline constexpr int CheckProblems = 1;
inline constexpr int CheckUnreadable = 2;

// Verifies the database in dir, reading only. Prints a summary with the
// tree's depth when the database is sound, one line per problem when it is
// not, and the reason on err when a file cannot be read.
int checkDatabase(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err);

}  // namespace talven::db
