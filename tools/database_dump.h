#pragma once

#include <ostream>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

enum class DumpWhat { Names, Individuals, Marriages };

// Prints one line per item in blank-separated columns under a header line
// starting with '#': for names the number, links, use count and text (bytes
// outside printable ASCII as \xHH); for individuals and marriages the number,
// the status (D for deleted, - otherwise) and every name-number field.
// Returns 0, or 2 with the reason on err when a file cannot be read.
int dumpDatabase(FileSystem& fs, std::string_view dir, DumpWhat what, std::ostream& out,
                 std::ostream& err);

}  // namespace talven::db
