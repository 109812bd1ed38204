#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace talven::testing {

using IndividualBytes = std::array<std::uint8_t, 92>;
using MarriageBytes = std::array<std::uint8_t, 28>;

// An individual whose first name-number fields hold numbers (in the order of
// the 24 name fields) and whose status byte is status.
IndividualBytes makeIndividual(std::initializer_list<std::uint16_t> numbers, char status = ' ');
MarriageBytes makeMarriage(std::initializer_list<std::uint16_t> numbers, char status = ' ');

// A small database written into a directory: NAME2.DAT from the names (links
// left 0), INDIV2.DAT and MARR2.DAT from the records, each header holding
// its count (or headerCount when that is set, to announce a different one).
struct FixtureDatabase {
  std::vector<std::string> names;
  std::vector<IndividualBytes> individuals;
  std::vector<MarriageBytes> marriages;
  long nameHeaderCount = -1;
  long individualHeaderCount = -1;
  long marriageHeaderCount = -1;

  void write(const std::filesystem::path& dir) const;
};

// The 21 count bytes every header starts with: a blank, the digits, blanks.
std::array<std::uint8_t, 21> countHeader(long count);

}  // namespace talven::testing
