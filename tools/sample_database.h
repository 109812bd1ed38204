#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db_format.h"
#include "platform/file_system.h"

namespace talven::db {

struct SampleOptions {
  std::uint32_t names = 300;  // 1 to 65535; name 1 is always the root name
  std::uint32_t individuals = 400;
  std::uint32_t marriages = 150;
  std::uint32_t seed = 1;
  // Name numbers above the name count in some live records: input the
  // program must cope with, but which the checker reports.
  bool strayNumbers = true;
};

// A synthetic database that exercises what the name list can hold: upper
// and mixed case, Mc/Mac/O' names, particles, hyphens, suffixes, names equal
// apart from case, names that sort last, unused names, deleted records and
// name numbers above the name count. The same options give the same bytes.
struct SampleDatabase {
  std::vector<NameEntry> names;  // name k at [k - 1], links forming a search tree
  std::vector<std::array<std::uint8_t, IndividualLength>> individuals;
  std::vector<std::array<std::uint8_t, MarriageLength>> marriages;
};

SampleDatabase makeSample(const SampleOptions& options);

// Writes NAME2.DAT, INDIV2.DAT and MARR2.DAT into the existing directory dir;
// false with a message naming the file on failure.
bool writeDatabase(FileSystem& fs, std::string_view dir, const SampleDatabase& database,
                   std::string& error);

}  // namespace talven::db
