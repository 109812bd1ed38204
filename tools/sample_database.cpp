/*
 * Generates a repeatable sample database from a seed and writes its name, individual and marriage
 * files. makeSample seeds one mt19937 and draws from it in a fixed order: the names through
 * makeNames, then each individual, then each marriage. makeNames puts the root name "NAME" at
 * number 1, shuffles the sample names, files them into pools by role and links every name into a
 * search tree under name 1. Records pick names from the pools and may carry a stray number past
 * the name count. writeDatabase writes each file with a count header and stops at the first
 * failure.
 */
#include "sample_database.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "platform/record_io.h"
#include "sample_names.h"

namespace talven::db {

namespace {

// Name numbers by role, and those that nothing is to use.
struct NamePools {
  // Numbers of the names that records may use; names skipped in makeNames are in no pool.
  std::vector<std::uint16_t> given, surnames, suffixes;
  std::uint32_t count = 0;  // N
  bool strays = true;
};

// The remainder gives 0 to n-1, so n must not be zero.
std::uint32_t below(std::mt19937& random, std::size_t n) {
  return static_cast<std::uint32_t>(random() % n);
}

bool chance(std::mt19937& random, std::uint32_t percent) {
  return random() % 100 < percent;
}

// An empty pool gives 0 instead of indexing an empty vector.
std::uint16_t pick(std::mt19937& random, const std::vector<std::uint16_t>& pool) {
  return pool.empty() ? 0 : pool[below(random, pool.size())];
}

// The links of a balanced search tree over sorted[lo, hi); returns its root.
std::uint16_t linkTree(std::vector<NameEntry>& names, const std::vector<std::uint16_t>& sorted,
                       std::size_t lo, std::size_t hi) {
  // The middle element becomes the subtree's root and each half is linked the same way. For five
  // entries, index 2 is the root, [0,2) has root index 1 and [3,5) has root index 4. An empty
  // range returns 0, meaning no child.
  if (lo >= hi) return 0;
  std::size_t mid = lo + (hi - lo) / 2;
  NameEntry& node = names[sorted[mid] - 1];
  node.left = linkTree(names, sorted, lo, mid);
  node.right = linkTree(names, sorted, mid + 1, hi);
  return sorted[mid];
}

// Name 1 is the root name and the tree's root; the others hang below it.
void linkNames(std::vector<NameEntry>& names) {
  // Holds the numbers 2 to N; entry k of names is name number k + 1.
  std::vector<std::uint16_t> sorted(names.size() - 1);
  std::iota(sorted.begin(), sorted.end(), std::uint16_t{2});
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint16_t a, std::uint16_t b) {
    return compareNames(names[a - 1].text, names[b - 1].text) < 0;
  });
  // The split needs the sorted order by compareNames: numbers before it compare below "NAME" and
  // go to the root's left, and the rest go to its right.
  auto split = std::partition_point(sorted.begin(), sorted.end(), [&](std::uint16_t k) {
    return compareNames(names[k - 1].text, "NAME") < 0;
  });
  auto mid = static_cast<std::size_t>(split - sorted.begin());
  names[0].left = linkTree(names, sorted, 0, mid);
  names[0].right = linkTree(names, sorted, mid, sorted.size());
}

NamePools makeNames(const SampleOptions& options, std::mt19937& random,
                    std::vector<NameEntry>& names) {
  // Asks for one fewer sample name than options.names because name 1 is the root "NAME".
  auto texts = sampleNames(options.names - 1, random);
  // Our own shuffle: std::shuffle may differ between libraries, and a seed
  // should give the same database everywhere.
  for (std::size_t i = texts.size(); i > 1; --i) std::swap(texts[i - 1], texts[below(random, i)]);
  names.push_back({0, "NAME", 0});
  NamePools pools;
  pools.count = options.names;
  pools.strays = options.strayNumbers;
  for (const auto& name : texts) {
    names.push_back({0, name.text, 0});
    auto number = static_cast<std::uint16_t>(names.size());
    // About 8 in 100 names stay in the file but in no pool, so no record uses them.
    if (chance(random, 8)) continue;  // left unused
    // Any role other than Given or Surname goes to suffixes.
    auto& pool = name.role == NameRole::Given     ? pools.given
                 : name.role == NameRole::Surname ? pools.surnames
                                                  : pools.suffixes;
    pool.push_back(number);
  }
  linkNames(names);
  return pools;
}

// Fields the program passes through a fixed rule: often 0,0,0,2 or 0,0,2.
void fillOther(std::span<std::uint8_t> field, std::mt19937& random) {
  // kind 0 to 2 (30%) leaves only the last byte as 2, kind 3 or 4 (20%) leaves all zeros, and kind
  // 5 to 9 (50%) fills random bytes.
  std::uint32_t kind = below(random, 10);
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  if (kind < 3) {
    field.back() = 2;
  } else if (kind >= 5) {
    for (auto& byte : field) byte = static_cast<std::uint8_t>(random());
  }
}

std::uint8_t statusByte(std::mt19937& random) {
  // Rolls 0 to 3 give 'D' (4%), 4 to 5 give 'd' (2%), 6 to 19 give a space (14%) and the rest give
  // 0 (80%).
  std::uint32_t roll = below(random, 100);
  if (roll < 4) return 'D';
  if (roll < 6) return 'd';  // lower case: a live record
  return roll < 20 ? ' ' : 0;
}

std::uint16_t strayNumber(std::mt19937& random, std::uint32_t names) {
  // A number just past the last name: with 500 names it falls in 501 to 600, and it is capped at
  // 65535.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(names + 1 + below(random, 100), 65535));
}

std::array<std::uint8_t, IndividualLength> makeIndividual(const NamePools& pools,
                                                          std::mt19937& random,
                                                          std::uint32_t individuals) {
  std::array<std::uint8_t, IndividualLength> r{};
  for (std::size_t at : {11u, 23u, 35u, 47u}) fillOther(std::span(r).subspan(at, 4), random);
  for (std::size_t at : {59u, 64u, 69u}) fillOther(std::span(r).subspan(at, 3), random);
  for (std::size_t at : {74u, 76u, 78u, 90u}) {
    // These references range from 0 to the individual count inclusive.
    writeNumber(r, at, static_cast<std::uint16_t>(below(random, individuals + 1)));
  }
  for (std::size_t i = 80; i < 90; ++i) r[i] = static_cast<std::uint8_t>('0' + below(random, 10));
  // One to three given names fill the first name fields in order.
  std::uint32_t given = 1 + below(random, 3);
  for (std::uint32_t g = 0; g < given; ++g) {
    writeNumber(r, IndividualNameFields[g], pick(random, pools.given));
  }
  writeNumber(r, IndividualNameFields[3], pick(random, pools.surnames));
  if (chance(random, 10)) writeNumber(r, IndividualNameFields[4], pick(random, pools.suffixes));
  for (std::size_t f = 5; f < IndividualNameFields.size(); ++f) {
    if (chance(random, 6)) writeNumber(r, IndividualNameFields[f], pick(random, pools.surnames));
  }
  // chance is drawn even when strays are off; only the stray's own draws are skipped.
  if (chance(random, 2) && pools.strays) {
    writeNumber(r, IndividualNameFields[below(random, 24)], strayNumber(random, pools.count));
  }
  r[IndividualStatus] = statusByte(random);
  return r;
}

std::array<std::uint8_t, MarriageLength> makeMarriage(const NamePools& pools, std::mt19937& random,
                                                      std::uint32_t individuals) {
  std::array<std::uint8_t, MarriageLength> r{};
  // These references range from 0 to the individual count inclusive.
  for (std::size_t at : {0u, 2u, 4u, 23u, 25u}) {
    writeNumber(r, at, static_cast<std::uint16_t>(below(random, individuals + 1)));
  }
  fillOther(std::span(r).subspan(6, 4), random);
  fillOther(std::span(r).subspan(18, 3), random);
  for (std::size_t offset : MarriageNameFields) {
    // Each name field gets a surname with a 30% chance, on its own draw.
    if (chance(random, 30)) writeNumber(r, offset, pick(random, pools.surnames));
  }
  if (chance(random, 3) && pools.strays) {
    writeNumber(r, MarriageNameFields[below(random, 5)], strayNumber(random, pools.count));
  }
  r[MarriageStatus] = statusByte(random);
  return r;
}

template <std::size_t Length>
bool writeFile(FileSystem& fs, std::string_view dir, const char* name,
               std::span<const std::uint8_t, Length> header,
               const std::vector<std::array<std::uint8_t, Length>>& records, std::string& error) {
  // The header is appended first, then every record, then the data is flushed and synced. Each &&
  // stops the later steps after the first failure, whose error is kept.
  auto file = fs.open(joinPath(dir, name), OpenMode::Truncate, error);
  if (!file) return false;
  RecordWriter writer(*file, Length);
  bool written = writer.append(header);
  for (const auto& record : records) written = written && writer.append(record);
  written = written && writer.flush() && file->sync();
  if (!written) error = file->error();
  // A failed close replaces the error only when everything before it succeeded, so the first
  // failure is the one reported.
  if (!file->close() && written) {
    error = file->error();
    return false;
  }
  return written;
}

template <std::size_t Length>
std::array<std::uint8_t, Length> recordHeader(std::size_t count) {
  std::array<std::uint8_t, Length> header{};
  auto counted = countHeader(static_cast<std::uint32_t>(count));
  std::copy(counted.begin(), counted.end(), header.begin());
  return header;
}

}  // namespace

SampleDatabase makeSample(const SampleOptions& options) {
  std::mt19937 random(options.seed);
  SampleDatabase database;
  NamePools pools = makeNames(options, random, database.names);
  // Individuals are made before marriages from the same generator, so the order of draws, and with
  // it the database, is fixed by the seed.
  for (std::uint32_t i = 0; i < options.individuals; ++i) {
    database.individuals.push_back(makeIndividual(pools, random, options.individuals));
  }
  for (std::uint32_t i = 0; i < options.marriages; ++i) {
    database.marriages.push_back(makeMarriage(pools, random, options.individuals));
  }
  return database;
}

bool writeDatabase(FileSystem& fs, std::string_view dir, const SampleDatabase& database,
                   std::string& error) {
  std::vector<std::array<std::uint8_t, NameLength>> names;
  for (const auto& name : database.names) names.push_back(encodeName(name));
  auto nameHeader = nameFileHeader(static_cast<std::uint32_t>(names.size()));
  auto individualHeader = recordHeader<IndividualLength>(database.individuals.size());
  auto marriageHeader = recordHeader<MarriageLength>(database.marriages.size());
  // The files are written in the order names, individuals, marriages; a failure stops the chain,
  // leaving the files before it written and the ones after it not.
  return writeFile<NameLength>(fs, dir, NameFile.name, nameHeader, names, error) &&
         writeFile<IndividualLength>(fs, dir, IndividualFile.name, individualHeader,
                                     database.individuals, error) &&
         writeFile<MarriageLength>(fs, dir, MarriageFile.name, marriageHeader, database.marriages,
                                   error);
}

}  // namespace talven::db
