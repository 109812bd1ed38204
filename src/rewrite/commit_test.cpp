// The swap of the three files: its order, a failure at every step, and the
// files afterwards, in the in-memory file system and on the disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_file_system.h"
#include "platform/fingerprint.h"
#include "platform/posix_file_system.h"
#include "rewrite/rewrite.h"
#include "temp_dir.h"

namespace talven {
namespace {

using testing::FakeFileSystem;
using testing::FakeOperation;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<const char*, 3> Bases = {"NAME2", "INDIV2", "MARR2"};
const std::string Dir = "/DB/";

// Every copy of a file has the same size, 42 bytes, so that each .NEW is as
// long as the commit expects: two name records, and as long as the .DAT.
Bytes contents(const std::string& base, const std::string& kind) {
  std::string s = kind + " data of " + base;
  s.resize(42, '.');
  return Bytes(s.begin(), s.end());
}

// Originals in .DAT, new data in .NEW, .OLD files of an earlier run, and
// the change list.
void prepare(FakeFileSystem& fs) {
  fs.makeDirectory(Dir);
  for (const char* b : Bases) {
    fs.putFile(Dir + b + ".DAT", contents(b, "original"));
    fs.putFile(Dir + b + ".NEW", contents(b, "new"));
    fs.putFile(Dir + b + ".OLD", contents(b, "earlier"));
  }
  fs.putFile(Dir + "CHANGES.LST", Bytes(8, 0));
}

// What the commit is told about the database it loaded.
CommitPlan planFor(FileSystem& fs, const std::string& dir) {
  CommitPlan plan;
  for (std::size_t f = 0; f < Bases.size(); ++f) {
    std::string error;
    EXPECT_TRUE(fingerprintFile(fs, dir + Bases[f] + ".DAT", plan.loaded[f], error)) << error;
  }
  plan.namesLeft = 1;
  return plan;
}

// The operations that change the disk, and the hold, in the order made;
// a write without its size and place.
std::vector<std::string> changes(const FakeFileSystem& fs) {
  std::vector<std::string> out;
  for (const std::string& line : fs.log()) {
    if (line.rfind("write ", 0) == 0) {
      out.push_back(line.substr(0, line.rfind(' ')));
    } else if (line.rfind("open ", 0) != 0 && line.rfind("read ", 0) != 0 &&
               line.rfind("close ", 0) != 0) {
      out.push_back(line);
    }
  }
  return out;
}

// Each change of the commit, the kind of operation it is, and the step its
// failure names.
struct CommitStep {
  std::string change;
  std::optional<FakeOperation> operation;  // none for the hold, which cannot fail
  std::string step;
  bool journaled;  // made after the journal is on the disk
};

const std::vector<CommitStep>& commitSteps() {
  static const std::vector<CommitStep> steps = [] {
    std::vector<CommitStep> all;
    for (const char* b : Bases) {
      const std::string base = b;
      all.push_back({"sync " + base + ".NEW", FakeOperation::Sync,
                     "flushing " + base + ".NEW to the disk", false});
      all.push_back({"copy attributes " + base + ".DAT " + base + ".NEW",
                     FakeOperation::CopyAttributes,
                     "giving " + base + ".NEW the permissions of " + base + ".DAT", false});
    }
    const std::string journal = "writing the journal TALVEN.JNL";
    all.push_back({"write TALVEN.JNL", FakeOperation::Write, journal, false});
    all.push_back({"sync TALVEN.JNL", FakeOperation::Sync, journal, false});
    all.push_back({"sync directory", FakeOperation::SyncDirectory, journal, false});
    all.push_back({"hold interruptions", std::nullopt, "", true});
    all.push_back({"remove CHANGES.LST", FakeOperation::Remove, "deleting CHANGES.LST", true});
    for (const char* b : Bases) {
      const std::string base = b;
      all.push_back({"remove " + base + ".OLD", FakeOperation::Remove,
                     "deleting the earlier " + base + ".OLD", true});
      all.push_back({"rename " + base + ".DAT " + base + ".OLD", FakeOperation::Rename,
                     "renaming " + base + ".DAT to " + base + ".OLD", true});
      all.push_back({"rename " + base + ".NEW " + base + ".DAT", FakeOperation::Rename,
                     "renaming " + base + ".NEW to " + base + ".DAT", true});
    }
    all.push_back({"sync directory", FakeOperation::SyncDirectory,
                   "making the renames durable (syncing the directory)", true});
    all.push_back(
        {"remove TALVEN.JNL", FakeOperation::Remove, "removing the journal TALVEN.JNL", true});
    all.push_back(
        {"sync directory", FakeOperation::SyncDirectory, "removing the journal TALVEN.JNL", true});
    all.push_back({"release interruptions", std::nullopt, "", true});
    return all;
  }();
  return steps;
}

TEST(CommitFiles, SwapsInOrderAndKeepsTheOriginalsAsOld) {
  FakeFileSystem fs;
  prepare(fs);
  const CommitPlan plan = planFor(fs, Dir);
  fs.clearLogs();
  ASSERT_TRUE(commitFiles(fs, Dir, plan).proceeds());
  std::vector<std::string> expected;
  for (const auto& step : commitSteps()) expected.push_back(step.change);
  EXPECT_EQ(changes(fs), expected);
  for (const char* b : Bases) {
    SCOPED_TRACE(b);
    EXPECT_EQ(fs.bytes(Dir + b + ".DAT"), contents(b, "new"));
    EXPECT_EQ(fs.bytes(Dir + b + ".OLD"), contents(b, "original"));
    EXPECT_EQ(fs.kindAt(Dir + b + ".NEW"), EntryKind::Missing);
  }
  EXPECT_EQ(fs.kindAt(Dir + "CHANGES.LST"), EntryKind::Missing);
  EXPECT_EQ(fs.kindAt(Dir + "TALVEN.JNL"), EntryKind::Missing);
}

// The same swap on the disk.
TEST(CommitFiles, OnTheDiskTheNewFilesTakeTheNames) {
  testing::TempDir dir;
  for (const char* b : Bases) {
    testing::writeBytes(dir / (std::string(b) + ".DAT"), contents(b, "original"));
    testing::writeBytes(dir / (std::string(b) + ".NEW"), contents(b, "new"));
  }
  PosixFileSystem fs;
  const CommitPlan plan = planFor(fs, dir.dosPath());
  ASSERT_TRUE(commitFiles(fs, dir.dosPath(), plan).proceeds());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"INDIV2.DAT", "INDIV2.OLD", "MARR2.DAT", "MARR2.OLD",
                                             "NAME2.DAT", "NAME2.OLD"}));
  for (const char* b : Bases) {
    EXPECT_EQ(testing::readBytes(dir / (std::string(b) + ".DAT")), contents(b, "new")) << b;
    EXPECT_EQ(testing::readBytes(dir / (std::string(b) + ".OLD")), contents(b, "original")) << b;
  }
}

// The files the message names for the original and the new data of base.
std::pair<std::string, std::string> claimedFiles(const std::string& message,
                                                 const std::string& base) {
  const std::string prefix = base + ": the original data is in ";
  const std::string middle = ", the new data in ";
  std::size_t at = message.find(prefix);
  if (at == std::string::npos) return {};
  at += prefix.size();
  std::string line = message.substr(at, message.find('\n', at) - at);
  std::size_t comma = line.find(middle);
  if (comma == std::string::npos || line.back() != '.') return {};
  std::size_t from = comma + middle.size();
  return {line.substr(0, comma), line.substr(from, line.size() - from - 1)};
}

// Before the journal is on the disk a failure removes the new files and
// leaves the database as it was; after it, the message says where each
// copy is, and every copy is there.
TEST(CommitFiles, AFailureAtEveryStepLosesNoOriginalAndSaysWhereEachCopyIs) {
  std::map<FakeOperation, long> seen;
  for (const auto& step : commitSteps()) {
    if (!step.operation) continue;
    const long n = ++seen[*step.operation];
    SCOPED_TRACE(step.change + " (" + operationName(*step.operation) + " " + std::to_string(n) +
                 ")");
    FakeFileSystem fs;
    prepare(fs);
    const CommitPlan plan = planFor(fs, Dir);
    fs.resetCounts();
    fs.failNth(*step.operation, n);
    Outcome out = commitFiles(fs, Dir, plan);
    ASSERT_EQ(out.kind(), Outcome::Kind::Failure);
    const std::string& message = out.message();
    EXPECT_NE(message.find("Step: " + step.step + "\n"), std::string::npos) << message;
    EXPECT_NE(message.find(": Input/output error\n"), std::string::npos) << message;
    EXPECT_FALSE(fs.interruptionsHeld());
    for (const char* b : Bases) {
      SCOPED_TRACE(b);
      if (!step.journaled) {
        EXPECT_NE(message.find("Nothing was renamed; the new files have been removed."),
                  std::string::npos)
            << message;
        EXPECT_EQ(fs.bytes(Dir + b + ".DAT"), contents(b, "original"));
        EXPECT_EQ(fs.bytes(Dir + b + ".OLD"), contents(b, "earlier"));
        EXPECT_EQ(fs.kindAt(Dir + b + ".NEW"), EntryKind::Missing);
        continue;
      }
      auto [original, fresh] = claimedFiles(message, b);
      ASSERT_FALSE(original.empty()) << message;
      EXPECT_EQ(fs.bytes(Dir + original), contents(b, "original")) << message;
      EXPECT_EQ(fs.bytes(Dir + fresh), contents(b, "new")) << message;
    }
  }
}

// The journal names each new file by the fingerprint its writer took while
// writing it. One not taken, or one that does not cover the whole file, is
// read back from the file instead.
TEST(CommitFiles, JournalTakesTheWrittenFingerprintsThatCoverTheFile) {
  struct Case {
    const char* what;
    bool taken;
    std::int64_t sizeOff;  // the taken fingerprint's size against the file's
    bool fromPlan;
  };
  const Case cases[] = {
      {"taken", true, 0, true},
      {"not taken", false, 0, false},
      {"a byte short", true, -1, false},
      {"a byte over", true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem fs;
    prepare(fs);
    CommitPlan plan = planFor(fs, Dir);
    DatabaseFingerprints readBack{};
    for (std::size_t f = 0; f < Bases.size(); ++f) {
      std::string error;
      ASSERT_TRUE(fingerprintFile(fs, Dir + Bases[f] + ".NEW", readBack[f], error)) << error;
      // A hash no read of the file gives, so that the journal shows which
      // of the two it took.
      if (c.taken) plan.written[f] = {readBack[f].size + c.sizeOff, readBack[f].hash ^ 1};
    }
    fs.failNth(FakeOperation::Rename, 1);  // the journal stays on the disk
    ASSERT_EQ(commitFiles(fs, Dir, plan).kind(), Outcome::Kind::Failure);
    Journal journal;
    std::string error;
    ASSERT_EQ(readJournal(fs, Dir, journal, error), JournalState::Ready) << error;
    for (std::size_t f = 0; f < Bases.size(); ++f) {
      EXPECT_EQ(journal.final[f], c.fromPlan ? plan.written[f] : readBack[f]) << Bases[f];
    }
  }
}

TEST(CommitFiles, FailureMessageInFull) {
  FakeFileSystem fs;
  prepare(fs);
  const CommitPlan plan = planFor(fs, Dir);
  fs.failNth(FakeOperation::Rename, 4);  // INDIV2.NEW to INDIV2.DAT
  Outcome out = commitFiles(fs, Dir, plan);
  EXPECT_EQ(out.message(),
            "The new database files could not be put in place.\n"
            "Step: renaming INDIV2.NEW to INDIV2.DAT\n"
            "File: /DB/INDIV2.NEW\n"
            "Reason: Cannot rename /DB/INDIV2.NEW to /DB/INDIV2.DAT: Input/output error\n"
            "NAME2: the original data is in NAME2.OLD, the new data in NAME2.DAT.\n"
            "INDIV2: the original data is in INDIV2.OLD, the new data in INDIV2.NEW.\n"
            "MARR2: the original data is in MARR2.DAT, the new data in MARR2.NEW.\n"
            "No original data has been lost. To finish the change run\n"
            "  talven-db recover /DB/\n"
            "or to put the original files back\n"
            "  talven-db recover /DB/ --back");
}

// A .NEW file missing ends the commit before anything is renamed.
TEST(CommitFiles, MissingNewFileChangesNothing) {
  FakeFileSystem fs;
  prepare(fs);
  std::string error;
  ASSERT_TRUE(fs.remove(Dir + "MARR2.NEW", error));
  const CommitPlan plan = planFor(fs, Dir);
  Outcome out = commitFiles(fs, Dir, plan);
  ASSERT_EQ(out.kind(), Outcome::Kind::Failure);
  EXPECT_NE(out.message().find("Step: flushing MARR2.NEW to the disk\n"), std::string::npos);
  for (const char* b : Bases) {
    EXPECT_EQ(fs.bytes(Dir + b + ".DAT"), contents(b, "original"));
  }
  EXPECT_EQ(fs.kindAt(Dir + "CHANGES.LST"), EntryKind::File);
  EXPECT_TRUE(fs.logOf(FakeOperation::Rename).empty());
}

}  // namespace
}  // namespace talven
