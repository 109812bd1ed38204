/*
 * Builds the byte images of a small three-file test database and writes them into a directory.
 * Callers make fixed-size individual and marriage records with makeIndividual and makeMarriage,
 * which store 16-bit numbers at fixed byte offsets plus a status byte. They collect these records
 * and some names in a FixtureDatabase and call write. Each written file begins with a header whose
 * first 21 bytes hold a blank-padded count: the number of records, or the matching header count
 * when that is zero or more.
 */
#include "database_fixture.h"

#include <algorithm>
#include <cstring>

#include "temp_dir.h"

namespace talven::testing {

namespace {
constexpr std::array<int, 24> kIndividualFields{0,  2,  4,  6,  8,  15, 17, 19, 21, 27, 29, 31,
                                                33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
constexpr std::array<int, 5> kMarriageFields{10, 12, 14, 16, 21};

// Stores each number low byte first at the offset listed for its position, so 0x0102 given first
// for an individual puts 0x02 at byte 0 and 0x01 at byte 1. More numbers than offsets makes
// fields.at throw std::out_of_range, and offsets past the last number stay zero.
template <std::size_t N, std::size_t F>
void putNumbers(std::array<std::uint8_t, N>& record, const std::array<int, F>& fields,
                std::initializer_list<std::uint16_t> numbers) {
  std::size_t i = 0;
  for (std::uint16_t n : numbers) {
    auto at = static_cast<std::size_t>(fields.at(i++));
    record[at] = static_cast<std::uint8_t>(n & 0xFF);
    record[at + 1] = static_cast<std::uint8_t>(n >> 8);
  }
}

template <std::size_t N>
void append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
}  // namespace

// For a count of 42 the bytes are a blank, '4', '2' and then 18 blanks, so no byte of the header
// is zero.
std::array<std::uint8_t, 21> countHeader(long count) {
  std::array<std::uint8_t, 21> header;
  header.fill(' ');
  std::string digits = " " + std::to_string(count);
  std::copy(digits.begin(), digits.end(), header.begin());
  return header;
}

IndividualBytes makeIndividual(std::initializer_list<std::uint16_t> numbers, char status) {
  IndividualBytes record{};
  putNumbers(record, kIndividualFields, numbers);
  record[10] = static_cast<std::uint8_t>(status);
  return record;
}

MarriageBytes makeMarriage(std::initializer_list<std::uint16_t> numbers, char status) {
  MarriageBytes record{};
  putNumbers(record, kMarriageFields, numbers);
  record[27] = static_cast<std::uint8_t>(status);
  return record;
}

void FixtureDatabase::write(const std::filesystem::path& dir) const {
  std::vector<std::uint8_t> names2;
  auto nameHeader =
      countHeader(nameHeaderCount >= 0 ? nameHeaderCount : static_cast<long>(names.size()));
  nameHeader[11] = '0';  // the second number a written name file carries
  append(names2, nameHeader);
  for (const auto& name : names) {
    std::array<std::uint8_t, 21> record{};
    // Each name record is 21 zero bytes with the name copied in at byte 2 and cut to 17 bytes, so
    // the last two bytes stay zero.
    std::memcpy(record.data() + 2, name.data(), std::min<std::size_t>(name.size(), 17));
    append(names2, record);
  }
  writeBytes(dir / "NAME2.DAT", names2);

  std::vector<std::uint8_t> indiv;
  IndividualBytes indivHeader{};
  auto h = countHeader(individualHeaderCount >= 0 ? individualHeaderCount
                                                  : static_cast<long>(individuals.size()));
  // The header record has the full record length: the 21 count bytes, then zeros.
  std::copy(h.begin(), h.end(), indivHeader.begin());
  append(indiv, indivHeader);
  for (const auto& r : individuals) append(indiv, r);
  writeBytes(dir / "INDIV2.DAT", indiv);

  std::vector<std::uint8_t> marr;
  MarriageBytes marrHeader{};
  h = countHeader(marriageHeaderCount >= 0 ? marriageHeaderCount
                                           : static_cast<long>(marriages.size()));
  std::copy(h.begin(), h.end(), marrHeader.begin());
  append(marr, marrHeader);
  for (const auto& r : marriages) append(marr, r);
  writeBytes(dir / "MARR2.DAT", marr);
}

}  // namespace talven::testing
