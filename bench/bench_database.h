#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace talven::bench {

// Writes NAME2.DAT, INDIV2.DAT and MARR2.DAT of the given sizes into
// directory (ending in a separator), with names in upper and mixed case,
// repeated names, several references per record, deleted records and
// numbers beyond the name count. The same seed gives the same bytes.
// False with a message when a file cannot be written.
bool writeDatabase(FileSystem& fs, const std::string& directory, std::int32_t names,
                   std::int32_t individuals, std::int32_t marriages, std::string& error);

}  // namespace talven::bench
