// Settling a swap that stopped half way, from every state it can stop in:
// the journal names each file's two copies by content, so the copies are
// found wherever the interruption left them.

#include "rewrite/journal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace talven {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;
namespace fs = std::filesystem;

// What a file's three names hold: "A" the data kept as .OLD at the end of a
// commit (or the .DAT data before a restore), "B" the data that ends as .DAT
// after a commit (or the .OLD data before a restore), "C" an earlier .OLD,
// "" nothing.
struct Layout {
  // Fields are the contents under .DAT, .OLD and .NEW, in that order, as lay writes them and found
  // reads them back.
  std::string dat, old, fresh;
};

// Each base gets its own bytes for a label, for example "NAME2 holds A", so no two files share a
// fingerprint.
std::vector<std::uint8_t> content(const std::string& base, const std::string& label) {
  std::string text = base + " holds " + label;
  return {text.begin(), text.end()};
}

// Hashes the whole buffer in one add, as writeNameFile does for the bytes it writes.
FileFingerprint fingerprintOf(const std::vector<std::uint8_t>& bytes) {
  FingerprintHasher hasher;
  hasher.add(bytes.data(), bytes.size());
  return hasher.finish();
}

// Writes each non-empty label under its extension for all three bases; an empty label leaves that
// name absent, so the fresh directory holds exactly the layout asked for.
void lay(const TempDir& dir, const Layout& layout) {
  for (const char* base : DatabaseFileBases) {
    const std::pair<const char*, const std::string*> slots[] = {
        {".DAT", &layout.dat}, {".OLD", &layout.old}, {".NEW", &layout.fresh}};
    for (auto [extension, label] : slots) {
      if (!label->empty()) writeBytes(dir / (std::string(base) + extension), content(base, *label));
    }
  }
}

// Reads one base back: "" when the file is absent, the matching label, or "?" for bytes matching
// none of A, B or C, so unexpected data fails the comparison instead of passing.
Layout found(const TempDir& dir, const char* base) {
  auto labelOf = [&](const char* extension) -> std::string {
    fs::path file = dir / (std::string(base) + extension);
    if (!fs::exists(file)) return "";
    for (const char* label : {"A", "B", "C"}) {
      if (readBytes(file) == content(base, label)) return label;
    }
    return "?";
  };
  return {labelOf(".DAT"), labelOf(".OLD"), labelOf(".NEW")};
}

// Both operations get the same fingerprints, kept from A and final from B; only the operation
// differs, which is why Layout's labels read differently for a restore.
Journal journalFor(JournalOperation operation) {
  Journal journal;
  journal.operation = operation;
  for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
    journal.kept[f] = fingerprintOf(content(DatabaseFileBases[f], "A"));
    journal.final[f] = fingerprintOf(content(DatabaseFileBases[f], "B"));
  }
  return journal;
}

struct SettleCase {
  const char* what;
  JournalOperation operation;
  SettleDirection direction;
  Layout before;
  Layout after;
};

constexpr auto Commit = JournalOperation::Commit;
constexpr auto Restore = JournalOperation::Restore;
constexpr auto Forward = SettleDirection::Forward;
constexpr auto Back = SettleDirection::Back;

// Each row is one stopping point. In "commit between renames, back" the delete has already removed
// C, so going back can only return A to .DAT and leaves no .OLD; when the commit has not begun,
// back keeps C and only drops .NEW.
const SettleCase SettleCases[] = {
    // A commit goes .OLD deleted, .DAT -> .OLD, .NEW -> .DAT.
    {"commit not begun, forward", Commit, Forward, {"A", "C", "B"}, {"B", "A", ""}},
    {"commit after the delete, forward", Commit, Forward, {"A", "", "B"}, {"B", "A", ""}},
    {"commit between renames, forward", Commit, Forward, {"", "A", "B"}, {"B", "A", ""}},
    {"commit done, forward", Commit, Forward, {"B", "A", ""}, {"B", "A", ""}},
    {"commit not begun, back", Commit, Back, {"A", "C", "B"}, {"A", "C", ""}},
    {"commit between renames, back", Commit, Back, {"", "A", "B"}, {"A", "", ""}},
    {"commit done, back", Commit, Back, {"B", "A", ""}, {"A", "", ""}},
    // A restore goes .DAT -> .NEW, .OLD -> .DAT, .NEW -> .OLD.
    {"restore not begun, forward", Restore, Forward, {"A", "B", ""}, {"B", "A", ""}},
    {"restore after one rename, forward", Restore, Forward, {"", "B", "A"}, {"B", "A", ""}},
    {"restore after two renames, forward", Restore, Forward, {"B", "", "A"}, {"B", "A", ""}},
    {"restore done, forward", Restore, Forward, {"B", "A", ""}, {"B", "A", ""}},
    {"restore not begun, back", Restore, Back, {"A", "B", ""}, {"A", "B", ""}},
    {"restore after two renames, back", Restore, Back, {"B", "", "A"}, {"A", "B", ""}},
    {"restore done, back", Restore, Back, {"B", "A", ""}, {"A", "B", ""}},
};

class SettleTest : public ::testing::TestWithParam<SettleCase> {};

// The files are laid out first and the journal written after, so the directory looks as an
// interruption would leave it; settling must reach the expected layout for every base and remove
// the journal.
TEST_P(SettleTest, ReachesTheStateItsDirectionAsksFor) {
  const SettleCase& c = GetParam();
  TempDir dir;
  lay(dir, c.before);
  PosixFileSystem fs;
  std::string error;
  const Journal journal = journalFor(c.operation);
  ASSERT_TRUE(writeJournal(fs, dir.dosPath(), journal, error)) << error;
  SettleReport report = settleJournal(fs, dir.dosPath(), journal, c.direction);
  ASSERT_TRUE(report.settled) << report.problem;
  for (const char* base : DatabaseFileBases) {
    Layout now = found(dir, base);
    EXPECT_EQ(now.dat, c.after.dat) << base;
    EXPECT_EQ(now.old, c.after.old) << base;
    EXPECT_EQ(now.fresh, c.after.fresh) << base;
  }
  EXPECT_FALSE(fs::exists(dir / "TALVEN.JNL"));
}

// Replaces anything not a letter or digit to make a test name, so "commit done, forward" becomes
// "commit_done__forward"; the cast keeps isalnum from seeing a negative char.
INSTANTIATE_TEST_SUITE_P(EveryStoppingPoint, SettleTest, ::testing::ValuesIn(SettleCases),
                         [](const auto& param) {
                           std::string name = param.param.what;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// With final equal to kept, content cannot tell the copies apart, so one copy of A must end up
// both as .DAT and as .OLD.
TEST(Settle, DataThatIsIdenticalBeforeAndAfterEndsInBothPlaces) {
  // A file the rewrite did not change byte for byte: both copies are equal.
  TempDir dir;
  lay(dir, {"A", "", "A"});
  PosixFileSystem fs;
  Journal journal = journalFor(Commit);
  journal.final = journal.kept;
  SettleReport report = settleJournal(fs, dir.dosPath(), journal, Forward);
  ASSERT_TRUE(report.settled) << report.problem;
  for (const char* base : DatabaseFileBases) {
    EXPECT_EQ(found(dir, base).dat, "A");
    EXPECT_EQ(found(dir, base).old, "A");
    EXPECT_EQ(found(dir, base).fresh, "");
  }
}

TEST(Settle, RefusesAndTouchesNothingWhenACopyIsMissingOrAStrangerIsInTheWay) {
  struct Refusal {
    const char* what;
    JournalOperation operation;
    SettleDirection direction;
    Layout before;
  };
  // A commit forward with B nowhere, a commit back with A nowhere, and a restore forward whose
  // .NEW holds C, which matches neither fingerprint.
  const Refusal refusals[] = {
      {"the new data is gone", Commit, Forward, {"", "A", ""}},
      {"the original data is gone", Commit, Back, {"B", "", ""}},
      {"a stranger in .NEW of a restore", Restore, Forward, {"A", "B", "C"}},
  };
  for (const Refusal& r : refusals) {
    TempDir dir;
    lay(dir, r.before);
    PosixFileSystem fs;
    std::string error;
    const Journal journal = journalFor(r.operation);
    ASSERT_TRUE(writeJournal(fs, dir.dosPath(), journal, error));
    SettleReport report = settleJournal(fs, dir.dosPath(), journal, r.direction);
    // A refusal reports a problem, records no actions and leaves the journal in place; only NAME2
    // is compared, since all three bases are laid out alike.
    EXPECT_FALSE(report.settled) << r.what;
    EXPECT_FALSE(report.problem.empty()) << r.what;
    EXPECT_TRUE(report.actions.empty()) << r.what;
    EXPECT_TRUE(fs::exists(dir / "TALVEN.JNL")) << r.what;
    Layout now = found(dir, "NAME2");
    EXPECT_EQ(now.dat, r.before.dat) << r.what;
    EXPECT_EQ(now.old, r.before.old) << r.what;
    EXPECT_EQ(now.fresh, r.before.fresh) << r.what;
  }
}

TEST(Journal, ReadsBackWhatWasWrittenAndTellsCutAndDamagedOnesApart) {
  TempDir dir;
  PosixFileSystem fs;
  std::string error;
  Journal read;
  // An empty directory reads as Absent, not Damaged.
  EXPECT_EQ(readJournal(fs, dir.dosPath(), read, error), JournalState::Absent);

  const Journal written = journalFor(Restore);
  ASSERT_TRUE(writeJournal(fs, dir.dosPath(), written, error)) << error;
  ASSERT_EQ(readJournal(fs, dir.dosPath(), read, error), JournalState::Ready) << error;
  EXPECT_EQ(read.operation, Restore);
  EXPECT_EQ(read.final, written.final);
  EXPECT_EQ(read.kept, written.kept);

  const std::vector<std::uint8_t> whole = readBytes(dir / "TALVEN.JNL");
  struct Variant {
    std::size_t keep;
    JournalState state;
  };
  // Cutting the written journal short at any length, even to zero bytes, reads as Incomplete.
  for (Variant v : {Variant{0, JournalState::Incomplete}, Variant{10, JournalState::Incomplete},
                    Variant{whole.size() - 1, JournalState::Incomplete}}) {
    writeBytes(dir / "TALVEN.JNL", {whole.begin(), whole.begin() + static_cast<long>(v.keep)});
    EXPECT_EQ(readJournal(fs, dir.dosPath(), read, error), v.state) << v.keep << " bytes";
  }
  std::vector<std::uint8_t> damaged = whole;
  // A full-length journal with one middle byte overwritten reads as Damaged, and so do four
  // unrelated bytes, although they are shorter than a whole journal.
  damaged[whole.size() / 2] = '#';
  writeBytes(dir / "TALVEN.JNL", damaged);
  EXPECT_EQ(readJournal(fs, dir.dosPath(), read, error), JournalState::Damaged);
  writeBytes(dir / "TALVEN.JNL", {'M', 'Z', 0, 1});
  EXPECT_EQ(readJournal(fs, dir.dosPath(), read, error), JournalState::Damaged);
}

}  // namespace
}  // namespace talven
