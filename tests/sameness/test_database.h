#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace talven::testing {

// The databases of the whole-run sameness tests, made here rather than by
// the sample tool so that they stay the same bytes while that tool grows:
// the expected sums of the results hold only for these inputs.
struct GeneratorOptions {
  std::uint32_t names = 300;  // name 1 is the root name
  std::uint32_t individuals = 400;
  std::uint32_t marriages = 150;
  std::uint64_t seed = 1;
};

struct GeneratedDatabase {
  std::vector<std::string> names;  // name k at [k - 1], at most 17 bytes
  std::vector<std::array<std::uint8_t, 92>> individuals;
  std::vector<std::array<std::uint8_t, 28>> marriages;
};

// Names in upper, lower and mixed case, with Mc, Mac, O', particles, "or"
// and "of", hyphens, marks, apostrophes, bytes above 0x7F, trailing blanks,
// 17 characters, names that begin with [ \ ] ^ _ `, repeats; names no one
// uses; records that refer to several names, deleted records ('D', and 'd'
// which is live), numbers above the name count, and the fields whose
// special value the rewrite clears. The same options give the same bytes.
GeneratedDatabase generateDatabase(const GeneratorOptions& options);

// The three files' bytes: NAME2.DAT, INDIV2.DAT, MARR2.DAT.
std::array<std::vector<std::uint8_t>, 3> databaseFiles(const GeneratedDatabase& database);

}  // namespace talven::testing
