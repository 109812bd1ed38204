/*
 * Builds a seeded, repeatable test database of name strings, 92-byte individual records and
 * 28-byte marriage records, then lays each out as a file image. generateDatabase takes every value
 * from one Random in a fixed order, so adding, removing or reordering any draw changes all later
 * bytes and the recorded sums with them. Names are built first. A list of the names picked as used
 * then feeds the name numbers written into both kinds of record. databaseFiles puts a header
 * holding the count in front of each file's records.
 */
#include "test_database.h"

#include <algorithm>
#include <string_view>

namespace talven::testing {

namespace {

// A 64-bit linear congruential generator: the same numbers everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 31 bits of the state are returned, so every result is below 2^31.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // below is a plain modulo, so n must be above zero. chance(4) is true for rolls 0 to 3, about 4
  // times in 100.
  std::uint32_t below(std::size_t n) { return next() % static_cast<std::uint32_t>(n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

constexpr std::string_view Syllables[] = {
    "SMI", "th", "JON", "es",  "Wil", "LIAM", "son", "BRO", "wn",  "And",  "ER",  "sen",
    "o",   "RA", "ni",  "GAR", "cia", "Mil",  "LER", "dav", "IS",  "Tay",  "lor", "Hugh",
    "ES",  "ev", "ANS", "ma",  "RIE", "an",   "NA",  "le",  "ROY", "\xE9", "ck",  "\x8E"};
constexpr std::string_view Before[] = {"Mc",       "MAC",  "mac", "O'",        "de ",    "DE LA ",
                                       "van der ", "St. ", "d'",  "House of ", "son or "};
constexpr std::string_view After[] = {" Jr.",  " III", " iv", "-Smith", "'s son", " (Living)",
                                      " of X", "/Y",   ",Z",  "?",      " or "};
constexpr std::string_view Whole[] = {
    "[Unknown]",  "_infant", "^caret", "`backtick", "\\slash",       "]close",
    "III",        "usa",     "iv",     "(Living)",  "o'brien's son", "ABCDEFGHIJKLMNOPQ",
    "MARY ANN  ", "a",       "Name",   "de la cruz"};

// Four in 100 names are taken whole. The rest get an optional prefix (20 in 100), one to three
// syllables and an optional suffix (15 in 100). A case style follows: style 0 uppercases ASCII
// letters, style 1 lowercases them, and styles 2 and 3 leave the mix as built.
std::string randomName(Random& random) {
  if (random.chance(4)) return std::string(Whole[random.below(std::size(Whole))]);
  std::string name;
  if (random.chance(20)) name += Before[random.below(std::size(Before))];
  std::uint32_t parts = 1 + random.below(3);
  for (std::uint32_t i = 0; i < parts; ++i) name += Syllables[random.below(std::size(Syllables))];
  if (random.chance(15)) name += After[random.below(std::size(After))];
  std::uint32_t style = random.below(4);
  for (char& c : name) {
    if (style == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (style == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  // Longer names are cut to 17 bytes; for example, "House of " with three syllables and "
  // (Living)" runs past 17.
  return name.substr(0, 17);
}

// Stores the low 16 bits little-endian and drops the rest, so 70000 is written as 4464.
void putNumber(std::uint8_t* record, std::size_t at, std::uint32_t value) {
  record[at] = static_cast<std::uint8_t>(value & 0xFF);
  record[at + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

// 0,0,0,2 (or 0,0,2) often, zeros sometimes, anything otherwise.
void fillOther(std::uint8_t* field, std::size_t width, Random& random) {
  // Kinds 0 to 2 (3 in 10) set only the last byte to 2, kinds 3 and 4 leave zeros, and kinds 5 to
  // 9 fill the field with the low bytes of next().
  std::uint32_t kind = random.below(10);
  std::fill(field, field + width, std::uint8_t{0});
  if (kind < 3) {
    field[width - 1] = 2;
  } else if (kind >= 5) {
    for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<std::uint8_t>(random.next());
  }
}

std::uint8_t statusByte(Random& random) {
  // Rolls 0 to 3 give 'D', 4 and 5 give 'd', 6 to 19 give a blank and 20 to 99 give a zero byte.
  std::uint32_t roll = random.below(100);
  if (roll < 4) return 'D';
  if (roll < 6) return 'd';
  return roll < 20 ? ' ' : 0;
}

// A name number: mostly a used name, now and then none or one beyond the
// count.
std::uint32_t nameNumber(Random& random, const std::vector<std::uint32_t>& used,
                         std::uint32_t names) {
  // Two in 100 give a number from names + 1 to names + 100, capped at 65535. The rest give a
  // random used name, or 0 if none is used.
  if (random.chance(2)) return std::min<std::uint32_t>(names + 1 + random.below(100), 65535);
  return used.empty() ? 0 : used[random.below(used.size())];
}

template <std::size_t Length>
std::vector<std::uint8_t> recordFile(const std::vector<std::array<std::uint8_t, Length>>& records) {
  // The header is as long as one record: a blank, the decimal count and blanks up to byte 21, then
  // zeros. For example, 400 records give " 400" and 17 blanks. Length must be at least 21.
  std::vector<std::uint8_t> bytes(Length, 0);
  std::string count = " " + std::to_string(records.size());
  count.resize(21, ' ');
  std::copy(count.begin(), count.end(), bytes.begin());
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

}  // namespace

GeneratedDatabase generateDatabase(const GeneratorOptions& options) {
  Random random(options.seed);
  GeneratedDatabase database;
  database.names.push_back("NAME");
  std::vector<std::uint32_t> used;
  for (std::uint32_t k = 2; k <= options.names; ++k) {
    // Some names repeat an earlier one, some in another letter case.
    if (k > 10 && random.chance(5)) {
      // Indexes 1 to size - 1 are drawn, so the root name at index 0 is never repeated.
      std::string again = database.names[random.below(database.names.size() - 1) + 1];
      if (random.chance(50)) {
        for (char& c : again) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      }
      database.names.push_back(again);
    } else {
      database.names.push_back(randomName(random));
    }
    // This draw is made for every k. About 8 names in 100 stay out of used, so they are written
    // but never referred to.
    if (!random.chance(8)) used.push_back(k);
  }
  for (std::uint32_t i = 0; i < options.individuals; ++i) {
    std::array<std::uint8_t, 92> r{};
    for (std::size_t at : {11u, 23u, 35u, 47u}) fillOther(r.data() + at, 4, random);
    for (std::size_t at : {59u, 64u, 69u}) fillOther(r.data() + at, 3, random);
    for (std::size_t at = 74; at < 92; ++at) r[at] = static_cast<std::uint8_t>(random.next());
    // These are the offsets of the two-byte name numbers. They sit between the status byte at 10,
    // the fillOther fields and the random tail from 74, without overlapping any of them.
    constexpr std::size_t Fields[] = {0,  2,  4,  6,  8,  15, 17, 19, 21, 27, 29, 31,
                                      33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
    std::uint32_t given = 1 + random.below(4);
    for (std::size_t f = 0; f < std::size(Fields); ++f) {
      // Because || short-circuits, chance is drawn only when the first two tests fail, so the
      // number of draws per record varies.
      bool filled = f < given || f == 3 || random.chance(f == 4 ? 10 : 6);
      putNumber(r.data(), Fields[f], filled ? nameNumber(random, used, options.names) : 0);
    }
    r[10] = statusByte(random);
    database.individuals.push_back(r);
  }
  for (std::uint32_t i = 0; i < options.marriages; ++i) {
    std::array<std::uint8_t, 28> r{};
    for (std::size_t at : {0u, 2u, 4u, 23u, 25u}) {
      // Each value is a number from 0 to the individual count, inclusive.
      putNumber(r.data(), at, random.below(options.individuals + 1));
    }
    fillOther(r.data() + 6, 4, random);
    fillOther(r.data() + 18, 3, random);
    for (std::size_t at : {10u, 12u, 14u, 16u, 21u}) {
      putNumber(r.data(), at, random.chance(35) ? nameNumber(random, used, options.names) : 0);
    }
    r[27] = statusByte(random);
    database.marriages.push_back(r);
  }
  return database;
}

std::array<std::vector<std::uint8_t>, 3> databaseFiles(const GeneratedDatabase& database) {
  // The header is 21 blanks, overwritten by a leading blank, the count and a '0' at byte 11.
  std::vector<std::uint8_t> names(21, ' ');
  std::string count = " " + std::to_string(database.names.size());
  std::copy(count.begin(), count.end(), names.begin());
  names[11] = '0';
  for (const std::string& text : database.names) {
    std::array<std::uint8_t, 21> record{};
    // Each record is 21 zero bytes with the text at offset 2. Since a name has at most 17 bytes,
    // bytes 0, 1, 19 and 20 stay zero.
    std::copy(text.begin(), text.end(), record.begin() + 2);
    names.insert(names.end(), record.begin(), record.end());
  }
  return {names, recordFile(database.individuals), recordFile(database.marriages)};
}

}  // namespace talven::testing
