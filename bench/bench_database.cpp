/*
 * Builds a synthetic database of a name file and two files of records that refer to names, and
 * writes it through the FileSystem interface. One Random is passed from the names to INDIV2 and
 * then to MARR2, so the same arguments always give the same bytes only if that order of generation
 * is kept. Every file starts with a header record padded with zeros to the record length, followed
 * by the records in number order. writeDatabase stops at the first file that fails and leaves its
 * message in error.
 */
#include "bench_database.h"

#include <array>
#include <vector>

#include "tally/database_files.h"

namespace talven::bench {

namespace {

// A small linear congruential generator: the figures must not depend on
// the library's random engines.
class Random {
 public:
  std::uint32_t next() {
    // Each call steps the 64-bit state and returns its top 31 bits (state_ >> 33), so results run
    // from 0 to 2^31 - 1.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // n must be nonzero; below(5) gives 0 to 4.
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 20240607;
};

std::string randomName(Random& random) {
  static constexpr std::array<const char*, 16> Syllables{"SMI", "TH",  "JON",  "ES",  "MAC", "DON",
                                                         "ALD", "O'B", "RIEN", "DE ", "LA ", "CRUZ",
                                                         "an",  "na",  "-",    "ER"};
  std::string name;
  // From 1 to 5 syllables; names can therefore repeat, mix upper and lower case, and contain a
  // blank, apostrophe or hyphen.
  std::uint32_t parts = 1 + random.below(5);
  for (std::uint32_t i = 0; i < parts; ++i) name += Syllables[random.below(Syllables.size())];
  // Syllables hold at most four characters, so five RIEN give 20 characters, cut here to 17.
  return name.substr(0, 17);
}

std::vector<std::uint8_t> headerRecord(std::int32_t count, std::size_t length) {
  // The header is copied over the start of a zero-filled record of full length, so the header must
  // not be longer than length.
  std::vector<std::uint8_t> record(length, 0);
  auto header = nameFileHeader(count);
  std::copy(header.begin(), header.end(), record.begin());
  return record;
}

bool writeFile(FileSystem& fs, const std::string& path, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
  std::unique_ptr<File> file = fs.open(path, OpenMode::Truncate, error);
  if (!file) return false;
  if (!file->writeAt(0, bytes) || !file->close()) {
    // Only a failed write or close takes the message from the file; a failed open leaves whatever
    // message open set.
    error = file->error();
    return false;
  }
  return true;
}

// Each record refers to a few names, now and then to one beyond the count
// or twice to the same one; one in fifty is deleted.
template <std::size_t F>
std::vector<std::uint8_t> referencesFile(Random& random, std::int32_t items, std::size_t length,
                                         const std::array<int, F>& fields, int statusOffset,
                                         std::int32_t names) {
  std::vector<std::uint8_t> bytes = headerRecord(items, length);
  std::vector<std::uint8_t> record(length);
  for (std::int32_t r = 1; r <= items; ++r) {
    // Blanks fill every byte that is not a name number or the status.
    std::fill(record.begin(), record.end(), std::uint8_t{' '});
    for (int offset : fields) {
      // A quarter of the fields get 0. The rest get 1 to names + 50, so with 1,000 names about one
      // in 21 is beyond the count.
      std::uint32_t pick =
          random.below(4) == 0 ? 0 : 1 + random.below(static_cast<std::uint32_t>(names) + 50);
      writeNameNumber(record, offset,
                      static_cast<std::uint16_t>(std::min<std::uint32_t>(pick, 65535)));
    }
    record[static_cast<std::size_t>(statusOffset)] = random.below(50) == 0 ? 'D' : ' ';
    // Record r lands at byte r * length, after the header.
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

}  // namespace

bool writeDatabase(FileSystem& fs, const std::string& directory, std::int32_t names,
                   std::int32_t individuals, std::int32_t marriages, std::string& error) {
  // The generator is created anew on each call, so two calls with the same sizes write the same
  // bytes.
  Random random;
  std::vector<std::uint8_t> nameBytes = headerRecord(names, NameRecordLength);
  for (std::int32_t i = 1; i <= names; ++i) {
    auto record = encodeNameRecord(0, randomName(random), 0);
    nameBytes.insert(nameBytes.end(), record.begin(), record.end());
  }
  // && writes the files in order and stops at the first failure. INDIV2 is generated before MARR2
  // and draws from the same generator, so MARR2's bytes depend on INDIV2 being made first.
  return writeFile(fs, directory + "NAME2.DAT", nameBytes, error) &&
         writeFile(fs, directory + "INDIV2.DAT",
                   referencesFile(random, individuals, IndividualRecordLength, individualNameFields,
                                  IndividualStatusOffset, names),
                   error) &&
         writeFile(fs, directory + "MARR2.DAT",
                   referencesFile(random, marriages, MarriageRecordLength, marriageNameFields,
                                  MarriageStatusOffset, names),
                   error);
}

}  // namespace talven::bench
