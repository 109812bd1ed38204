// Whole runs of the program in-process: the virtual terminal, scripted keys
// and a real database directory, from the warning screen to the last screen.

#include "flow/main_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database_fixture.h"
#include "platform/ascii_case.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::FixtureDatabase;
using testing::makeIndividual;
using testing::makeMarriage;
using testing::readBytes;
using testing::TempDir;
using testing::VirtualTerminal;
using Bytes = std::vector<std::uint8_t>;

// A name record as the program writes it.
Bytes nameRecord(std::uint16_t left, const std::string& text, std::uint16_t right) {
  // Lays out one 21-byte name record: the left link in bytes 0 and 1 and the right link in bytes
  // 19 and 20, both low byte first, with the text copied into the bytes between them and every
  // other byte left zero. The text must fit in those 17 bytes. For example, left 3 and right 4
  // give the bytes 3, 0 at the start and 4, 0 at the end.
  Bytes r(21, 0);
  r[0] = static_cast<std::uint8_t>(left & 0xFF);
  r[1] = static_cast<std::uint8_t>(left >> 8);
  std::memcpy(r.data() + 2, text.data(), text.size());
  r[19] = static_cast<std::uint8_t>(right & 0xFF);
  r[20] = static_cast<std::uint8_t>(right >> 8);
  return r;
}

// Builds a whole name file. The header holds the count after one blank, padded with blanks to ten
// characters, then " 0" and blanks. The records follow in the order given, which is the order of
// their numbers from 1. A count of 4 gives " 4" followed by eight blanks.
Bytes nameFile(std::uint16_t count, const std::vector<Bytes>& records) {
  std::string header = " " + std::to_string(count);
  header.resize(10, ' ');
  header += " 0         ";
  Bytes out(header.begin(), header.end());
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Header record plus records, as the fixture writes a file.
template <std::size_t N>
Bytes recordFile(const std::vector<std::array<std::uint8_t, N>>& records) {
  // The header record is N zero bytes with the count header copied over its start, so the expected
  // bytes line up record for record with the fixture's files. The count header must not be longer
  // than N.
  Bytes out(N, 0);
  auto header = testing::countHeader(static_cast<long>(records.size()));
  std::copy(header.begin(), header.end(), out.begin());
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// 1 NAME, 2 SMITH, 3 JONES, 4 ADAMS (used only by a deleted individual),
// 5 BAKER. Smith is used once, Jones and Baker twice.
FixtureDatabase smallDatabase() {
  // Name numbers count from 1 into names. The third individual is marked 'D' and the fourth refers
  // to 9, a number past the five names. After a run the reference to 9 becomes 0, while the
  // deleted individual keeps its 4.
  FixtureDatabase db;
  db.names = {"NAME", "SMITH", "JONES", "ADAMS", "BAKER"};
  db.individuals = {makeIndividual({2, 3, 0}), makeIndividual({5}), makeIndividual({4}, 'D'),
                    makeIndividual({9})};
  db.marriages = {makeMarriage({3, 5})};
  return db;
}

// Each test gets a fresh temporary directory holding smallDatabase, so no test sees another test's
// files.
class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override { smallDatabase().write(dir_.path()); }

  Outcome run(std::initializer_list<KeyCode> keys) {
    // The original bytes are read before any key is typed, so expectCommitted can compare the .OLD
    // copies with them and expectUntouched can compare the .DAT files.
    original_ = {readBytes(dir_ / "NAME2.DAT"), readBytes(dir_ / "INDIV2.DAT"),
                 readBytes(dir_ / "MARR2.DAT")};
    term_.type(keys);
    PosixFileSystem fs;
    // The leading blank makes the argument look like a command-line tail; the directory is taken
    // from what follows the leading blanks.
    return runMainSequence(term_, fs, " " + dir_.path().string());
  }

  void expectCommitted(const Bytes& names, const std::vector<testing::IndividualBytes>& individuals,
                       const std::vector<testing::MarriageBytes>& marriages) {
    // A committed run leaves new .DAT files and .OLD copies equal to the bytes from before the
    // run, leaves no CHANGES.LST or NAME2.NEW, and ends on the final screen.
    EXPECT_EQ(readBytes(dir_ / "NAME2.DAT"), names);
    EXPECT_EQ(readBytes(dir_ / "INDIV2.DAT"), recordFile(individuals));
    EXPECT_EQ(readBytes(dir_ / "MARR2.DAT"), recordFile(marriages));
    EXPECT_EQ(readBytes(dir_ / "NAME2.OLD"), original_[0]);
    EXPECT_EQ(readBytes(dir_ / "INDIV2.OLD"), original_[1]);
    EXPECT_EQ(readBytes(dir_ / "MARR2.OLD"), original_[2]);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "CHANGES.LST"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "NAME2.NEW"));
    EXPECT_NE(term_.screen().text().find("TALVEN has finished."), std::string::npos);
  }

  void expectUntouched() {
    // An untouched run leaves the .DAT files unchanged and never made a NAME2.OLD backup.
    EXPECT_EQ(readBytes(dir_ / "NAME2.DAT"), original_[0]);
    EXPECT_EQ(readBytes(dir_ / "INDIV2.DAT"), original_[1]);
    EXPECT_EQ(readBytes(dir_ / "MARR2.DAT"), original_[2]);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "NAME2.OLD"));
  }

  TempDir dir_;
  VirtualTerminal term_;
  std::vector<Bytes> original_;
};

constexpr KeyCode Yes = '1';

TEST_F(WholeRun, NoChangesRenumbersAlphabeticallyAndBuildsTheTree) {
  // Warning, capitalisation, then Esc in the name browser; nothing recorded,
  // so the change list is passed through.
  Outcome out = run({keys::F1, Yes, keys::Esc});
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  // keysExhausted being false means the run ended without asking for a key after the script ran
  // out.
  EXPECT_FALSE(term_.keysExhausted());
  // Adams is dropped; Baker 2, Jones 3, Smith 4; Name keeps 1 and is the
  // root with Jones (and Baker below it) on the left and Smith on the right.
  expectCommitted(nameFile(4, {nameRecord(3, "Name", 4), nameRecord(0, "Baker", 0),
                               nameRecord(2, "Jones", 0), nameRecord(0, "Smith", 0)}),
                  {makeIndividual({4, 3, 0}), makeIndividual({2}), makeIndividual({4}, 'D'),
                   makeIndividual({0})},
                  {makeMarriage({3, 2})});
  // Traced references: the first individual {2,3,0} becomes {4,3,0}, Baker's {5} becomes {2}, the
  // 9 becomes 0, and the marriage {3,5} becomes {3,2}. The sort phase comes on screen three times.
  EXPECT_EQ(term_.appearances("Alphabetizing the names"), 3);
}

// The title in the phase-title window of a snapshot, or "" when none shows.
std::string phaseTitleIn(const std::string& screen) {
  // Snapshot text is rows of 81 characters, of which 80 are taken, so row 22 starts at 21 × 81 =
  // 1701. The title is what lies between the first "\xB3 " and the last " \xB3"; for example,
  // "\xB3 Gathering information \xB3" gives "Gathering information".
  const std::string row22 = screen.substr(21 * 81, 80);
  const auto left = row22.find("\xB3 ");
  const auto right = row22.rfind(" \xB3");
  // A row lacking either frame pair, or with the pairs in the wrong order, counts as showing no
  // title.
  if (left == std::string::npos || right == std::string::npos || right <= left) return "";
  return row22.substr(left + 2, right - left - 2);
}

TEST_F(WholeRun, PhaseTitlesAppearInOrder) {
  EXPECT_EQ(run({keys::F1, Yes, keys::Esc}).kind(), Outcome::Kind::CommonExit);
  // A title counts once for each time it comes onto the screen.
  std::vector<std::string> titles;
  std::string shown;
  // shown is updated on every snapshot, including empty ones. So a title counts again each time it
  // leaves the window and comes back, but not once per snapshot while it stays. That is how one
  // title can appear twice in a row in the expected list.
  for (const auto& snapshot : term_.snapshots()) {
    std::string title = phaseTitleIn(snapshot);
    if (!title.empty() && title != shown) titles.push_back(title);
    shown = title;
  }
  // The sort phase shows three times: twice in a row, then once more after the names no longer
  // required are cleared. This matches the count of three in the test above.
  const std::vector<std::string> expected = {
      "Gathering information",
      "Search each individual and count the names",
      "Search the marriages and count the names",
      "Alphabetizing the names",
      "Alphabetizing the names",
      "Establishing the new order of names",
      "Establishing the new INDIV2.DAT",
      "Establishing the new MARR2.DAT",
      "Clearing names no longer required",
      "Alphabetizing the names",
      "Developing new left and right links",
      "Writing the new NAME2.DAT file",
  };
  EXPECT_EQ(titles, expected);
}

TEST_F(WholeRun, RenameDeleteAndReplace) {
  // Browser order: 1 Adams, 2 Baker, 3 Jones, 4 Name, 5 Smith.
  Outcome out = run({keys::F1, Yes,
                     // Baker renamed in place to BAKKER (no such name).
                     keys::Down, keys::Enter, 'B', 'A', 'K', 'K', 'E', 'R', keys::Enter,
                     // Jones marked for deletion.
                     keys::Down, keys::CtrlF10,
                     // Smith replaced by BAKKER, typed in another letter case.
                     keys::Down, keys::Down, keys::Enter, 'b', 'a', 'k', 'k', 'e', 'r', keys::Enter,
                     keys::Esc,    // name browser
                     keys::Esc});  // change list
  // Traced: the individual {2,3,0} becomes {2,0,0}, because Smith is now BAKKER (2) and Jones is
  // deleted. Baker's {5} becomes {2}, and the marriage {3,5} becomes {0,2}. Name's left link is 2
  // because BAKKER sorts before it.
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  // Only Name (1) and BAKKER (2) stay. The root sorts last, so the element
  // before it must not get it as a right child.
  expectCommitted(nameFile(2, {nameRecord(2, "Name", 0), nameRecord(0, "BAKKER", 0)}),
                  {makeIndividual({2, 0, 0}), makeIndividual({2}), makeIndividual({4}, 'D'),
                   makeIndividual({0})},
                  {makeMarriage({0, 2})});
}

// A fixed timestamp makes the first line of the log predictable.
class FixedClock final : public Clock {
 public:
  std::string timestamp() const override { return "2026-12-12 10:00:00"; }
};

TEST_F(WholeRun, TheChangeLogSaysWhatChangedEachNameAndWhy) {
  const std::string dictionary = "zzz\r\nBAKER\r\n";
  testing::writeBytes(dir_ / "TALVEN.DCT", Bytes(dictionary.begin(), dictionary.end()));
  // The same keys as RenameDeleteAndReplace, so the log records that run's rename, the merge of
  // Smith and the deletion of Jones.
  term_.type({keys::F1,    Yes,        keys::Down,    keys::Enter, 'B',
              'A',         'K',        'K',           'E',         'R',
              keys::Enter, keys::Down, keys::CtrlF10, keys::Down,  keys::Down,
              keys::Enter, 'b',        'a',           'k',         'k',
              'e',         'r',        keys::Enter,   keys::Esc,   keys::Esc});
  PosixFileSystem fs;
  FixedClock clock;
  EXPECT_EQ(runMainSequence(term_, fs, " " + dir_.path().string(), nullptr, &clock).kind(),
            Outcome::Kind::CommonExit);
  ASSERT_NE(term_.screen().text().find("TALVEN has finished."), std::string::npos);
  // The log is written as TALVEN.LOG in the database directory. Its Directory line ends with a
  // slash after the path.
  const Bytes log = readBytes(dir_ / "TALVEN.LOG");
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "== 2026-12-12 10:00:00  rewrite by TALVEN\n"
            "Directory: " +
                dir_.path().string() +
                "/\n"
                "Capitalisation: yes, the first letter of each name\n"
                "Dictionary: TALVEN.DCT, 1 line changed a name\n"
                "Spelling changed:\n"
                "  NAME -> Name  (capitalisation)\n"
                "  SMITH -> Smith  (capitalisation)\n"
                "  JONES -> Jones  (capitalisation)\n"
                "  ADAMS -> Adams  (capitalisation)\n"
                "  BAKER -> Baker  (capitalisation)\n"
                "  Baker -> BAKER  (dictionary line 2)\n"
                "  BAKER -> BAKKER  (typed by the user)\n"
                "Merged:\n"
                "  Smith -> BAKKER: 1 reference moved\n"
                "Deleted:\n"
                "  Jones: 2 references now point at no name\n"
                "Cleared, used by no one:\n"
                "  Adams\n"
                "Totals: 5 names before, 2 after; 4 references rewritten\n"
                "Result: completed.\n\n");
}

TEST_F(WholeRun, ChainedReplacementsReachTheFinalName) {
  // Baker replaced by Jones, then Jones by Smith: Baker's uses end on Smith.
  Outcome out = run({keys::F1, Yes, keys::Down,  keys::Enter, 'J',         'o',      'n',
                     'e',      's', keys::Enter, keys::Down,  keys::Enter, 'S',      'm',
                     'i',      't', 'h',         keys::Enter, keys::Esc,   keys::Esc});
  // Traced: Smith's 2, Jones's 3 and Baker's 5 all end at 2. So the individual {2,3,0} becomes
  // {2,2,0} and the marriage {3,5} becomes {2,2}. Smith sorts after Name, so Name's right link is
  // 2.
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  expectCommitted(nameFile(2, {nameRecord(0, "Name", 2), nameRecord(0, "Smith", 0)}),
                  {makeIndividual({2, 2, 0}), makeIndividual({2}), makeIndividual({4}, 'D'),
                   makeIndividual({0})},
                  {makeMarriage({2, 2})});
}

TEST_F(WholeRun, QuitFromTheChangeListLeavesTheDatabaseAlone) {
  // Baker marked for deletion, then Ctrl-F10 in the change list.
  Outcome out = run({keys::F1, Yes, keys::Down, keys::CtrlF10, keys::Esc, keys::CtrlF10});
  // Esc leaves the browser with Baker's deletion recorded, and Ctrl-F10 in the change list quits
  // before any commit. The run still ends as CommonExit and leaves no working files behind.
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  expectUntouched();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CHANGES.LST"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "INDIV2.NEW"));
}

TEST_F(WholeRun, ALowerCaseDatabaseStaysLowerCase) {
  // With the files renamed to lower case, every file the run makes, backups and log included,
  // follows that case. The listing shows that nothing else is left behind.
  for (const char* f : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    std::filesystem::rename(dir_ / f, dir_ / asciiLower(f));
  }
  ASSERT_EQ(run({keys::F1, Yes, keys::Esc}).kind(), Outcome::Kind::CommonExit);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"indiv2.dat", "indiv2.old", "marr2.dat", "marr2.old",
                                             "name2.dat", "name2.old", "talven.log"}));
}

TEST_F(WholeRun, AnyKeyButF1OnTheWarningEnds) {
  // Enter stands for any key other than F1. The run stops with the warning still on screen and the
  // colours back at 7 on 0.
  Outcome out = run({keys::Enter});
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  EXPECT_NE(term_.screen().text().find("W A R N I N G ! ! !"), std::string::npos);
  EXPECT_EQ(term_.screen().foreground(), 7);
  EXPECT_EQ(term_.screen().background(), 0);
  expectUntouched();
}

TEST_F(WholeRun, ASecondRunOnTheSameDirectoryStopsBeforeTouchingAnything) {
  PosixFileSystem first;
  bool busy = false;
  std::string error;
  // The first run holds the directory, reached by a symbolic link.
  std::filesystem::create_directory_symlink(dir_.path(), dir_.path().string() + ".link");
  auto lock = first.lockDirectory(dir_.path().string() + ".link", busy, error);
  ASSERT_TRUE(lock) << error;
  // run() is not used here, so the originals are read by hand before the second run starts.
  original_ = {readBytes(dir_ / "NAME2.DAT"), readBytes(dir_ / "INDIV2.DAT"),
               readBytes(dir_ / "MARR2.DAT")};
  term_.type({keys::F1, Yes});
  PosixFileSystem fs;
  std::string failure;
  // The failure string receives the same message that the screen shows, for standard error.
  Outcome out = runMainSequence(term_, fs, " " + dir_.path().string(), &failure);
  std::filesystem::remove(dir_.path().string() + ".link");
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  EXPECT_NE(failure.find("Another TALVEN run is working on"), std::string::npos) << failure;
  EXPECT_NE(term_.screen().text().find("Another TALVEN run is working on"), std::string::npos);
  expectUntouched();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CHANGES.LST"));
}

TEST_F(WholeRun, AnUnfinishedRewriteMustBeSettledFirst) {
  // A TALVEN.JNL, whatever its bytes, stops the run before the first phase. The screen names the
  // recovery command for this directory, and the journal stays in place for it.
  testing::writeBytes(dir_ / "TALVEN.JNL", {'T', 'A', 'L'});
  Outcome out = run({keys::F1, Yes});
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  EXPECT_NE(term_.screen().text().find("talven-db recover " + dir_.path().string()),
            std::string::npos);
  EXPECT_EQ(term_.appearances("Gathering information"), 0);
  expectUntouched();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "TALVEN.JNL"));
}

TEST_F(WholeRun, ALeftoverChangeListIsAnnouncedBeforeTheBrowser) {
  // Enter dismisses the notice about the leftover list and Esc leaves the browser. The run then
  // completes and removes the list.
  testing::writeBytes(dir_ / "CHANGES.LST", {2, 0, 0, 0});
  Outcome out = run({keys::F1, Yes, keys::Enter, keys::Esc});
  EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit);
  EXPECT_EQ(term_.appearances("CHANGES.LST of an earlier run was"), 1);
  EXPECT_NE(term_.screen().text().find("TALVEN has finished."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CHANGES.LST"));
}

TEST_F(WholeRun, TheCommitLeavesNoJournalAndKeepsTheFilesPermissions) {
  // NAME2.DAT is made read-only and INDIV2.DAT read-write, both for the owner only. The commit
  // must still replace them, and the new files must carry the same permissions.
  std::filesystem::permissions(dir_ / "NAME2.DAT", std::filesystem::perms::owner_read);
  std::filesystem::permissions(dir_ / "INDIV2.DAT", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
  ASSERT_EQ(run({keys::F1, Yes, keys::Esc}).kind(), Outcome::Kind::CommonExit);
  EXPECT_NE(term_.screen().text().find("TALVEN has finished."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TALVEN.JNL"));
  EXPECT_EQ(std::filesystem::status(dir_ / "NAME2.DAT").permissions(),
            std::filesystem::perms::owner_read);
  EXPECT_EQ(std::filesystem::status(dir_ / "INDIV2.DAT").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Of two directories equal apart from case, the one typed is the one
// rewritten; with neither typed exactly, neither is guessed at.
TEST(TypedPath, ExactSpellingWinsAndAnAmbiguousOneIsRefused) {
  TempDir root;
  // The two directories differ only in letter case, which needs a file system that tells such
  // names apart.
  for (const char* spelling : {"Paf", "paf"}) {
    std::filesystem::create_directory(root / spelling);
    smallDatabase().write(root / spelling);
  }
  const Bytes before = readBytes(root / "Paf" / "NAME2.DAT");
  {
    // Typing paf rewrites paf only: its NAME2.OLD appears, while Paf keeps its bytes and gets no
    // backup.
    VirtualTerminal term{keys::F1, Yes, keys::Esc};
    PosixFileSystem fs;
    EXPECT_EQ(runMainSequence(term, fs, " " + (root / "paf").string()).kind(),
              Outcome::Kind::CommonExit);
    EXPECT_TRUE(std::filesystem::exists(root / "paf" / "NAME2.OLD"));
    EXPECT_FALSE(std::filesystem::exists(root / "Paf" / "NAME2.OLD"));
    EXPECT_EQ(readBytes(root / "Paf" / "NAME2.DAT"), before);
  }
  {
    // PAF matches neither directory exactly. The run reports that the directory does not exist and
    // lists both candidates instead of choosing one. Nothing is written to either directory.
    VirtualTerminal term{keys::F1, keys::Enter, keys::Esc};
    PosixFileSystem fs;
    EXPECT_EQ(runMainSequence(term, fs, " " + (root / "PAF").string()).kind(),
              Outcome::Kind::CommonExit);
    EXPECT_GE(term.appearances("The directory you have selected does not exist."), 1);
    EXPECT_GE(term.appearances("Several entries match PAF without regard to letter case (Paf, "
                               "paf)"),
              1);
    EXPECT_EQ(readBytes(root / "Paf" / "NAME2.DAT"), before);
    EXPECT_FALSE(std::filesystem::exists(root / "Paf" / "NAME2.OLD"));
  }
}

// The loops of the opening dialogs inside a whole run: the command line is
// tried once only, line 4 of the question goes back to the location menu,
// line 3 asks again, and 0 or Esc ends on the menu's screen in 7 on 0.
TEST(OpeningDialogs, LoopsAndEndsInAWholeRun) {
  // Row 8 holds the title of whichever menu is on screen and rows 9 to 13 hold its five lines. The
  // lit line is drawn in foreground 15 and the others in 0.
  constexpr std::string_view Where = " Where is NAME2.DAT located? ";
  constexpr std::string_view Question = "Should the first letter of each name be capitalized?";
  struct Case {
    std::string name;
    std::string subdirectory;  // appended to the database directory on the command line
    std::vector<KeyCode> keys;
    std::string_view menuTitle;  // the title of the menu on screen at the end
    int titleColumn;
    int lineColumn;
    int highlighted;  // the menu line lit at the end
    // How often the not-found message appeared: once when /NOWHERE is appended to the directory,
    // otherwise never.
    int notFoundMessages;
  };
  const std::vector<Case> cases = {
      {"line 4 shows the location menu", "", {keys::F1, '4', keys::Esc}, Where, 24, 22, 1, 0},
      {"line 3 asks again", "", {keys::F1, '3', '3', '3', keys::Esc}, Question, 14, 14, 1, 0},
      {"0 in the question", "", {keys::F1, '0'}, Question, 14, 14, 5, 0},
      {"Esc in the question", "", {keys::F1, keys::Down, keys::Esc}, Question, 14, 14, 2, 0},
      {"missing directory, then the menu",
       "/NOWHERE",
       {keys::F1, 'x', keys::Esc},
       Where,
       24,
       22,
       1,
       1},
      {"0 after a missing directory", "/NOWHERE", {keys::F1, 'x', '0'}, Where, 24, 22, 5, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    smallDatabase().write(dir.path());
    const Bytes names = readBytes(dir / "NAME2.DAT");
    VirtualTerminal term;
    // Typing the keys one at a time gives the same script as typing them all at once.
    for (KeyCode k : c.keys) term.type({k});
    PosixFileSystem fs;
    // No leading blank here, so the tail is taken exactly as written.
    const Outcome out = runMainSequence(term, fs, dir.path().string() + c.subdirectory);
    EXPECT_EQ(out.kind(), Outcome::Kind::CommonExit) << c.name;
    // Every scripted key is used and none is asked for after the script ends, so each case ends on
    // its last listed key.
    EXPECT_EQ(term.keysLeft(), 0u) << c.name;
    EXPECT_FALSE(term.keysExhausted()) << c.name;
    EXPECT_EQ(term.text(8, c.titleColumn, static_cast<int>(c.menuTitle.size())), c.menuTitle)
        << c.name;
    for (int line = 1; line <= 5; ++line) {
      EXPECT_EQ(term.cell(8 + line, c.lineColumn).fg, line == c.highlighted ? 15 : 0)
          << c.name << ", line " << line;
    }
    EXPECT_EQ(term.appearances("The directory you have selected does not exist."),
              c.notFoundMessages)
        << c.name;
    EXPECT_EQ(term.screen().foreground(), 7) << c.name;
    EXPECT_EQ(term.screen().background(), 0) << c.name;
    EXPECT_EQ(readBytes(dir / "NAME2.DAT"), names) << c.name;
  }
}

// These databases have no NAME entry, so any root name in the result must be supplied by the run
// itself.
class RootMissing : public ::testing::Test {
 protected:
  Outcome run(const FixtureDatabase& db) {
    db.write(dir_.path());
    original_ = {readBytes(dir_ / "NAME2.DAT"), readBytes(dir_ / "INDIV2.DAT"),
                 readBytes(dir_ / "MARR2.DAT")};
    // F1 passes the warning, '1' capitalises, and Esc leaves the browser with nothing recorded.
    term_.type({keys::F1, '1', keys::Esc});
    PosixFileSystem fs;
    return runMainSequence(term_, fs, dir_.path().string());
  }

  TempDir dir_;
  VirtualTerminal term_;
  std::vector<Bytes> original_;
};

TEST_F(RootMissing, AddedWhenANameWasCleared) {
  FixtureDatabase db;
  db.names = {"SMITH", "JONES", "ADAMS"};
  db.individuals = {makeIndividual({1, 2})};
  // Adams is used by no one and is cleared, which frees a place for the root. The result is Name
  // 1, with Jones 2 on the left and Smith 3 on the right. The sort phase shows four times, one
  // more than in a run whose database has the root.
  EXPECT_EQ(run(db).kind(), Outcome::Kind::CommonExit);
  EXPECT_EQ(readBytes(dir_ / "NAME2.DAT"),
            nameFile(3, {nameRecord(2, "Name", 3), nameRecord(0, "Jones", 0),
                         nameRecord(0, "Smith", 0)}));
  EXPECT_EQ(term_.appearances("Alphabetizing the names"), 4);
  EXPECT_EQ(term_.appearances("Root name verified not present."), 1);
}

TEST_F(RootMissing, ContactNoticeWhenNothingWasCleared) {
  FixtureDatabase db;
  db.names = {"SMITH", "JONES"};
  db.individuals = {makeIndividual({1, 2})};
  // With every name in use, no room is made for the root. The run stops with a notice asking for
  // corrective action and changes no data file, yet CHANGES.LST remains in the directory.
  EXPECT_EQ(run(db).kind(), Outcome::Kind::CommonExit);
  EXPECT_NE(term_.screen().text().find("for corrective action.  Thank you."), std::string::npos);
  EXPECT_EQ(readBytes(dir_ / "NAME2.DAT"), original_[0]);
  EXPECT_EQ(readBytes(dir_ / "INDIV2.DAT"), original_[1]);
  EXPECT_EQ(readBytes(dir_ / "MARR2.DAT"), original_[2]);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NAME2.NEW"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "CHANGES.LST"));
}

TEST(CommandLineDirectory, UpperCasesAndKeepsTheRest) {
  struct Case {
    const char* tail;
    const char* expected;
  } cases[] = {
      {" c:\\paf\\data", "C:\\PAF\\DATA"}, {"", ""}, {"   ", ""}, {"a b  ", "A B  "},
      {"\xE9t\xE9", "\xE9T\xE9"},
  };
  // Leading blanks are dropped and trailing ones kept. Only a-z change, so the byte \xE9 passes
  // through as it is.
  for (const auto& c : cases) EXPECT_EQ(commandLineDirectory(c.tail), c.expected) << c.tail;
}

}  // namespace
}  // namespace talven
