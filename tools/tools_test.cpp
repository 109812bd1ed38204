/*
 * Exercises the talven-db tool commands end to end against real files. Each test lays a database
 * or a dictionary in a TempDir, calls one command entry point with string streams standing in for
 * standard output and error, and compares the exit status and the exact text. Helpers such as
 * runCheck, restore, similar and install each wrap one command and build a fresh PosixFileSystem
 * per call, so only the files carry state from one call to the next. The sample generator,
 * checker, dump, restore, recover, diff, preview and similar report come first, then the
 * capitalise and dictionary commands. FailingFileSystem wraps the real file system and fails one
 * chosen write-side step, so the install can be broken at every step in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "database_check.h"
#include "database_diff.h"
#include "database_dump.h"
#include "database_fixture.h"
#include "database_image.h"
#include "database_settle.h"
#include "dictionary_commands.h"
#include "platform/ascii_case.h"
#include "platform/posix_file_system.h"
#include "preview.h"
#include "review/dictionary.h"
#include "sample_database.h"
#include "similar_report.h"
#include "tally/capitalise.h"
#include "temp_dir.h"

namespace talven::db {
namespace {

using talven::testing::readBytes;
using talven::testing::TempDir;

// Everything one checkDatabase call produces: its exit status and the text it wrote to each
// stream, kept whole so tests can compare it exactly or split it with linesOf.
struct CheckResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the checker on dir with a fresh file system and captures both streams; the directory string
// reaches checkDatabase exactly as given, trailing separator included.
CheckResult runCheck(const std::string& dir) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  int status = checkDatabase(fs, dir, out, err);
  return {status, out.str(), err.str()};
}

// Writes database into dir as its three files. The ASSERT ends only this helper on failure, not
// the calling test, so the caller carries on and its later expectations then fail on the missing
// files.
void write(const std::string& dir, const SampleDatabase& database) {
  PosixFileSystem fs;
  std::string error;
  ASSERT_TRUE(writeDatabase(fs, dir, database, error)) << error;
}

// Splits at each newline with getline: a final newline yields no empty last element, so "a\nb\n"
// gives two lines, and a carriage return would stay at the end of its line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Three sizes: an ordinary database, the root name alone with no individuals or marriages, and
// 65535 names, the largest value a std::uint16_t holds.
TEST(SampleTest, FilesMatchTheirHeadersAndCheckAcceptsThem) {
  const SampleOptions cases[] = {
      {300, 400, 150, 1, false},
      {1, 0, 0, 7, false},  // the root name alone
      {65535, 3000, 1000, 3, false},
  };
  for (const auto& options : cases) {
    TempDir dir;
    write(dir.path().string(), makeSample(options));
    auto name2 = readBytes(dir / "NAME2.DAT");
    // A header record comes before the entries, so 300 names make a NAME2.DAT of 301 * NameLength
    // bytes; INDIV2.DAT and MARR2.DAT follow the same rule below.
    EXPECT_EQ(name2.size(), (options.names + 1) * NameLength) << options.names;
    EXPECT_EQ(readBytes(dir / "INDIV2.DAT").size(), (options.individuals + 1) * IndividualLength);
    EXPECT_EQ(readBytes(dir / "MARR2.DAT").size(), (options.marriages + 1) * MarriageLength);
    // The header opens with a blank and the count, padded with blanks to 10 bytes, then " 0"
    // padded to 11 more: for 300 names the 21 bytes are " 300" plus six blanks, then " 0" plus
    // nine blanks.
    std::string expected = " " + std::to_string(options.names);
    expected.resize(10, ' ');
    expected += " 0         ";
    EXPECT_EQ(std::string(name2.begin(), name2.begin() + 21), expected);
    auto result = runCheck(dir.path().string());
    EXPECT_EQ(result.status, CheckSound) << result.out << result.err;
    // rfind with position 0 can only match at the start, so this requires the report to begin with
    // the sound line and the name count.
    EXPECT_EQ(result.out.rfind("sound: " + std::to_string(options.names) + " names", 0), 0u)
        << result.out;
  }
}

TEST(SampleTest, HoldsTheAwkwardCasesAndRepeatsForASeed) {
  SampleOptions options;
  auto sample = makeSample(options);
  // Name 1 is the root name "NAME", which the checker's root test in CheckTest also demands.
  EXPECT_EQ(sample.names.at(0).text, "NAME");
  // Linear search with an exact byte match, so "Calloway" and "CALLOWAY" must each be present on
  // their own.
  auto has = [&](const std::string& text) {
    for (const auto& name : sample.names) {
      if (name.text == text) return true;
    }
    return false;
  };
  // Case variants, marks, particles, suffixes, numerals and bracketed or leading-symbol names, so
  // the later tools meet each kind; every one must appear verbatim.
  for (const char* text :
       {"Calloway", "CALLOWAY", "O'HARA", "McALLISTER", "de la Cruz", "Ashby-Cole", "JR.", "III",
        "[unknown]", "_Infant", "2nd Wife", "Quarrington-Ashe"}) {
    EXPECT_TRUE(has(text)) << text;
  }
  DatabaseImage image;
  TempDir dir;
  write(dir.path().string(), sample);
  PosixFileSystem fs;
  std::string error;
  ASSERT_TRUE(loadDatabase(fs, dir.path().string(), image, error)) << error;
  // The counts come from the image loaded back from disk, so they reflect what writeDatabase
  // actually wrote.
  auto uses = useCounts(image);
  // Skips the first two entries and requires at least one zero count among the rest.
  EXPECT_GT(std::count(uses.begin() + 2, uses.end(), 0u), 0) << "some names unused";
  int deleted = 0;
  // A bool adds as 0 or 1, so this counts the individuals whose status byte is 'D'.
  for (const auto& record : sample.individuals) deleted += record[IndividualStatus] == 'D';
  EXPECT_GT(deleted, 0);

  // The same options must give identical individuals, and changing the seed must change them.
  EXPECT_EQ(makeSample(options).individuals, sample.individuals);
  options.seed = 2;
  EXPECT_NE(makeSample(options).individuals, sample.individuals);

  // Left in by default: the checker names each stray number and nothing else.
  auto result = runCheck(dir.path().string());
  // The default sample is not sound, and every report line must be a stray-number line. Were the
  // output empty the loop would pass on no lines, but the status check above still catches a sound
  // result.
  EXPECT_EQ(result.status, CheckProblems);
  for (const auto& line : linesOf(result.out)) {
    EXPECT_NE(line.find(" refers to name "), std::string::npos) << line;
  }
}

// NAME at the root, Baker and Adams to its left, Smith to its right.
SampleDatabase smallDatabase() {
  // Entries are {left, text, right} with 1-based name numbers and 0 for no link: name 1 NAME links
  // left to 2 Baker and right to 3 Smith, and Baker links left to 4 Adams. The in-order walk gives
  // Adams, Baker, NAME, Smith, and the path NAME, Baker, Adams gives the tree depth 3 of the sound
  // report.
  SampleDatabase database;
  database.names = {{2, "NAME", 3}, {4, "Baker", 0}, {0, "Smith", 0}, {0, "Adams", 0}};
  std::array<std::uint8_t, IndividualLength> individual{};
  // Both individuals refer to name 2 at offset 0 and name 4 at offset 72, so Baker and Adams have
  // two uses each; the marriage's name 3 at offset 21 gives Smith one use and NAME none, as the
  // dump test shows.
  writeNumber(individual, 0, 2);
  writeNumber(individual, 72, 4);
  database.individuals = {individual, individual};
  std::array<std::uint8_t, MarriageLength> marriage{};
  writeNumber(marriage, 21, 3);
  database.marriages = {marriage};
  return database;
}

TEST(CheckTest, ReportsEachDamage) {
  struct Case {
    const char* what;
    std::function<void(SampleDatabase&)> damage;
    std::vector<std::string> problems;  // all of them, in order
  };
  // names[i] is name i + 1, so names[2] is Smith and names[3] is Adams. "order" swaps Baker's and
  // Adams's texts, so the in-order walk meets name 4 Baker before name 2 Adams; "root name"
  // renames the root to Zed, which both fails the root test and puts Zed before Smith, so one
  // change yields two lines.
  const Case cases[] = {
      {"sound", [](SampleDatabase&) {}, {}},
      {"link out of range",
       [](SampleDatabase& d) { d.names[2].right = 9; },
       {"name 3 \"Smith\" has a right link 9, above the 4 names present."}},
      {"cycle",
       [](SampleDatabase& d) { d.names[3].left = 2; },
       {"name 2 \"Baker\" is reached twice (a cycle or a shared branch)."}},
      {"name left out of the tree",
       [](SampleDatabase& d) { d.names[1].left = 0; },
       {"name 4 \"Adams\" is not reached from name 1."}},
      {"order",
       [](SampleDatabase& d) { std::swap(d.names[1].text, d.names[3].text); },
       {"name 2 \"Adams\" follows name 4 \"Baker\" out of order."}},
      {"root name",
       [](SampleDatabase& d) { d.names[0].text = "Zed"; },
       {"name 1 \"Zed\" in record 2 is not the root name \"NAME\".",
        "name 3 \"Smith\" follows name 1 \"Zed\" out of order."}},
      {"number above the names",
       [](SampleDatabase& d) { writeNumber(d.individuals[1], 62, 5); },
       {"individual 2 field 22 (offset 62) refers to name 5, above 4."}},
      {"number above the names in a marriage",
       [](SampleDatabase& d) { writeNumber(d.marriages[0], 10, 65535); },
       {"marriage 1 field 1 (offset 10) refers to name 65535, above 4."}},
      {"deleted records are not checked",
       [](SampleDatabase& d) {
         // The same out-of-range number as the case before, but status 'D' marks the individual
         // deleted, so the checker must skip it and find the database sound.
         writeNumber(d.individuals[1], 62, 5);
         d.individuals[1][IndividualStatus] = 'D';
       },
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    SampleDatabase database = smallDatabase();
    c.damage(database);
    write(dir.path().string(), database);
    auto result = runCheck(dir.path().string());
    // A sound database prints only its one summary line; a damaged one prints exactly its problem
    // lines and no summary, so the line count equals the number of expected problems.
    EXPECT_EQ(linesOf(result.out).size(), c.problems.empty() ? 1u : c.problems.size()) << c.what;
    if (c.problems.empty()) {
      EXPECT_EQ(result.status, CheckSound) << c.what << ": " << result.out;
      // 4 names, 2 individuals, 1 marriage and depth 3 all follow from smallDatabase.
      EXPECT_EQ(result.out, "sound: 4 names, 2 individuals, 1 marriages, tree depth 3\n");
    } else {
      EXPECT_EQ(result.status, CheckProblems) << c.what;
      EXPECT_EQ(linesOf(result.out), c.problems) << c.what;
    }
  }
}

TEST(CheckTest, ReportsCountsThatDifferFromTheRecords) {
  struct Case {
    const char* file;
    std::size_t keep;  // bytes kept, or 0 to rewrite the count
    const char* count;
    std::string problem;
  };
  // The count opens each file's header, so copying two bytes over " 4", " 2" or " 1" puts in a
  // one-digit count, and two blanks read as 0. MARR2.DAT holds a header record and one marriage,
  // so cutting 3 bytes leaves its second record short, the one the message names.
  const Case cases[] = {
      {"NAME2.DAT", 0, " 5", "NAME2.DAT announces 5 names but holds only 4."},
      {"INDIV2.DAT", 0, " 1", "INDIV2.DAT announces 1 individuals but holds 2."},
      {"MARR2.DAT", 0, "  ", "MARR2.DAT announces 0 marriages but holds 1."},
      {"MARR2.DAT", 2 * MarriageLength - 3, nullptr, "MARR2.DAT ends inside record 2."},
      {"INDIV2.DAT", 10, nullptr, "INDIV2.DAT has a header of 10 bytes, fewer than 21."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write(dir.path().string(), smallDatabase());
    auto bytes = readBytes(dir / c.file);
    // A null count means the case truncates the file to keep bytes instead of rewriting the count.
    if (c.count != nullptr) {
      std::copy_n(c.count, 2, bytes.begin());
    } else {
      bytes.resize(c.keep);
    }
    // Written back whole, in place of the file the sample wrote.
    talven::testing::writeBytes(dir / c.file, bytes);
    auto result = runCheck(dir.path().string());
    EXPECT_EQ(result.status, CheckProblems) << c.problem;
    auto lines = linesOf(result.out);
    // Only presence is required, since one change can raise further lines as well.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.problem), lines.end()) << result.out;
  }
}

TEST(CheckTest, CannotReadAMissingFile) {
  TempDir dir;
  write(dir.path().string(), smallDatabase());
  std::filesystem::remove(dir / "MARR2.DAT");
  // The message must show the directory exactly as passed, trailing backslash included, then
  // MARR2.DAT and the system's reason text.
  std::string path = dir.path().string() + "\\MARR2.DAT";
  auto result = runCheck(dir.path().string() + "\\");
  // A missing file gives CheckUnreadable on standard error, not a problem report.
  EXPECT_EQ(result.status, CheckUnreadable);
  EXPECT_EQ(result.err, "Cannot open " + path + ": No such file or directory\n");
}

TEST(DumpTest, PrintsNamesWithUsesAndRecordFields) {
  TempDir dir;
  SampleDatabase database = smallDatabase();
  // A control byte in a name, so the dump must print it escaped as \x01 instead of raw.
  database.names[3].text = "Ad\x01ms";
  write(dir.path().string(), database);
  PosixFileSystem fs;
  std::ostringstream names, individuals, err;
  // Each names row holds number, left and right links, use count and text; the counts 0, 2, 1, 2
  // follow from smallDatabase's references.
  EXPECT_EQ(dumpDatabase(fs, dir.path().string(), DumpWhat::Names, names, err), 0);
  EXPECT_EQ(names.str(),
            "# number left right uses name\n"
            "1 2 3 0 NAME\n"
            "2 4 0 2 Baker\n"
            "3 0 0 1 Smith\n"
            "4 0 0 2 Ad\\x01ms\n");
  // The stream called individuals receives the marriage dump: the zero-filled status byte prints
  // as "-" and the five name fields as numbers, the last holding name 3 from offset 21.
  EXPECT_EQ(dumpDatabase(fs, dir.path().string(), DumpWhat::Marriages, individuals, err), 0);
  EXPECT_EQ(individuals.str(), "# number status n1 n2 n3 n4 n5\n1 - 0 0 0 0 3\n");
  EXPECT_EQ(err.str(), "");
}

// Status and captured streams of one restore, recover or diff call.
struct SettleRun {
  int status;
  std::string out;
  std::string err;
};

// dosPath is the directory in the form these commands take; it ends in a separator, since later
// tests append file names straight onto it.
SettleRun restore(const TempDir& dir) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  int status = restoreDatabase(fs, dir.dosPath(), out, err);
  return {status, out.str(), err.str()};
}

// A database with a rewritten set as .DAT and the set before it as .OLD.
void layBothSets(const TempDir& dir) {
  // Writes one sample, renames its three .DAT files to .OLD, then writes a second sample with 60
  // names instead of 40 as .DAT, so the two sets differ and a swap can be seen.
  write(dir.dosPath(), makeSample({40, 30, 10, 7, true}));
  for (const char* base : {"NAME2", "INDIV2", "MARR2"}) {
    std::filesystem::rename(dir / (std::string(base) + ".DAT"), dir / (std::string(base) + ".OLD"));
  }
  write(dir.dosPath(), makeSample({60, 30, 10, 8, true}));
}

// Reads one set's three files in a fixed order, so two results are equal only when all three files
// match byte for byte.
std::vector<std::vector<std::uint8_t>> setOf(const TempDir& dir, const char* extension) {
  std::vector<std::vector<std::uint8_t>> set;
  for (const char* base : {"NAME2", "INDIV2", "MARR2"}) {
    set.push_back(readBytes(dir / (std::string(base) + extension)));
  }
  return set;
}

TEST(RestoreTest, SwapsTheOldAndTheNewSetAndBackAgain) {
  TempDir dir;
  layBothSets(dir);
  const auto olds = setOf(dir, ".OLD"), dats = setOf(dir, ".DAT");
  // The first restore must put the former .OLD bytes in .DAT and the former .DAT bytes in .OLD;
  // the second must undo that exactly.
  SettleRun first = restore(dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(setOf(dir, ".DAT"), olds);
  EXPECT_EQ(setOf(dir, ".OLD"), dats);
  SettleRun second = restore(dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(setOf(dir, ".DAT"), dats);
  EXPECT_EQ(setOf(dir, ".OLD"), olds);
  // After both runs no journal and no NAME2.NEW may remain.
  EXPECT_FALSE(std::filesystem::exists(dir / "TALVEN.JNL"));
  EXPECT_FALSE(std::filesystem::exists(dir / "NAME2.NEW"));
}

TEST(RestoreTest, RefusesWithAReasonAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    const char* reason;
  };
  // Each spoil leaves a state restore must refuse: a missing .OLD, an .OLD that is not a database
  // file or is shorter than its own header announces, a leftover .NEW file, or a journal from an
  // interrupted rewrite, which must point the user to recover.
  const Case cases[] = {
      {"a .OLD file missing", [](const TempDir& d) { std::filesystem::remove(d / "MARR2.OLD"); },
       "MARR2.OLD is missing"},
      {"a .OLD file that is not a database file",
       [](const TempDir& d) {
         testing::writeBytes(d / "INDIV2.OLD", {'h', 'i'});
       },
       "INDIV2.OLD is not a database file"},
      {"a .OLD file shorter than its header says",
       [](const TempDir& d) { std::filesystem::resize_file(d / "NAME2.OLD", 21 * 5); },
       "NAME2.OLD is not a database file"},
      {"a .NEW file in the way",
       [](const TempDir& d) { testing::writeBytes(d / "NAME2.NEW", {1}); },
       "NAME2.NEW is in the way"},
      {"an interrupted rewrite waiting",
       [](const TempDir& d) { testing::writeBytes(d / "TALVEN.JNL", {'T'}); }, "recover"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    layBothSets(dir);
    c.spoil(dir);
    std::vector<std::string> before;
    // Snapshot of every entry as name and size, taken after spoiling so that only what restore
    // itself does is compared.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      before.push_back(entry.path().filename().string() + ":" +
                       std::to_string(std::filesystem::file_size(entry.path())));
    }
    SettleRun run = restore(dir);
    // A refusal is status 1, and the reason text must appear somewhere in standard error.
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      after.push_back(entry.path().filename().string() + ":" +
                      std::to_string(std::filesystem::file_size(entry.path())));
    }
    // directory_iterator gives no fixed order, so both lists are sorted. Names and sizes catch
    // added, removed, renamed and resized files but not same-size rewrites.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.what;
  }
}

TEST(RecoverTest, TellsWhenThereIsNothingToDoAndRefusesADamagedJournal) {
  TempDir dir;
  write(dir.dosPath(), makeSample({40, 30, 10, 7, true}));
  PosixFileSystem fs;
  std::ostringstream out, err;
  // With no journal present recover exits 0 and says "Nothing to recover".
  EXPECT_EQ(recoverDatabase(fs, dir.dosPath(), false, out, err), 0);
  EXPECT_NE(out.str().find("Nothing to recover"), std::string::npos);
  // A journal not in the expected form must be refused with status 2, left in place, and reported
  // as changing nothing. The streams are reused, so these finds search the text of both calls.
  testing::writeBytes(dir / "TALVEN.JNL", {'n', 'o', 't', '\n', 'e', 'n', 'd', '\n'});
  EXPECT_EQ(recoverDatabase(fs, dir.dosPath(), false, out, err), 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "TALVEN.JNL"));
  EXPECT_NE(err.str().find("Nothing has been changed"), std::string::npos) << err.str();
}

TEST(SettleLockTest, WritingCommandsWaitForNoOneAndTouchNothingWhileARunHoldsTheDirectory) {
  TempDir dir;
  layBothSets(dir);
  PosixFileSystem holder;
  bool busy = false;
  std::string error;
  // The lock lives as long as the lock object, the whole test; the restore and recover below use
  // their own PosixFileSystem objects and must meet it.
  auto lock = holder.lockDirectory(dir.dosPath(), busy, error);
  ASSERT_TRUE(lock) << error;
  const auto dats = setOf(dir, ".DAT");
  // restore must return status 1 at once rather than wait, or the test would hang, and must leave
  // the .DAT set as it was.
  SettleRun run = restore(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("another TALVEN run"), std::string::npos) << run.err;
  EXPECT_EQ(setOf(dir, ".DAT"), dats);
  PosixFileSystem fs;
  std::ostringstream out, err;
  // recoverDatabase is refused with status 1 as well while the directory is held.
  EXPECT_EQ(recoverDatabase(fs, dir.dosPath(), true, out, err), 1);
}

TEST(DiffTest, ComparesByMeaningAndRefusesSetsItCannotCompare) {
  PosixFileSystem fs;
  // Runs diffDatabase on the .OLD and .DAT sets in dir, captured like the settle commands.
  auto diff = [&](const TempDir& dir) {
    std::ostringstream out, err;
    int status = diffDatabase(fs, dir.dosPath(), out, err);
    return SettleRun{status, out.str(), err.str()};
  };
  {
    // The same set twice: nothing changed.
    TempDir dir;
    // The .DAT files are copied, not renamed, so the two sets are identical and each of the three
    // sections must say none.
    write(dir.dosPath(), makeSample({40, 30, 10, 7, true}));
    for (const char* f : {"NAME2", "INDIV2", "MARR2"}) {
      std::filesystem::copy_file(dir / (std::string(f) + ".DAT"), dir / (std::string(f) + ".OLD"));
    }
    SettleRun same = diff(dir);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out,
              "References that name another name now:\n  none\nNames gone:\n  none\n"
              "Spelling changed:\n  none\n");
  }
  {
    TempDir dir;
    write(dir.dosPath(), makeSample({40, 30, 10, 7, true}));
    // Only .DAT files exist, so diff cannot compare: status 2, with NAME2.OLD named on standard
    // error.
    SettleRun missing = diff(dir);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("NAME2.OLD"), std::string::npos) << missing.err;
  }
  {
    TempDir dir;
    layBothSets(dir);  // sets of different databases: not comparable
    // Overwrites the .DAT set with a sample of 31 individuals instead of 30; this pair must be
    // refused with status 1 as not one database before and after a single rewrite.
    write(dir.dosPath(), makeSample({60, 31, 10, 8, true}));
    SettleRun other = diff(dir);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("not a database before and after one rewrite"), std::string::npos);
  }
  {
    TempDir dir;
    layBothSets(dir);
    // Cuts INDIV2.OLD to 281 bytes, short of its 30 announced individuals, so diff must call the
    // set damaged with status 2.
    std::filesystem::resize_file(dir / "INDIV2.OLD", 92 * 3 + 5);
    SettleRun damaged = diff(dir);
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("damaged"), std::string::npos) << damaged.err;
  }
}

TEST(PreviewTest, ShowsWhatLoadingWillDoAndWritesNothing) {
  TempDir dir;
  testing::FixtureDatabase db;
  // Six names numbered 1 to 6, and makeIndividual lists name numbers, so the two individuals give
  // SMITH two uses and Smith, MACDONALD and the fifth name one each, leaving NAME and UNUSED at
  // zero.
  db.names = {"NAME", "SMITH", "Smith", "MACDONALD", "M\x9aLLER", "UNUSED"};
  db.individuals = {testing::makeIndividual({2, 2, 3}), testing::makeIndividual({4, 5})};
  db.write(dir.path());
  // The capitalisation makes MacDonald; this family writes Macdonald.
  const std::string dictionary = "Macdonald\r\n";
  // Written with a CR LF end; its line number, 1, appears in the "Changed by" column below.
  testing::writeBytes(dir / "TALVEN.DCT", {dictionary.begin(), dictionary.end()});
  // Lists each entry as name and size, sorted, to show afterwards that previewing wrote nothing.
  auto listing = [&] {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      files.push_back(entry.path().filename().string() + ":" +
                      std::to_string(std::filesystem::file_size(entry.path())));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = listing();
  PosixFileSystem fs;
  std::ostringstream out, err;
  // Empty options give the text report with capitalisation on, as its second line states.
  ASSERT_EQ(previewDatabase(fs, dir.dosPath(), {}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "What loading will do to the names of " + dir.dosPath() +
                "\n(capitalisation: yes; nothing is written)\n\n"
                "Spellings that change (6):\n"
                "  Old name          New name          Changed by            Uses\n"
                "  NAME              Name              capitalisation        0\n"
                "  SMITH             Smith             capitalisation        2\n"
                "  MACDONALD         MacDonald         capitalisation        1\n"
                "  MacDonald         Macdonald         dictionary line 1     1\n"
                "  M\u00dcLLER            M\u00dcller            capitalisation        1\n"
                "  UNUSED            Unused            capitalisation        0\n"
                "\nNames that become identical apart from case, to merge (1 groups):\n"
                "   Smith (2)  Smith (1)\n"
                "\nNames left with an accented capital after the first letter (1); a "
                "dictionary line fixes each (talven-db dictionary DIR --suggest):\n"
                "  M\u00dcller            M\u00fcller            1\n"
                "\nNames used by no one, cleared at the commit: 1\n");
  std::ostringstream csv;
  // The second options field set gives CSV rows ending in CR LF, with the same findings as the
  // text report.
  ASSERT_EQ(previewDatabase(fs, dir.dosPath(), {false, true}, csv, err), 0);
  EXPECT_NE(csv.str().find("spelling,MacDonald,Macdonald,dictionary line 1,1\r\n"),
            std::string::npos)
      << csv.str();
  EXPECT_NE(csv.str().find("duplicates 1,,Smith,,2\r\n"), std::string::npos) << csv.str();
  // Neither preview may create, remove or resize any file.
  EXPECT_EQ(listing(), before);

  std::ostringstream none, why;
  // dosPath ends in a separator, so this names a directory inside dir that does not exist; preview
  // returns 2.
  EXPECT_EQ(previewDatabase(fs, dir.dosPath() + "nothing-here", {}, none, why), 2);
  EXPECT_NE(why.str().find("no such directory"), std::string::npos);
  // A dictionary no list of names could fill is refused unread.
  std::filesystem::resize_file(dir / "TALVEN.DCT", 100000u * 10 * 1024);
  EXPECT_EQ(previewDatabase(fs, dir.dosPath(), {}, none, why), 2);
  EXPECT_NE(why.str().find("not a dictionary"), std::string::npos) << why.str();
  std::filesystem::remove(dir / "TALVEN.DCT");
  // With the dictionary gone, a NAME2.DAT cut short must be refused as well, naming that file.
  std::filesystem::resize_file(dir / "NAME2.DAT", 21 * 3);
  EXPECT_EQ(previewDatabase(fs, dir.dosPath(), {}, none, why), 2);
  EXPECT_NE(why.str().find("NAME2.DAT"), std::string::npos) << why.str();
}

}  // namespace
}  // namespace talven::db

// --- talven-db capitalise and talven-db dictionary ----------------------

namespace talven::db {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Status and streams of one capitalise or dictionary command.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Copies the text's bytes, so file contents can be written from literals that hold raw high bytes.
Bytes bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Reads a file back as a string so its exact bytes, line ends included, can be compared with a
// literal.
std::string fileText(const std::filesystem::path& file) {
  const Bytes bytes = readBytes(file);
  return {bytes.begin(), bytes.end()};
}

// A database whose NAME2.DAT holds the root name and then these names:
// the dictionary commands read nothing else.
void layNames(const TempDir& dir, std::vector<std::string> names) {
  // The given names follow the root name, so a list of five gives a database of six names, the
  // count the check report prints.
  testing::FixtureDatabase database;
  database.names = {"NAME"};
  database.names.insert(database.names.end(), names.begin(), names.end());
  database.write(dir.path());
}

// Each runner below calls one dictionary command on dir.dosPath() with a fresh PosixFileSystem and
// captures its status and streams.
Ran checkDictionaryOf(const TempDir& dir) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  const int status = checkDictionary(fs, dir.dosPath(), out, err);
  return {status, out.str(), err.str()};
}

Ran suggestFor(const TempDir& dir) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  const int status = suggestDictionary(fs, dir.dosPath(), out, err);
  return {status, out.str(), err.str()};
}

// A null from makes the command install its starter lines; otherwise from is the path of a file of
// lines to add. Taking any FileSystem lets a failing one be passed in.
Ran install(FileSystem& fs, const TempDir& dir, const std::string* from = nullptr) {
  std::ostringstream out, err;
  const int status = installDictionary(fs, dir.dosPath(), from, out, err);
  return {status, out.str(), err.str()};
}

// The same install on the real file system.
Ran install(const TempDir& dir, const std::string* from = nullptr) {
  PosixFileSystem fs;
  return install(fs, dir, from);
}

TEST(CapitaliseCommand, PrintsEachLineAsLoadingCapitalisesIt) {
  struct Case {
    const char* what;
    std::string in;
    bool capitalise;
    std::string out;
    int status;
    const char* said;  // on standard error, when anything
  };
  // Traced from the cases: CR LF input comes out with LF ends; two-letter names stay as typed;
  // over-long lines are cut to 16 characters with status 1 while later lines still go through; a
  // line with a character code page 437 lacks is echoed unchanged with status 1; a last line
  // without an end gets one. With capitalise false, "smith" stays while "SMITH" still becomes
  // "Smith".
  const Case cases[] = {
      {"the Mac rule", "MACK\nMACY\nMACIAS\n", true, "MacK\nMacY\nMacIas\n", 0, nullptr},
      {"two letters left as typed", "AL\r\ned\n", true, "AL\ned\n", 0, nullptr},
      {"blanks, marks, particles", "DE LA CRUZ\nO'BRIEN\nSMITH-JONES\n", true,
       "de La Cruz\nO'Brien\nSmith-Jones\n", 0, nullptr},
      {"numerals", "III\nVII\n", true, "III\nVii\n", 0, nullptr},
      {"the first letter forced or left", "smith\n", true, "Smith\n", 0, nullptr},
      {"--no-capitalise", "smith\nSMITH\n", false, "smith\nSmith\n", 0, nullptr},
      {"UTF-8 through code page 437 and back",
       "M\xC3\x9CLLER\n\xC3\x9C"
       "BEL\n",
       true,
       "M\xC3\x9Cller\n\xC3\x9C"
       "bel\n",
       0, nullptr},
      {"code page 437 bytes stay bytes", "M\x9ALLER\n", true, "M\x9Aller\n", 0, nullptr},
      {"a byte-order mark is not part of the name", "\xEF\xBB\xBFSMITH\n", true, "Smith\n", 0,
       nullptr},
      {"empty lines and a last line without an end", "\n\nSMITH", true, "\n\nSmith\n", 0, nullptr},
      {"trailing blanks go, as in the name field", "SMITH     \n", true, "Smith\n", 0, nullptr},
      {"cut to the 16 characters of a name", "ABCDEFGHIJKLMNOPQRS\nSMITH\n", true,
       "Abcdefghijklmnop\nSmith\n", 1, "line 1 is longer than the 16 characters"},
      {"a character code page 437 lacks", "\xC5\x81UKASZ\nSMITH\n", true, "\xC5\x81UKASZ\nSmith\n",
       1, "code page 437 has no \"\xC5\x81\""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.in);
    std::ostringstream out, err;
    // The status must match, and every line, including those after a failing one, must be printed
    // as expected.
    EXPECT_EQ(capitaliseLines(in, out, err, c.capitalise), c.status) << c.what;
    EXPECT_EQ(out.str(), c.out) << c.what;
    // A null said means standard error must stay empty; otherwise only that fragment must appear
    // in it.
    if (c.said == nullptr) {
      EXPECT_EQ(err.str(), "") << c.what;
    } else {
      EXPECT_NE(err.str().find(c.said), std::string::npos) << c.what << ": " << err.str();
    }
  }
}

TEST(DictionaryCheck, ReportsEachKindOfProblemInLineOrder) {
  TempDir dir;
  // With the root name the database holds six names, the count the report states.
  layNames(dir, {"SMITH", "MCDONALD-SMITHFI", "MACK", "M\x9ALLER", "JONES"});
  // Nine CR LF lines: 1 and 6 differ only in case, 2 exceeds 16 characters, 3 has a character code
  // page 437 lacks, 4 and 9 meet no name (9 because of its leading blank), 7 and 8 repeat, and 5
  // meets a name and so yields no finding.
  testing::writeBytes(dir / "TALVEN.DCT",
                      bytesOf("Smith\r\n"
                              "McDonald-Smithfield\r\n"
                              "\xC5\x81ukasz\r\n"
                              "Smyth\r\n"
                              "M\xC3\xBCller\r\n"  // meets MÜLLER by the accented pairs
                              "SMITH\r\n"
                              "Mack\r\n"
                              "Mack\r\n"
                              " Jones\r\n"));
  const Ran ran = checkDictionaryOf(dir);
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(ran.out,
            "Checked " + dir.dosPath() +
                "TALVEN.DCT (UTF-8, 9 lines) against the 6 names of the database.\n"
                "lines 1 and 6 give one name different letter case (\"Smith\", \"SMITH\"): line 6 "
                "is applied last and wins\n"
                "line 2: \"McDonald-Smithfield\" is 19 characters long; TALVEN uses the first 16: "
                "\"McDonald-Smithfi\"\n"
                "line 3: \"\xC5\x81ukasz\": code page 437 has no \"\xC5\x81\", so TALVEN skips the "
                "whole line\n"
                "line 4: \"Smyth\" matches no name in the database\n"
                "lines 7 and 8 both give \"Mack\"; one line is enough\n"
                "line 9: \" Jones\" matches no name in the database\n"
                "6 problems.\n");
  EXPECT_EQ(ran.err, "");
}

TEST(DictionaryCheck, MatchesAsTheProgramDoesAndExitsZeroWhenClean) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string dictionary;
    int status;
    const char* found;
  };
  // Each case lays names and a dictionary and expects a status and a fragment of the report.
  // Matching ignores the case of A-Z, pairs accented capitals with their small letters but not
  // with plain letters, compares only the first 16 characters and ignores trailing blanks; the
  // report names the encoding it read, here code page 437.
  const Case cases[] = {
      {"every line meets a name", {"SMITH", "MACK"}, "Smith\nMack\n", 0, "No problems"},
      {"any letter case of A-Z", {"smith"}, "SMITH\r\n", 0, "No problems"},
      {"an accented capital meets its small letter",
       {"M\x9ALLER"},
       "M\xC3\xBCller\n",
       0,
       "No problems"},
      {"code page 437 text", {"M\x9ALLER"}, "M\x81ller\r\n", 0, "(code page 437, 1 line)"},
      {"an accented letter is not its plain letter",
       {"M\x9ALLER"},
       "Muller\n",
       1,
       "line 1: \"Muller\" matches no name"},
      {"the first 16 characters meet",
       {"MCDONALD-SMITHFI"},
       "McDonald-Smithfield\n",
       1,
       "uses the first 16"},
      {"trailing blanks beyond 16 change nothing",
       {"SMITH"},
       "Smith                \n",
       0,
       "No problems"},
      {"accented capitals collide with their small letters",
       {"M\x9ALLER"},
       "M\xC3\xBCller\nM\xC3\x9CLLER\n",
       1,
       "line 2 is applied last and wins"},
      {"lines equal in their first 16 characters collide",
       {"MCDONALD-SMITHFI"},
       "McDonald-Smithfield\nMcDonald-Smithfire\n",
       1,
       "lines 1 and 2 both give \"McDonald-Smithfi\""},
  };
  // A fresh directory per case, so no dictionary or name carries over.
  for (const Case& c : cases) {
    TempDir dir;
    layNames(dir, c.names);
    testing::writeBytes(dir / "TALVEN.DCT", bytesOf(c.dictionary));
    const Ran ran = checkDictionaryOf(dir);
    // Status 0 with "No problems" when every line meets its name, 1 when any finding is reported.
    EXPECT_EQ(ran.status, c.status) << c.what << ": " << ran.out << ran.err;
    EXPECT_NE(ran.out.find(c.found), std::string::npos) << c.what << ": " << ran.out;
  }
}

// Each refusal names its reason, and exits 2 without a finding.
TEST(DictionaryCommands, RefuseWhatTheyCannotReadWithExitTwo) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> lay;
    const char* reason;
  };
  const Bytes junk = [] {
    Bytes bytes;
    for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<std::uint8_t>((i * 7919) % 256));
    return bytes;
  }();
  // Every case must be refused before any finding: status 2, its reason on standard error and
  // nothing on standard output.
  const Case cases[] = {
      {"no dictionary", [](const TempDir& d) { layNames(d, {"SMITH"}); }, "has no TALVEN.DCT"},
      {"binary junk",
       [&](const TempDir& d) {
         layNames(d, {"SMITH"});
         testing::writeBytes(d / "TALVEN.DCT", junk);
       },
       "is not a text file: line 1 holds the control byte 0x00"},
      {"a control byte further on",
       [](const TempDir& d) {
         layNames(d, {"SMITH"});
         testing::writeBytes(d / "TALVEN.DCT", bytesOf("Smith\r\nJo\x01nes\r\n"));
       },
       "line 2 holds the control byte 0x01"},
      {"larger than any dictionary",
       [](const TempDir& d) {
         layNames(d, {"SMITH"});
         // Grows by 7-byte lines until the size passes MaxDictionaryBytes, so the text ends at
         // most 7 bytes past the limit.
         std::string big;
         while (big.size() <= static_cast<std::size_t>(MaxDictionaryBytes)) big += "Smith\r\n";
         testing::writeBytes(d / "TALVEN.DCT", bytesOf(big));
       },
       "not a dictionary"},
      {"a damaged name file",
       [](const TempDir& d) {
         layNames(d, {"SMITH", "JONES"});
         // Cut to 42 bytes after three names were written, so the name file no longer holds what
         // it was given.
         std::filesystem::resize_file(d / "NAME2.DAT", 21 * 2);
         testing::writeBytes(d / "TALVEN.DCT", bytesOf("Smith\r\n"));
       },
       "NAME2.DAT"},
      {"no database",
       [](const TempDir& d) { testing::writeBytes(d / "TALVEN.DCT", bytesOf("Smith\r\n")); },
       "NAME2.DAT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.lay(dir);
    const Ran ran = checkDictionaryOf(dir);
    EXPECT_EQ(ran.status, 2) << c.what << ": " << ran.out;
    EXPECT_NE(ran.err.find(c.reason), std::string::npos) << c.what << ": " << ran.err;
    // A refusal writes nothing to standard output.
    EXPECT_EQ(ran.out, "") << c.what;
  }
  PosixFileSystem fs;
  std::ostringstream out, err;
  // A directory that does not exist is refused with status 2 by all three commands; the streams
  // are reused, so the reason is checked only for the first.
  EXPECT_EQ(checkDictionary(fs, "/no/such/directory/", out, err), 2);
  EXPECT_NE(err.str().find("no such directory"), std::string::npos) << err.str();
  EXPECT_EQ(suggestDictionary(fs, "/no/such/directory/", out, err), 2);
  EXPECT_EQ(installDictionary(fs, "/no/such/directory/", nullptr, out, err), 2);
}

// 100,000 lines of 10 KB: refused from the file's size, before any of it
// is read, by every command that reads a dictionary.
TEST(DictionaryCommands, RefuseAHugeDictionaryFromItsSizeAlone) {
  TempDir dir;
  layNames(dir, {"M\x9ALLER"});
  {
    // A real first part of 100 lines, each 10 KB including its CR LF.
    std::ofstream huge(dir / "TALVEN.DCT", std::ios::binary);
    const std::string line = std::string(10 * 1024 - 2, 'x') + "\r\n";
    for (int i = 0; i < 100; ++i) huge << line;
  }
  // The rest of the gigabyte as a hole: the refusal goes by the size, and a
  // test must not fill the disk it runs on.
  std::filesystem::resize_file(dir / "TALVEN.DCT", 100000u * 10 * 1024);
  // Confirms the resize took, so the refusals below go by the full 1,024,000,000 bytes.
  ASSERT_EQ(std::filesystem::file_size(dir / "TALVEN.DCT"), 100000u * 10 * 1024);
  const Ran check = checkDictionaryOf(dir);
  EXPECT_EQ(check.status, 2);
  // The check names the exact size, 100000 * 10 * 1024 = 1,024,000,000.
  EXPECT_NE(check.err.find("is 1024000000 bytes long: not a dictionary"), std::string::npos)
      << check.err;
  // Suggesting and installing the starter lines also read the dictionary, and both must refuse
  // with 2.
  EXPECT_EQ(suggestFor(dir).status, 2);
  EXPECT_EQ(install(dir).status, 2);
  const std::string from = (dir / "TALVEN.DCT").string();
  TempDir other;
  layNames(other, {"SMITH"});
  // The huge file as a source for another directory: refused, and no TALVEN.DCT may be created
  // there.
  const Ran fromHuge = install(other, &from);
  EXPECT_EQ(fromHuge.status, 2);
  EXPECT_NE(fromHuge.err.find("not a dictionary"), std::string::npos) << fromHuge.err;
  EXPECT_FALSE(std::filesystem::exists(other / "TALVEN.DCT"));
}

TEST(DictionarySuggest, PrintsALineForEachNameWithAnAccentedCapitalInside) {
  TempDir dir;
  // Loaded, these are MÜller, JosÉ, Übel, ÅngstrÖm, Müller and Smith.
  layNames(dir, {"M\x9ALLER", "JOS\x90",
                 "\x9A"
                 "BEL",
                 "\x8FNGSTR\x99M", "M\x81LLER", "SMITH"});
  // Only names with an accented capital after the first letter get a line: Übel's capital comes
  // first, Müller's inner letter is already small, and Smith has none. The lines come out in
  // UTF-8.
  const Ran bare = suggestFor(dir);
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out,
            "Jos\xC3\xA9\n"
            "M\xC3\xBCller\n"
            "\xC3\x85ngstr\xC3\xB6m\n");
  // What the dictionary already says, in any letter case, is left out.
  testing::writeBytes(dir / "TALVEN.DCT", bytesOf("\x8Fngstr\x94m\r\nJOS\x90\r\n"));
  // Only Müller remains; the two lines given in code page 437 bytes still count as present.
  const Ran told = suggestFor(dir);
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(told.out, "M\xC3\xBCller\n");
  // Suggested lines installed, nothing is left to suggest, and the check
  // finds every line meeting its name.
  std::filesystem::remove(dir / "TALVEN.DCT");
  testing::writeBytes(dir / "suggested.txt", bytesOf(bare.out));
  const std::string from = (dir / "suggested.txt").string();
  // Installs the bare suggestions into the directory, which no longer has a dictionary; afterwards
  // nothing is left to suggest and the check finds no problems.
  ASSERT_EQ(install(dir, &from).status, 0);
  EXPECT_EQ(suggestFor(dir).out, "");
  EXPECT_EQ(checkDictionaryOf(dir).status, 0) << checkDictionaryOf(dir).out;
}

TEST(DictionaryInstall, AddsOnlyNewNamesAndKeepsTheFilesEncodingAndLineEnds) {
  struct Case {
    const char* what;
    const char* existing;  // nullptr: no TALVEN.DCT yet
    std::string from;
    std::string expected;
    const char* report;
  };
  // Traced from the cases: a new file is UTF-8 with CR LF; an existing file keeps its encoding,
  // its LF or CR LF ends (a file with no line end at all gets CR LF), its byte-order mark and
  // empty lines; a last line without an end gets one first; lines already there apart from case,
  // accented capitals or characters past 16 are not added; repeats within the source go in once;
  // lines code page 437 cannot hold are left out and counted.
  const Case cases[] = {
      {"a new file is UTF-8 with CR LF", nullptr, "Mack\nM\xC3\xBCller\n",
       "Mack\r\nM\xC3\xBCller\r\n", "Added 2 lines to "},
      {"existing lines win, compared apart from letter case", "MacK\nm\xC3\xBCller\n",
       "Mack\nM\xC3\xBCller\nSmith\n", "MacK\nm\xC3\xBCller\nSmith\n", "Added 1 line to "},
      {"accented capitals count as their small letters", "M\xC3\x9CLLER\r\n",
       "M\xC3\xBCller\r\nJones\r\n", "M\xC3\x9CLLER\r\nJones\r\n",
       "1 already there apart from letter case"},
      {"a code page 437 file gets code page 437 bytes", "M\x81ller\r\n",
       "\xC3\x85ngstr\xC3\xB6m\nM\xC3\xBCller\n", "M\x81ller\r\n\x8Fngstr\x94m\r\n",
       "Added 1 line to "},
      {"a code page 437 source into a UTF-8 file", "Smith\n", "\x8Fngstr\x94m\r\n",
       "Smith\n\xC3\x85ngstr\xC3\xB6m\n", "Added 1 line to "},
      {"LF stays LF, and a last line without an end gets one", "Adams\nSmith", "Jones\n",
       "Adams\nSmith\nJones\n", "Added 1 line to "},
      {"a single line without an end: CR LF", "Smith", "Jones\n", "Smith\r\nJones\r\n",
       "Added 1 line to "},
      {"the byte-order mark and empty lines stay", "\xEF\xBB\xBFSmith\r\n\r\n", "Jones\n",
       "\xEF\xBB\xBFSmith\r\n\r\nJones\r\n", "Added 1 line to "},
      {"a name repeated in the source goes in once", nullptr, "Mack\nMACK\nMack\n", "Mack\r\n",
       "2 repeating an earlier line"},
      {"the first 16 characters decide", "McDonald-Smithfield\r\n", "MCDONALD-SMITHFIX\n",
       "McDonald-Smithfield\r\n", "Nothing added to "},
      {"a line code page 437 cannot hold is left out", nullptr, "\xC5\x81ukasz\nMack\n", "Mack\r\n",
       "1 that code page 437 cannot hold"},
  };
  // The only database name is SMITH in every case, so lines are added whether or not they meet a
  // name, as Mack and Jones show.
  for (const Case& c : cases) {
    TempDir dir;
    layNames(dir, {"SMITH"});
    if (c.existing != nullptr) testing::writeBytes(dir / "TALVEN.DCT", bytesOf(c.existing));
    testing::writeBytes(dir / "lines.txt", bytesOf(c.from));
    const std::string from = (dir / "lines.txt").string();
    const Ran ran = install(dir, &from);
    EXPECT_EQ(ran.status, 0) << c.what << ": " << ran.err;
    EXPECT_EQ(fileText(dir / "TALVEN.DCT"), c.expected) << c.what;
    EXPECT_NE(ran.out.find(c.report), std::string::npos) << c.what << ": " << ran.out;
    // TALVEN.DCN, the temporary file, must not remain after a successful install.
    EXPECT_FALSE(std::filesystem::exists(dir / "TALVEN.DCN")) << c.what;
  }
}

TEST(DictionaryInstall, TheStarterDictionaryGoesInOnceAndKeepsTheFilesPermissions) {
  TempDir dir;
  layNames(dir, {"MACK"});
  // The file's own line, MACK, equals the starter's Mack apart from case, so one starter line is
  // already there.
  testing::writeBytes(dir / "TALVEN.DCT", bytesOf("MACK\r\n"));
  // Unusual permissions, so the test can see the rewritten file keep them.
  std::filesystem::permissions(dir / "TALVEN.DCT", std::filesystem::perms(0640));
  const Ran first = install(dir);
  ASSERT_EQ(first.status, 0) << first.err;
  std::size_t starterLines = 0;
  // Counts the newlines in the starter text, its line count when every line ends with one; one
  // fewer lines are added because Mack is already there.
  for (char c : starterDictionary()) starterLines += c == '\n';
  EXPECT_NE(first.out.find("Added " + std::to_string(starterLines - 1) + " lines"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("1 already there"), std::string::npos) << first.out;
  const std::string installed = fileText(dir / "TALVEN.DCT");
  EXPECT_TRUE(installed.starts_with("MACK\r\n")) << "the file's own line stays first";
  // MACK is not added again as Mack, and new lines take the file's CR LF ends, as the Macy match
  // shows.
  EXPECT_EQ(installed.find("\nMack\r"), std::string::npos) << "and is not added again";
  EXPECT_NE(installed.find("\r\nMacy\r\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(dir / "TALVEN.DCT").permissions(),
            std::filesystem::perms(0640));
  // A second install finds every starter line present, reports nothing added and leaves the bytes
  // as they were.
  const Ran again = install(dir);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("Nothing added"), std::string::npos) << again.out;
  EXPECT_EQ(fileText(dir / "TALVEN.DCT"), installed);
}

// The committed starter lines: each one usable, within 16 characters, the
// only line for its name, and a name that capitalisation gets wrong when
// it was typed in capitals (a line the rules get right would do nothing).
TEST(DictionaryInstall, EveryStarterLineFixesWhatCapitalisationGetsWrong) {
  const DictionaryText starter = parseDictionary(starterDictionary());
  ASSERT_GT(starter.lines.size(), 100u);
  std::set<std::string> keys;
  for (const DictionaryLine& line : starter.lines) {
    // Each line must be usable in code page 437; on failure the message shows its number and what
    // is missing.
    ASSERT_TRUE(line.usable) << line.number << ": " << line.missing;
    EXPECT_LE(line.text.size(), 16u) << line.text;
    // accentFoldedKey is the comparison key; insert returns false for a second line with the same
    // key, so each name may have only one line.
    EXPECT_TRUE(keys.insert(accentFoldedKey(line.text)).second) << line.text;
    // Rebuilds the name as typed in capitals: A-Z through asciiUpper, and each byte that
    // lowerAccented maps one of the listed bytes onto becomes that listed byte.
    std::string typed = line.text;
    for (char& c : typed) {
      const auto byte = static_cast<std::uint8_t>(c);
      c = asciiUpper(c);
      for (int capital : {128, 154, 144, 142, 143, 146, 153, 165}) {
        if (lowerAccented(static_cast<std::uint8_t>(capital)) == byte) {
          c = static_cast<char>(capital);
        }
      }
    }
    // Capitalising the typed form must not already give the line's text, or the line would change
    // nothing.
    EXPECT_NE(capitaliseName(typed, true), line.text) << line.text;
  }
  // These names must each have a line, and the names in the second list must have none.
  for (const char* name : {"Mack", "Macy", "Macias", "Al", "Ed", "Jr", "Sr", "VII", "VIII"}) {
    EXPECT_TRUE(keys.contains(accentFoldedKey(name))) << name;
  }
  for (const char* name : {"Mackenzie", "Maclean", "Macleod", "Mackay", "Van", "De", "La"}) {
    EXPECT_FALSE(keys.contains(accentFoldedKey(name))) << name;
  }
}

TEST(DictionaryInstall, RefusesBadInputAndALockedDirectoryChangingNothing) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    std::string from;  // empty: the starter lines
    int status;
    const char* reason;
  };
  // Each case spoils one thing: no NAME2.DAT, a source path that does not exist, a binary source
  // or dictionary, or a directory named TALVEN.DCN where the temporary file goes. Unreadable input
  // gives status 2; the blocked temporary gives 1.
  const Case cases[] = {
      {"not a database directory",
       [](const TempDir& d) { std::filesystem::remove(d / "NAME2.DAT"); }, "", 2,
       "holds no NAME2.DAT"},
      {"a source that is not there", [](const TempDir&) {}, "/no/such/file.txt", 2,
       "/no/such/file.txt"},
      {"a source of binary junk",
       [](const TempDir& d) {
         testing::writeBytes(d / "junk.bin", {0x7F, 'E', 'L', 'F', 2, 1, 0});
       },
       "junk.bin", 2, "is not a text file"},
      {"a dictionary of binary junk",
       [](const TempDir& d) {
         testing::writeBytes(d / "TALVEN.DCT", {'S', 0, 0, 0, 1});
       },
       "", 2, "is not a text file"},
      {"a directory where the temporary file goes",
       [](const TempDir& d) { std::filesystem::create_directory(d / "TALVEN.DCN"); }, "", 1,
       "is in the way"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    layNames(dir, {"SMITH"});
    // Unless a dictionary is already there, every case starts from a one-line TALVEN.DCT holding
    // Smith.
    if (!std::filesystem::exists(dir / "TALVEN.DCT")) {
      testing::writeBytes(dir / "TALVEN.DCT", bytesOf("Smith\r\n"));
    }
    c.spoil(dir);
    // Read after spoiling, so the comparison covers only what install does.
    const Bytes before = readBytes(dir / "TALVEN.DCT");
    // An empty from selects the starter lines, a path starting with / is used as given, and any
    // other names a file in dir.
    const std::string from =
        c.from.empty() || c.from.starts_with("/") ? c.from : (dir / c.from).string();
    const Ran ran = install(dir, c.from.empty() ? nullptr : &from);
    EXPECT_EQ(ran.status, c.status) << c.what << ": " << ran.out;
    EXPECT_NE(ran.err.find(c.reason), std::string::npos) << c.what << ": " << ran.err;
    // Every refusal must leave TALVEN.DCT byte for byte as it was.
    EXPECT_EQ(readBytes(dir / "TALVEN.DCT"), before) << c.what;
  }
  // A TALVEN run (or another command) holds the directory.
  TempDir dir;
  layNames(dir, {"SMITH"});
  PosixFileSystem holder;
  bool busy = false;
  std::string error;
  // The lock is held to the end of the test, so install must return 1 naming another TALVEN run,
  // and no dictionary may appear.
  auto lock = holder.lockDirectory(dir.dosPath(), busy, error);
  ASSERT_TRUE(lock) << error;
  const Ran locked = install(dir);
  EXPECT_EQ(locked.status, 1);
  EXPECT_NE(locked.err.find("another TALVEN run"), std::string::npos) << locked.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "TALVEN.DCT"));
}

// Passes everything to the real file system, but fails the n-th operation
// that writes, renames, removes or flushes, as a full disk or a failing
// device would.
class FailingFileSystem final : public FileSystem {
 public:
  // failAt_ is the 1-based number of the counted step to fail; only calls that go through failsNow
  // count, so reads, lookups, locking and free-space queries never do.
  explicit FailingFileSystem(long failAt) : failAt_(failAt) {}
  bool failedOne() const { return failed_; }

  // Counts one step and fails only when the count equals failAt_, so at most one step fails per
  // run and every later one goes through; with failAt 3 the third counted call fails. failed_ then
  // stays true for the test to read.
  bool failsNow(std::string& error) {
    if (++done_ != failAt_) return false;
    failed_ = true;
    error = "Input/output error (made to fail)";
    return true;
  }

  // Wraps a file opened for writing, so its writes, flushes and closes count as steps.
  class FailingFile final : public File {
   public:
    FailingFile(FailingFileSystem& fs, std::unique_ptr<File> real)
        : fs_(fs), real_(std::move(real)) {}
    std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
      return real_->readAt(offset, buffer);
    }
    // On the chosen step half the data reaches the real file first, so a torn write is on disk
    // when the failure is reported.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
      if (fs_.failsNow(error_)) {
        // Half the bytes reach the disk before the failure.
        (void)real_->writeAt(offset, data.first(data.size() / 2));
        return false;
      }
      return real_->writeAt(offset, data);
    }
    std::int64_t size() override { return real_->size(); }
    // The count comes first; on the failing step the real sync is skipped by the short-circuit.
    bool sync() override { return !fs_.failsNow(error_) && real_->sync(); }
    // The real file is closed even when this close is the failing step, and the call still reports
    // failure.
    bool close() override {
      const bool failed = fs_.failsNow(error_);
      return real_->close() && !failed;
    }
    // The injected message once set, otherwise the real file's own.
    const std::string& error() const override { return error_.empty() ? real_->error() : error_; }

   private:
    FailingFileSystem& fs_;
    std::unique_ptr<File> real_;
    std::string error_;
  };

  bool directoryExists(std::string_view path) override { return real_.directoryExists(path); }
  bool fileExists(std::string_view path) override { return real_.fileExists(path); }
  EntryKind entryKind(std::string_view path) override { return real_.entryKind(path); }
  std::string whyMissing(std::string_view path) override { return real_.whyMissing(path); }
  std::string hostDirectory(std::string_view path) override { return real_.hostDirectory(path); }
  // Opening for anything but reading is a counted step that can fail before the real open;
  // read-mode files come back unwrapped, so their reads never count.
  std::unique_ptr<File> open(std::string_view path, OpenMode mode, std::string& error) override {
    if (mode != OpenMode::Read && failsNow(error)) return nullptr;
    auto file = real_.open(path, mode, error);
    if (!file || mode == OpenMode::Read) return file;
    return std::make_unique<FailingFile>(*this, std::move(file));
  }
  // Each changing call below counts first and reaches the real file system only when it is not the
  // failing step.
  bool remove(std::string_view path, std::string& error) override {
    return !failsNow(error) && real_.remove(path, error);
  }
  bool rename(std::string_view from, std::string_view to, std::string& error) override {
    return !failsNow(error) && real_.rename(from, to, error);
  }
  bool replace(std::string_view from, std::string_view to, std::string& error) override {
    return !failsNow(error) && real_.replace(from, to, error);
  }
  bool syncDirectory(std::string_view directory, std::string& error) override {
    return !failsNow(error) && real_.syncDirectory(directory, error);
  }
  // Locking passes straight through, so the lock meets the real directory and other holders.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory, bool& busy,
                                               std::string& error) override {
    return real_.lockDirectory(directory, busy, error);
  }
  std::int64_t freeSpace(std::string_view directory) override { return real_.freeSpace(directory); }
  bool canChangeEntries(std::string_view directory) override {
    return real_.canChangeEntries(directory);
  }
  bool copyAttributes(std::string_view from, std::string_view to, std::string& error) override {
    return !failsNow(error) && real_.copyAttributes(from, to, error);
  }
  void holdInterruptions(bool hold) override { real_.holdInterruptions(hold); }

 private:
  // All calls end here; done_ is the number of counted steps so far and failed_ whether the chosen
  // one was reached.
  PosixFileSystem real_;
  long failAt_;
  long done_ = 0;
  bool failed_ = false;
};

// Whichever step fails, TALVEN.DCT is the old file or the new one whole,
// never a part of either, and no temporary file stays behind. A copy left
// by an install that was killed is no obstacle to the next one.
TEST(DictionaryInstall, AFailureAtAnyStepLeavesTheOldFileOrTheNewOneWhole) {
  const std::string old = "Smith\r\nJones\r\n";
  // The reference result: the same install on the real file system, old lines followed by the
  // starter lines.
  std::string whole;
  {
    TempDir dir;
    layNames(dir, {"SMITH"});
    testing::writeBytes(dir / "TALVEN.DCT", bytesOf(old));
    ASSERT_EQ(install(dir).status, 0);
    whole = fileText(dir / "TALVEN.DCT");
    ASSERT_GT(whole.size(), old.size());
  }
  long steps = 0;
  // Tries failAt 1, 2, 3 and so on until a run reaches no failing step, which means the install
  // completed every step.
  for (long failAt = 1;; ++failAt) {
    TempDir dir;
    layNames(dir, {"SMITH"});
    testing::writeBytes(dir / "TALVEN.DCT", bytesOf(old));
    // A stale temporary file each time, which the install must get past.
    testing::writeBytes(dir / "TALVEN.DCN", bytesOf("left by a killed install"));
    FailingFileSystem fs(failAt);
    const Ran ran = install(fs, dir);
    // No step failed, so the install must have succeeded with the whole new file and removed the
    // temporary.
    if (!fs.failedOne()) {
      EXPECT_EQ(ran.status, 0) << ran.err;
      EXPECT_EQ(fileText(dir / "TALVEN.DCT"), whole);
      EXPECT_FALSE(std::filesystem::exists(dir / "TALVEN.DCN"));
      break;
    }
    ++steps;
    // A failed step gives status 1, the injected message on standard error and nothing on standard
    // output.
    EXPECT_EQ(ran.status, 1) << "step " << failAt;
    EXPECT_NE(ran.err.find("made to fail"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "") << "step " << failAt;
    const std::string now = fileText(dir / "TALVEN.DCT");
    // The file must be the old one or the whole new one, never a torn mix, whatever half-write
    // reached the temporary.
    EXPECT_TRUE(now == old || now == whole) << "step " << failAt << ": " << now.size() << " bytes";
    // Only the flush of the directory comes after the new file is in place.
    const char* said = now == whole ? "a power cut" : "is unchanged";
    // "a power cut" when the new file is already in place, "is unchanged" otherwise.
    EXPECT_NE(ran.err.find(said), std::string::npos) << ran.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "TALVEN.DCN")) << "step " << failAt;
    // Stops the loop if the install never runs out of steps. The final count of 8 also holds only
    // while the new text goes out in a single writeAt call.
    ASSERT_LT(failAt, 50) << "the install never finished";
  }
  // remove, open, write, sync, close, copy attributes, replace, flush.
  EXPECT_EQ(steps, 8);
}

// Likely spellings of one name, two by two, with uses from the individuals;
// Mary and Mark are different names, and Name. equals only the root name,
// which the report leaves out.
SampleDatabase similarDatabase() {
  // Every link is 0, so the names form no search tree; each name's number is its position counted
  // from 1, and each use is one individual holding that number at IndividualNameFields[3]. Smith,
  // name 2, gets three individuals.
  SampleDatabase database;
  const std::vector<std::pair<std::string, int>> names = {
      {"NAME", 0},
      {"Smith", 3},
      {"SMYTH", 1},
      {"Catherine", 2},
      {"Katherine", 5},
      {"Pe\xA4"
       "a",
       1},
      {"PE\xA5"
       "A",
       0},
      {"Lee, Jr", 1},
      {"LEE, JR", 1},
      {"Mary", 4},
      {"Mark", 4},
      {"O\"Neil", 0},
      {"O\"NEIL", 2},
      {"Name.", 0},
  };
  for (const auto& [text, uses] : names) {
    database.names.push_back({0, text, 0});
    // Taken after push_back, so the first name, NAME, is number 1.
    const auto number = static_cast<std::uint16_t>(database.names.size());
    for (int u = 0; u < uses; ++u) {
      std::array<std::uint8_t, IndividualLength> individual{};
      writeNumber(individual, IndividualNameFields[3], number);
      database.individuals.push_back(individual);
    }
  }
  return database;
}

// Status and streams of one reportSimilar call.
struct SimilarRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the similar report on dir in the given format with a fresh file system.
SimilarRun similar(const std::string& dir, SimilarFormat format) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  int status = reportSimilar(fs, dir, format, out, err);
  return {status, out.str(), err.str()};
}

TEST(SimilarTest, PrintsGroupsMostUsedFirstAsTextAndAsCsv) {
  TempDir dir;
  write(dir.path().string(), similarDatabase());
  // Groups come with the most used name first inside each, a blank line between groups, then the
  // totals. Names are padded to 18 characters before their uses: Katherine gets 9 blanks, and the
  // fifth group's first name, four characters but five bytes in UTF-8, gets 14, so padding counts
  // characters. Mary and Mark form no group, and Name. is left out with the root.
  SimilarRun text = similar(dir.path().string(), SimilarFormat::Text);
  EXPECT_EQ(text.status, SimilarDone) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out,
            "Katherine         5\n"
            "Catherine         2\n"
            "\n"
            "Smith             3\n"
            "SMYTH             1\n"
            "\n"
            "O\"NEIL            2\n"
            "O\"Neil            0\n"
            "\n"
            "Lee, Jr           1\n"
            "LEE, JR           1\n"
            "\n"
            "Pe\xC3\xB1"
            "a              1\n"
            "PE\xC3\x91"
            "A              0\n"
            "\n"
            "5 groups, 10 names\n");
  // CSV has a header row, the group number on each row, fields passed through csvField and CR LF
  // ends: O"NEIL gets its quote doubled and "Lee, Jr" is quoted for its comma.
  SimilarRun csv = similar(dir.path().string(), SimilarFormat::Csv);
  EXPECT_EQ(csv.status, SimilarDone) << csv.err;
  EXPECT_EQ(csv.out,
            "group,name,uses\r\n"
            "1,Katherine,5\r\n1,Catherine,2\r\n"
            "2,Smith,3\r\n2,SMYTH,1\r\n"
            "3,\"O\"\"NEIL\",2\r\n3,\"O\"\"Neil\",0\r\n"
            "4,\"Lee, Jr\",1\r\n4,\"LEE, JR\",1\r\n"
            "5,Pe\xC3\xB1"
            "a,1\r\n5,PE\xC3\x91"
            "A,0\r\n");
}

TEST(SimilarTest, ShowsCodePage437AsUtf8AndQuotesCsvFieldsThatNeedIt) {
  const std::pair<std::string, std::string> texts[] = {
      {"Smith", "Smith"},
      {"M\x9A"
       "ller",
       "M\xC3\x9C"
       "ller"},                                                  // Ü
      {"\x80\x87\xA5\xE1", "\xC3\x87\xC3\xA7\xC3\x91\xC3\x9F"},  // Ç ç Ñ ß
      {"\x01\x7F\xFF", "\xE2\x98\xBA\xE2\x8C\x82\xC2\xA0"},      // pictures, no-break space
  };
  // utf8Text maps each code page 437 byte to its UTF-8 form, control-range bytes included.
  for (const auto& [cp437, utf8] : texts) EXPECT_EQ(utf8Text(cp437), utf8) << utf8;
  const std::pair<std::string, std::string> fields[] = {
      {"Smith", "Smith"},       {"Lee, Jr", "\"Lee, Jr\""}, {"O\"Neil", "\"O\"\"Neil\""},
      {" Smith", "\" Smith\""}, {"a\nb", "\"a\nb\""},       {"", ""},
  };
  // csvField quotes a field holding a comma, a quote (doubled inside), a leading blank or a
  // newline, and leaves the rest, the empty field included, bare.
  for (const auto& [field, quoted] : fields) EXPECT_EQ(csvField(field), quoted) << field;
}

TEST(SimilarTest, RefusesMissingAndDamagedDatabasesWithAReason) {
  TempDir dir;
  const std::string missing = dir.path().string() + "/missing";
  // A directory that does not exist: opening NAME2.DAT fails, so the report gives
  // SimilarUnreadable and the system's reason, with the path joined by /.
  SimilarRun none = similar(missing, SimilarFormat::Text);
  EXPECT_EQ(none.status, SimilarUnreadable);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "Cannot open " + missing + "/NAME2.DAT: No such file or directory\n");

  write(dir.path().string(), similarDatabase());
  auto bytes = readBytes(dir / "NAME2.DAT");
  // Overwrites the header's first three bytes so it announces 20 names while the file holds 14;
  // the report refuses with SimilarDamaged, writes nothing to standard output and points to the
  // check command.
  std::copy_n(" 20", 3, bytes.begin());
  talven::testing::writeBytes(dir / "NAME2.DAT", bytes);
  SimilarRun damaged = similar(dir.path().string(), SimilarFormat::Csv);
  EXPECT_EQ(damaged.status, SimilarDamaged);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err,
            "NAME2.DAT announces 20 names but holds only 14.\n"
            "The database is damaged; talven-db check " +
                dir.path().string() + " tells more.\n");
}

}  // namespace
}  // namespace talven::db
