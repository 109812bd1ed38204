/*
 * Tests the tally passes end to end against a fixture database written into a temporary directory:
 * loading the names of NAME2.DAT, reading the individual and marriage counts from the headers, and
 * counting name uses in INDIV2.DAT and MARR2.DAT. Tally::run chains these passes in the program's
 * order and stops at the first outcome that does not proceed. TallyTest::run also checks that the
 * directory is unchanged afterwards and that each pass's fingerprint equals one taken of the whole
 * file. RecordingProgress keeps every pass's total and steps, so tests can check that a pass over
 * n items reported 1..n.
 */
#include "tally/tally.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database_fixture.h"
#include "platform/posix_file_system.h"
#include "tally/database_files.h"
#include "temp_dir.h"

namespace talven {
namespace {

using testing::FixtureDatabase;
using testing::makeIndividual;
using testing::makeMarriage;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// A Progress that remembers what it was told: begin opens a new step list, so totals[k] and
// steps[k] belong to the k-th pass, and step appends to the latest list.
class RecordingProgress : public Progress {
 public:
  void begin(std::int32_t total) override {
    totals.push_back(total);
    steps.emplace_back();
  }
  void step(std::int32_t done) override { steps.back().push_back(done); }

  std::vector<std::int32_t> totals;
  std::vector<std::vector<std::int32_t>> steps;  // one list per pass
};

// The steps a pass over n items reports; oneTo(3) is {1, 2, 3}, and oneTo(0) is empty.
std::vector<std::int32_t> oneTo(std::int32_t n) {
  std::vector<std::int32_t> steps;
  for (std::int32_t i = 1; i <= n; ++i) steps.push_back(i);
  return steps;
}

// Every file of a directory with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::filesystem::path& dir) {
  // Keyed by file name, so comparing two snapshots shows any file created, removed or changed.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = readBytes(entry.path());
  }
  return files;
}

// Loading and both counting passes, as the program runs them.
struct Tally {
  Outcome outcome = Outcome::proceed();
  std::int16_t createError = 0;
  NameTable table;
  // The counts start at -1, so a count that a failing pass never reached stays visibly unset.
  std::int32_t names = -1;
  std::int32_t individuals = -1;
  std::int32_t marriages = -1;
  RecordingProgress progress;
  // NAME2, INDIV2, MARR2, as the passes read them.
  std::array<FileFingerprint, 3> fingerprints;

  void run(FileSystem& fs, const std::string& dir, bool capitalise) {
    const TallyPhase phase{fs, dir, table, progress};
    LoadResult loaded = loadNames(phase, capitalise, names, &fingerprints[0]);
    outcome = loaded.outcome;
    createError = loaded.createError;
    if (!outcome.proceeds()) return;
    // Reads only the two headers; a negative announced count becomes 0 here.
    outcome = readUseCounts(fs, dir, individuals, marriages);
    if (!outcome.proceeds()) return;
    outcome = countIndividualUses(phase, names, individuals, &fingerprints[1]);
    if (!outcome.proceeds()) return;
    outcome = countMarriageUses(phase, names, marriages, &fingerprints[2]);
  }
};

class TallyTest : public ::testing::Test {
 protected:
  Tally run(const FixtureDatabase& db, bool capitalise = true) {
    db.write(dir_.path());
    before_ = snapshot(dir_.path());
    Tally tally;
    tally.run(fs_, dir_.dosPath(), capitalise);
    EXPECT_EQ(snapshot(dir_.path()), before_) << "the directory must not change";
    // The passes' fingerprints are those of the whole files, read again.
    const char* files[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};
    // The outcome does not change inside the loop, so all three fingerprints are compared or none;
    // a failed run stops before the later passes fingerprint anything.
    for (std::size_t f = 0; tally.outcome.proceeds() && f < 3; ++f) {
      FileFingerprint whole;
      std::string error;
      EXPECT_TRUE(fingerprintFile(fs_, path(files[f]), whole, error)) << error;
      EXPECT_EQ(tally.fingerprints[f], whole) << files[f];
    }
    return tally;
  }
  std::string path(const std::string& name) const { return dir_.dosPath() + name; }

  TempDir dir_;
  PosixFileSystem fs_;
  std::map<std::string, std::vector<std::uint8_t>> before_;
};

// The 17-character name shows that the table keeps 16 characters padded with spaces. The two cases
// differ only in "smith", which stays lower-case when capitalising is off, while "SMITH" still
// becomes "Smith".
TEST_F(TallyTest, LoadsCapitalisedNamesInFileOrder) {
  FixtureDatabase db;
  db.names = {"SMITH", "", "ABCDEFGHIJKLMNOPQ", "JOHN OR MARY", "smith", "de la cruz   "};
  struct Case {
    bool capitalise;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {true,
       {"Smith           ", "                ", "Abcdefghijklmnop", "John or Mary    ",
        "Smith           ", "de La Cruz      "}},
      {false,
       {"Smith           ", "                ", "Abcdefghijklmnop", "John or Mary    ",
        "smith           ", "de La Cruz      "}},
  };
  for (const Case& c : cases) {
    Tally tally = run(db, c.capitalise);
    ASSERT_TRUE(tally.outcome.proceeds()) << tally.outcome.message();
    ASSERT_EQ(tally.names, 6);
    // Seven elements: the six names at indices 1..6 and index 0, which no name is loaded into.
    EXPECT_EQ(tally.table.store().elements(), 7);
    NameRecord zero = tally.table.get(0);
    EXPECT_EQ(nameField(zero), std::string(16, '\0'));
    for (std::int32_t i = 1; i <= 6; ++i) {
      NameRecord r = tally.table.get(i);
      EXPECT_EQ(nameField(r), c.fields[static_cast<std::size_t>(i - 1)]) << i;
      EXPECT_EQ(r.oldNumber, i);
      EXPECT_EQ(r.useCount, 0);
      EXPECT_EQ(r.leftLink + r.rightLink + r.newNumber, 0);
    }
    // The fixture holds no individuals or marriages, so both counting passes begin with a total of
    // 0.
    EXPECT_EQ(tally.progress.totals, (std::vector<std::int32_t>{6, 0, 0}));
    EXPECT_EQ(tally.progress.steps[0], oneTo(6));
  }
}

TEST_F(TallyTest, CountsEveryLiveReference) {
  FixtureDatabase db;
  db.names = {"A", "B", "C", "D", "E", "F", "G", "H"};
  std::initializer_list<std::uint16_t> allFours = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                   4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  db.individuals = {
      makeIndividual({7, 7, 0}),       // 7 counted twice
      makeIndividual({1, 2, 3}, 'D'),  // deleted: nothing
      makeIndividual({1}, 'd'),        // lower-case d is live
      makeIndividual({8, 9, 65535}),   // N counted, N + 1 and above not
      makeIndividual(allFours),        // every one of the 24 fields
  };
  db.marriages = {
      makeMarriage({3, 3, 3, 3, 3}, 'D'),  // deleted: nothing
      makeMarriage({6, 0, 0, 0, 6}),       // the fifth field at offset 21
      makeMarriage({2}, 'd'),
  };
  Tally tally = run(db);
  ASSERT_TRUE(tally.outcome.proceeds()) << tally.outcome.message();
  EXPECT_EQ(tally.individuals, 5);
  EXPECT_EQ(tally.marriages, 3);
  // Name 1 comes from the live 'd' individual (the 'D' one is skipped), name 2 from a marriage,
  // name 4 from all 24 fields, name 6 twice from one marriage and name 7 twice from one
  // individual. Name 8 counts once, while 9 and 65535 lie above N = 8 and are dropped. Name 3
  // appears only in deleted records, so its count is 0.
  const std::int32_t expected[] = {1, 1, 0, 24, 0, 2, 2, 1};
  for (std::int32_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(tally.table.get(i).useCount, expected[i - 1]) << "name " << i;
    EXPECT_EQ(tally.table.get(i).oldNumber, i);
  }
  EXPECT_EQ(tally.table.get(0).useCount, 0) << "number 0 refers to no name";
  EXPECT_EQ(tally.progress.totals, (std::vector<std::int32_t>{8, 5, 3}));
  EXPECT_EQ(tally.progress.steps[1], oneTo(5));
  EXPECT_EQ(tally.progress.steps[2], oneTo(3));
}

// With no names the table holds only element 0, and sorting 1..0 is the empty range that sort
// answers with -4.
TEST_F(TallyTest, NoNamesCountsNothingAndTheSortRefuses) {
  FixtureDatabase db;
  db.individuals = {makeIndividual({1, 2})};
  db.marriages = {makeMarriage({1})};
  Tally tally = run(db);
  ASSERT_TRUE(tally.outcome.proceeds()) << tally.outcome.message();
  EXPECT_EQ(tally.names, 0);
  EXPECT_EQ(tally.table.store().elements(), 1);
  EXPECT_EQ(tally.table.get(0).useCount, 0);
  std::int16_t code = tally.table.store().sort(1, tally.names, NameKey);
  EXPECT_EQ(code, -4);
  EXPECT_STREQ(sortErrorMessage(code), "Arrary bounds error.");
}

// The header of INDIV2.DAT is overwritten with -3, which announced turns into 0, so its one record
// is never read.
TEST_F(TallyTest, NegativeCountsAnnounceNothing) {
  FixtureDatabase db;
  db.names = {"A"};
  db.individuals = {makeIndividual({1})};
  db.marriages = {makeMarriage({1})};
  db.write(dir_.path());
  auto header = testing::countHeader(-3);
  auto indiv = readBytes(dir_ / "INDIV2.DAT");
  std::copy(header.begin(), header.end(), indiv.begin());
  writeBytes(dir_ / "INDIV2.DAT", indiv);
  Tally tally;
  tally.run(fs_, dir_.dosPath(), true);
  ASSERT_TRUE(tally.outcome.proceeds()) << tally.outcome.message();
  EXPECT_EQ(tally.individuals, 0);
  EXPECT_EQ(tally.table.get(1).useCount, 1) << "only the marriage counts";
}

TEST_F(TallyTest, DamagedFilesEndTheRunWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(FixtureDatabase&)> setUp;
    std::function<void(const std::filesystem::path&)> damage;
    std::string message;  // the file's path follows on a second line
    const char* file;
  };
  // Truncates a fixture file to size bytes, leaving a header or record incomplete.
  auto cut = [](const char* file, std::size_t size) {
    return [=](const std::filesystem::path& dir) {
      auto bytes = readBytes(dir / file);
      bytes.resize(size);
      writeBytes(dir / file, bytes);
    };
  };
  auto none = [](const std::filesystem::path&) {};
  auto nothing = [](FixtureDatabase&) {};
  // The header and each name record take 21 bytes. Cutting NAME2.DAT to 21 * 4 - 1 bytes leaves
  // name 3 one byte short, so only 2 whole names are present.
  const Case cases[] = {
      {"too many names", [](FixtureDatabase& db) { db.nameHeaderCount = 70000; }, none,
       "NAME2.DAT announces 70000 names; this program can handle at most 65535.", "NAME2.DAT"},
      {"one name too many", [](FixtureDatabase& db) { db.nameHeaderCount = 65536; }, none,
       "NAME2.DAT announces 65536 names; this program can handle at most 65535.", "NAME2.DAT"},
      {"names missing", [](FixtureDatabase& db) { db.nameHeaderCount = 5; }, none,
       "NAME2.DAT announces 5 names but holds only 3.", "NAME2.DAT"},
      {"last name cut", nothing, cut("NAME2.DAT", 21 * 4 - 1),
       "NAME2.DAT announces 3 names but holds only 2.", "NAME2.DAT"},
      {"short name header", nothing, cut("NAME2.DAT", 12),
       "NAME2.DAT is too short to be a database file: its header needs 21 bytes but the file "
       "holds only 12.",
       "NAME2.DAT"},
      {"individuals missing", [](FixtureDatabase& db) { db.individualHeaderCount = 4; }, none,
       "INDIV2.DAT announces 4 individuals but holds only 2.", "INDIV2.DAT"},
      {"empty individuals file", nothing, cut("INDIV2.DAT", 0),
       "INDIV2.DAT is too short to be a database file: its header needs 21 bytes but the file "
       "holds only 0.",
       "INDIV2.DAT"},
      {"marriage missing", [](FixtureDatabase& db) { db.marriageHeaderCount = 2; }, none,
       "MARR2.DAT announces 2 marriages but holds only 1.", "MARR2.DAT"},
      {"one marriage, none there", [](FixtureDatabase& db) { db.marriages.clear(); }, none,
       "MARR2.DAT announces 1 marriage but holds only 0.", "MARR2.DAT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    FixtureDatabase db;
    db.names = {"A", "B", "C"};
    db.individuals = {makeIndividual({1}), makeIndividual({2})};
    db.marriages = {makeMarriage({3})};
    c.setUp(db);
    // Only the "one marriage, none there" case empties the marriages; a header count of 1 then
    // announces a marriage the file does not hold.
    if (db.marriages.empty()) db.marriageHeaderCount = 1;
    db.write(dir.path());
    c.damage(dir.path());
    // Taken after the damage, so the comparison checks that a failing run writes nothing either.
    auto before = snapshot(dir.path());
    Tally tally;
    tally.run(fs_, dir.dosPath(), true);
    EXPECT_EQ(tally.outcome.kind(), Outcome::Kind::Failure) << c.what;
    // The message is the text the case expects, followed by a second line that holds the full path
    // of the file.
    EXPECT_EQ(tally.outcome.message(), c.message + "\nFile: " + dir.dosPath() + c.file) << c.what;
    EXPECT_EQ(snapshot(dir.path()), before) << c.what;
  }
}

// 65536 is refused before the table is created and before any pass begins. This is why the store
// has no elements and no progress total was recorded.
TEST_F(TallyTest, TooManyNamesAreRefusedBeforeAnythingElse) {
  FixtureDatabase db;
  db.names = {"A"};
  db.nameHeaderCount = 65536;
  Tally tally = run(db);
  EXPECT_EQ(tally.outcome.kind(), Outcome::Kind::Failure);
  EXPECT_EQ(tally.table.store().elements(), 0) << "no table was created";
  EXPECT_TRUE(tally.progress.totals.empty()) << "no pass began";
}

TEST_F(TallyTest, MissingFilesReportTheSystemMessage) {
  for (const char* file : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    TempDir dir;
    FixtureDatabase db;
    db.names = {"A"};
    db.write(dir.path());
    std::filesystem::remove(dir / file);
    std::string expected;
    // The expected text comes from opening the missing file directly, so the test does not depend
    // on the system's wording.
    EXPECT_EQ(fs_.open(dir.dosPath() + file, OpenMode::Read, expected), nullptr);
    Tally tally;
    tally.run(fs_, dir.dosPath(), true);
    EXPECT_EQ(tally.outcome.kind(), Outcome::Kind::Failure) << file;
    EXPECT_EQ(tally.outcome.message(), expected) << file;
    // Opening for reading must not create the missing file.
    EXPECT_FALSE(std::filesystem::exists(dir / file)) << file << " must not be created";
  }
}

TEST_F(TallyTest, ATableThatCannotBeCreatedGivesItsCode) {
  FixtureDatabase db;
  db.names = {"A"};
  db.write(dir_.path());
  NameTable table;
  ASSERT_EQ(table.create(1), 1);  // a second create finds no free slot
  RecordingProgress progress;
  std::int32_t names = -1;
  LoadResult loaded = loadNames({fs_, dir_.dosPath(), table, progress}, true, names);
  EXPECT_EQ(loaded.outcome.kind(), Outcome::Kind::Silent);
  // The failing create's code is passed through unchanged, with a silent outcome and before any
  // progress begins.
  EXPECT_EQ(loaded.createError, -4);
  EXPECT_TRUE(progress.totals.empty());
}

TEST(SortErrorMessageTest, EveryCode) {
  struct Case {
    std::int16_t code;
    const char* message;
  };
  // Any code other than -1..-4 falls to the default message, down to the lowest 16-bit value.
  const Case cases[] = {
      {-1, "Array unsuitable for sorting."},     {-2, "Not enough memory."},
      {-3, "Insufficient workspace allocated."}, {-4, "Arrary bounds error."},
      {-5, "Unidentified error in sorting."},    {-32768, "Unidentified error in sorting."},
  };
  for (const Case& c : cases) EXPECT_STREQ(sortErrorMessage(c.code), c.message) << c.code;
}

}  // namespace
}  // namespace talven
