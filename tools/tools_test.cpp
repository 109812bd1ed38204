#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "database_check.h"
#include "database_diff.h"
#include "database_dump.h"
#include "database_fixture.h"
#include "database_image.h"
#include "database_settle.h"
#include "platform/posix_file_system.h"
#include "preview.h"
#include "sample_database.h"
#include "temp_dir.h"

namespace talven::db {
namespace {

using talven::testing::readBytes;
using talven::testing::TempDir;

struct CheckResult {
  int status;
  std::string out;
  std::string err;
};

CheckResult runCheck(const std::string& dir) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  int status = checkDatabase(fs, dir, out, err);
  return {status, out.str(), err.str()};
}

void write(const std::string& dir, const SampleDatabase& database) {
  PosixFileSystem fs;
  std::string error;
  ASSERT_TRUE(writeDatabase(fs, dir, database, error)) << error;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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
    EXPECT_EQ(name2.size(), (options.names + 1) * NameLength) << options.names;
    EXPECT_EQ(readBytes(dir / "INDIV2.DAT").size(), (options.individuals + 1) * IndividualLength);
    EXPECT_EQ(readBytes(dir / "MARR2.DAT").size(), (options.marriages + 1) * MarriageLength);
    std::string expected = " " + std::to_string(options.names);
    expected.resize(10, ' ');
    expected += " 0         ";
    EXPECT_EQ(std::string(name2.begin(), name2.begin() + 21), expected);
    auto result = runCheck(dir.path().string());
    EXPECT_EQ(result.status, CheckSound) << result.out << result.err;
    EXPECT_EQ(result.out.rfind("sound: " + std::to_string(options.names) + " names", 0), 0u)
        << result.out;
  }
}

TEST(SampleTest, HoldsTheAwkwardCasesAndRepeatsForASeed) {
  SampleOptions options;
  auto sample = makeSample(options);
  EXPECT_EQ(sample.names.at(0).text, "NAME");
  auto has = [&](const std::string& text) {
    for (const auto& name : sample.names) {
      if (name.text == text) return true;
    }
    return false;
  };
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
  auto uses = useCounts(image);
  EXPECT_GT(std::count(uses.begin() + 2, uses.end(), 0u), 0) << "some names unused";
  int deleted = 0;
  for (const auto& record : sample.individuals) deleted += record[IndividualStatus] == 'D';
  EXPECT_GT(deleted, 0);

  EXPECT_EQ(makeSample(options).individuals, sample.individuals);
  options.seed = 2;
  EXPECT_NE(makeSample(options).individuals, sample.individuals);

  // Left in by default: the checker names each stray number and nothing else.
  auto result = runCheck(dir.path().string());
  EXPECT_EQ(result.status, CheckProblems);
  for (const auto& line : linesOf(result.out)) {
    EXPECT_NE(line.find(" refers to name "), std::string::npos) << line;
  }
}

// NAME at the root, Baker and Adams to its left, Smith to its right.
SampleDatabase smallDatabase() {
  SampleDatabase database;
  database.names = {{2, "NAME", 3}, {4, "Baker", 0}, {0, "Smith", 0}, {0, "Adams", 0}};
  std::array<std::uint8_t, IndividualLength> individual{};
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
    EXPECT_EQ(linesOf(result.out).size(), c.problems.empty() ? 1u : c.problems.size()) << c.what;
    if (c.problems.empty()) {
      EXPECT_EQ(result.status, CheckSound) << c.what << ": " << result.out;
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
    if (c.count != nullptr) {
      std::copy_n(c.count, 2, bytes.begin());
    } else {
      bytes.resize(c.keep);
    }
    talven::testing::writeBytes(dir / c.file, bytes);
    auto result = runCheck(dir.path().string());
    EXPECT_EQ(result.status, CheckProblems) << c.problem;
    auto lines = linesOf(result.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.problem), lines.end()) << result.out;
  }
}

TEST(CheckTest, CannotReadAMissingFile) {
  TempDir dir;
  write(dir.path().string(), smallDatabase());
  std::filesystem::remove(dir / "MARR2.DAT");
  std::string path = dir.path().string() + "\\MARR2.DAT";
  auto result = runCheck(dir.path().string() + "\\");
  EXPECT_EQ(result.status, CheckUnreadable);
  EXPECT_EQ(result.err, "Cannot open " + path + ": No such file or directory\n");
}

TEST(DumpTest, PrintsNamesWithUsesAndRecordFields) {
  TempDir dir;
  SampleDatabase database = smallDatabase();
  database.names[3].text = "Ad\x01ms";
  write(dir.path().string(), database);
  PosixFileSystem fs;
  std::ostringstream names, individuals, err;
  EXPECT_EQ(dumpDatabase(fs, dir.path().string(), DumpWhat::Names, names, err), 0);
  EXPECT_EQ(names.str(),
            "# number left right uses name\n"
            "1 2 3 0 NAME\n"
            "2 4 0 2 Baker\n"
            "3 0 0 1 Smith\n"
            "4 0 0 2 Ad\\x01ms\n");
  EXPECT_EQ(dumpDatabase(fs, dir.path().string(), DumpWhat::Marriages, individuals, err), 0);
  EXPECT_EQ(individuals.str(), "# number status n1 n2 n3 n4 n5\n1 - 0 0 0 0 3\n");
  EXPECT_EQ(err.str(), "");
}

struct SettleRun {
  int status;
  std::string out;
  std::string err;
};

SettleRun restore(const TempDir& dir) {
  PosixFileSystem fs;
  std::ostringstream out, err;
  int status = restoreDatabase(fs, dir.dosPath(), out, err);
  return {status, out.str(), err.str()};
}

// A database with a rewritten set as .DAT and the set before it as .OLD.
void layBothSets(const TempDir& dir) {
  write(dir.dosPath(), makeSample({40, 30, 10, 7, true}));
  for (const char* base : {"NAME2", "INDIV2", "MARR2"}) {
    std::filesystem::rename(dir / (std::string(base) + ".DAT"), dir / (std::string(base) + ".OLD"));
  }
  write(dir.dosPath(), makeSample({60, 30, 10, 8, true}));
}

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
  SettleRun first = restore(dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(setOf(dir, ".DAT"), olds);
  EXPECT_EQ(setOf(dir, ".OLD"), dats);
  SettleRun second = restore(dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(setOf(dir, ".DAT"), dats);
  EXPECT_EQ(setOf(dir, ".OLD"), olds);
  EXPECT_FALSE(std::filesystem::exists(dir / "TALVEN.JNL"));
  EXPECT_FALSE(std::filesystem::exists(dir / "NAME2.NEW"));
}

TEST(RestoreTest, RefusesWithAReasonAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    const char* reason;
  };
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
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      before.push_back(entry.path().filename().string() + ":" +
                       std::to_string(std::filesystem::file_size(entry.path())));
    }
    SettleRun run = restore(dir);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      after.push_back(entry.path().filename().string() + ":" +
                      std::to_string(std::filesystem::file_size(entry.path())));
    }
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
  EXPECT_EQ(recoverDatabase(fs, dir.dosPath(), false, out, err), 0);
  EXPECT_NE(out.str().find("Nothing to recover"), std::string::npos);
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
  auto lock = holder.lockDirectory(dir.dosPath(), busy, error);
  ASSERT_TRUE(lock) << error;
  const auto dats = setOf(dir, ".DAT");
  SettleRun run = restore(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("another TALVEN run"), std::string::npos) << run.err;
  EXPECT_EQ(setOf(dir, ".DAT"), dats);
  PosixFileSystem fs;
  std::ostringstream out, err;
  EXPECT_EQ(recoverDatabase(fs, dir.dosPath(), true, out, err), 1);
}

TEST(DiffTest, ComparesByMeaningAndRefusesSetsItCannotCompare) {
  PosixFileSystem fs;
  auto diff = [&](const TempDir& dir) {
    std::ostringstream out, err;
    int status = diffDatabase(fs, dir.dosPath(), out, err);
    return SettleRun{status, out.str(), err.str()};
  };
  {
    // The same set twice: nothing changed.
    TempDir dir;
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
    SettleRun missing = diff(dir);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("NAME2.OLD"), std::string::npos) << missing.err;
  }
  {
    TempDir dir;
    layBothSets(dir);  // sets of different databases: not comparable
    write(dir.dosPath(), makeSample({60, 31, 10, 8, true}));
    SettleRun other = diff(dir);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("not a database before and after one rewrite"), std::string::npos);
  }
  {
    TempDir dir;
    layBothSets(dir);
    std::filesystem::resize_file(dir / "INDIV2.OLD", 92 * 3 + 5);
    SettleRun damaged = diff(dir);
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("damaged"), std::string::npos) << damaged.err;
  }
}

TEST(PreviewTest, ShowsWhatLoadingWillDoAndWritesNothing) {
  TempDir dir;
  testing::FixtureDatabase db;
  db.names = {"NAME", "SMITH", "Smith", "MACDONALD", "M\x9aLLER", "UNUSED"};
  db.individuals = {testing::makeIndividual({2, 2, 3}), testing::makeIndividual({4, 5})};
  db.write(dir.path());
  // The capitalisation makes MacDonald; this family writes Macdonald.
  const std::string dictionary = "Macdonald\r\n";
  testing::writeBytes(dir / "TALVEN.DCT", {dictionary.begin(), dictionary.end()});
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
  ASSERT_EQ(previewDatabase(fs, dir.dosPath(), {false, true}, csv, err), 0);
  EXPECT_NE(csv.str().find("spelling,MacDonald,Macdonald,dictionary line 1,1\r\n"),
            std::string::npos)
      << csv.str();
  EXPECT_NE(csv.str().find("duplicates 1,,Smith,,2\r\n"), std::string::npos) << csv.str();
  EXPECT_EQ(listing(), before);

  std::ostringstream none, why;
  EXPECT_EQ(previewDatabase(fs, dir.dosPath() + "nothing-here", {}, none, why), 2);
  EXPECT_NE(why.str().find("no such directory"), std::string::npos);
  std::filesystem::resize_file(dir / "NAME2.DAT", 21 * 3);
  EXPECT_EQ(previewDatabase(fs, dir.dosPath(), {}, none, why), 2);
  EXPECT_NE(why.str().find("NAME2.DAT"), std::string::npos) << why.str();
}

}  // namespace
}  // namespace talven::db
