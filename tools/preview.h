#pragma once

#include <ostream>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

struct PreviewOptions {
  bool capitalise = true;  // false: the "No" answer of the capitalisation menu
  bool csv = false;
};

// What loading will do to the names of a database, run with the program's
// own code and written nowhere: every name whose spelling capitalisation or
// the dictionary changes, with its use count; the names that become
// identical apart from case (duplicates to merge); the names left with an
// accented capital a dictionary line would fix; and how many names no one
// uses (cleared at the commit). Exit status 0, or 2 with a message when the
// database cannot be read.
int previewDatabase(FileSystem& fs, std::string_view dir, const PreviewOptions& options,
                    std::ostream& out, std::ostream& err);

}  // namespace talven::db
