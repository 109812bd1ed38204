#pragma once

#include <ostream>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

// Compares the set a rewrite kept (.OLD) with the database now (.DAT) by
// meaning: for every name field of every live individual and marriage, the
// name it referred to before and the name it refers to now, counted by
// pair; then the names that are gone and the names whose spelling changed.
// Exit status: 0 when it could compare, 1 when the two sets do not hold the
// same individuals and marriages, 2 when a set is missing, unreadable or
// damaged.
int diffDatabase(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err);

}  // namespace talven::db
