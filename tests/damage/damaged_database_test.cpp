// Whole runs over damaged copies of a small database. Each either commits a
// sound result or stops with a message naming the problem; the .DAT files
// never change unless a correct result was committed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database_fixture.h"
#include "flow/main_sequence.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"
#include "unprivileged.h"
#include "virtual_terminal.h"

namespace talven::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// 1 NAME and twelve other names, most of them used.
FixtureDatabase goodDatabase() {
  FixtureDatabase db;
  db.names = {"NAME",  "SMITH",  "JONES",  "ADAMS", "BAKER",      "O'BRIEN", "MCDONALD",
              "smith", "[NONE]", "_BLANK", "1ST",   "DE LA CRUZ", "VAN DYKE"};
  // Passes i and 15 - i, so individual 2 gets {2, 13} and individual 13 gets {13, 2}.
  for (std::uint16_t i = 2; i <= 13; ++i) {
    db.individuals.push_back(makeIndividual({i, static_cast<std::uint16_t>(15 - i)}));
  }
  db.individuals.push_back(makeIndividual({4}, 'D'));
  db.marriages = {makeMarriage({2, 3}), makeMarriage({5, 0, 7}), makeMarriage({9}, 'D')};
  return db;
}

void truncateFile(const fs::path& file, std::uintmax_t size) {
  fs::resize_file(file, size);
}

// Grows the file with zero bytes when the patch reaches past its end, then rewrites it whole.
void patch(const fs::path& file, std::size_t offset, const Bytes& bytes) {
  Bytes all = readBytes(file);
  if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(offset));
  writeBytes(file, all);
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct DamageCase {
  std::string what;
  std::function<void(const fs::path&)> damage;
  // Empty: the run must commit a sound database. Otherwise a text the stop
  // message must contain.
  std::string stopsWith;
  // What the checker still reports about the committed result: records
  // behind the counted ones are kept as they were, and so is the mismatch.
  std::string checkReports = {};
};

std::vector<DamageCase> damageCases() {
  std::vector<DamageCase> cases;
  // Truncated name file: at every record boundary and inside a record.
  for (std::uintmax_t size : {0u, 10u, 21u, 42u, 52u, 21u * 13, 21u * 14 - 1}) {
    // Name records take 21-byte slots with the header in slot 0 and the 13 names in slots 1 to 13,
    // so 21*13 drops the last whole record and 21*14-1 cuts one byte off it.
    cases.push_back({"NAME2.DAT cut to " + std::to_string(size),
                     [size](const fs::path& d) { truncateFile(d / "NAME2.DAT", size); },
                     size < 21 ? "NAME2.DAT" : "NAME2.DAT"});
  }
  // Individual slots are 92 bytes: 92*5 keeps the header and four individuals, 92*5+40 ends inside
  // the fifth, and 92*14-1 is one byte short of all thirteen.
  for (std::uintmax_t size : {0u, 20u, 92u, 92u * 5, 92u * 5 + 40, 92u * 14 - 1}) {
    cases.push_back({"INDIV2.DAT cut to " + std::to_string(size),
                     [size](const fs::path& d) { truncateFile(d / "INDIV2.DAT", size); },
                     "INDIV2.DAT"});
  }
  // Marriage slots are 28 bytes: 28*3+5 leaves the header, two marriages and five bytes of the
  // third.
  for (std::uintmax_t size : {0u, 28u, 28u * 3 + 5}) {
    cases.push_back({"MARR2.DAT cut to " + std::to_string(size),
                     [size](const fs::path& d) { truncateFile(d / "MARR2.DAT", size); },
                     "MARR2.DAT"});
  }
  // Overwrites the header's first ten bytes, where the count is kept as text.
  cases.push_back({"header without digits",
                   [](const fs::path& d) { patch(d / "NAME2.DAT", 0, text("   x      ")); },
                   "Arrary bounds error."});
  cases.push_back({"count above 65535",
                   [](const fs::path& d) { patch(d / "NAME2.DAT", 0, text(" 70000    ")); },
                   "65535"});
  // Eleven announced names with thirteen present must still commit a sound result.
  cases.push_back({"name count smaller than the records present",
                   [](const fs::path& d) { patch(d / "NAME2.DAT", 0, text(" 11       ")); }, ""});
  // Here the committed result keeps the mismatch, so the checker must exit with 1 and print
  // exactly this line.
  cases.push_back({"individual count smaller than the records present",
                   [](const fs::path& d) { patch(d / "INDIV2.DAT", 0, text(" 4        ")); }, "",
                   "INDIV2.DAT announces 4 individuals but holds 13.\n"});
  cases.push_back({"marriage count larger than the records present",
                   [](const fs::path& d) { patch(d / "MARR2.DAT", 0, text(" 9        ")); },
                   "MARR2.DAT"});
  cases.push_back({"control bytes, NUL and bytes above 127 in names",
                   [](const fs::path& d) {
                     // Offsets 21*r + 2 fall inside name record r after its first two bytes;
                     // records 3, 4 and 5 get an escape sequence with NUL, high bytes and DEL, and
                     // a run of seventeen 0xC4 bytes.
                     patch(d / "NAME2.DAT", 21 * 3 + 2, Bytes{'A', 0x01, 0x1B, '[', 'm', 0x00});
                     patch(d / "NAME2.DAT", 21 * 4 + 2, Bytes{0x82, 0xE9, 0xFF, 0x7F, 'z', 0x00});
                     patch(d / "NAME2.DAT", 21 * 5 + 2, Bytes(17, 0xC4));
                   },
                   ""});
  cases.push_back({"old links pointing anywhere",
                   [](const fs::path& d) {
                     for (std::size_t r = 1; r <= 13; ++r) {
                       // Sets the first two bytes of each name record to 0xFF and bytes 19 and 20,
                       // the slot's last two, to the record's own number.
                       patch(d / "NAME2.DAT", 21 * r, Bytes{0xFF, 0xFF});
                       patch(d / "NAME2.DAT", 21 * r + 19, Bytes{static_cast<std::uint8_t>(r), 0});
                     }
                   },
                   ""});
  cases.push_back({"name numbers above N",
                   [](const fs::path& d) {
                     // Writes bytes such as 14 and 200 into individual record 2 and into marriage
                     // record 1 at offset 10, values above the thirteen names present.
                     patch(d / "INDIV2.DAT", 92 * 2, Bytes{14, 0, 0xFF, 0xFF, 0x00, 0x80});
                     patch(d / "MARR2.DAT", 28 * 1 + 10, Bytes{200, 0});
                   },
                   ""});
  cases.push_back(
      {"missing MARR2.DAT", [](const fs::path& d) { fs::remove(d / "MARR2.DAT"); }, "MARR2.DAT"});
  cases.push_back({"a directory where INDIV2.DAT should be",
                   [](const fs::path& d) {
                     fs::remove(d / "INDIV2.DAT");
                     fs::create_directory(d / "INDIV2.DAT");
                   },
                   "INDIV2.DAT"});
  return cases;
}

// The checker's report on a directory: its exit status and what it printed
// besides the closing "sound" line.
std::pair<int, std::string> checkDatabase(const fs::path& dir) {
  // Runs the checker with stderr merged into the pipe and the directory quoted for the shell.
  std::string command = std::string(TALVEN_DB) + " check '" + dir.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    // rfind at position 0 tests for a prefix, so every line starting with sound: is dropped.
    if (std::string(buffer).rfind("sound:", 0) != 0) out += buffer;
  }
  int status = pclose(pipe);
  // A checker killed by a signal reports -1, which fails any status expectation.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(DamagedDatabase, CommitsASoundResultOrStopsWithAMessage) {
  for (const auto& c : damageCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    goodDatabase().write(dir.path());
    c.damage(dir.path());
    // Keeps the bytes of the damaged .DAT files that are still regular files, to compare later
    // against the .OLD copies or the untouched files.
    std::vector<std::pair<std::string, Bytes>> before;
    for (const char* f : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
      if (fs::is_regular_file(dir / f)) before.emplace_back(f, readBytes(dir / f));
    }

    // F1, 1 and Esc form the whole script; any later wait fails the test through the terminal.
    VirtualTerminal term{keys::F1, '1', keys::Esc};
    PosixFileSystem files;
    // Whether the run finished or stopped, and why, is read from the screen.
    (void)runMainSequence(term, files, dir.path().string());
    const std::string screen = term.screen().text();

    if (c.stopsWith.empty()) {
      EXPECT_NE(screen.find("TALVEN has finished."), std::string::npos) << screen;
      auto [status, report] = checkDatabase(dir.path());
      EXPECT_EQ(status, c.checkReports.empty() ? 0 : 1);
      EXPECT_EQ(report, c.checkReports);
      for (const auto& [name, bytes] : before) {
        // Maps NAME2.DAT to NAME2.OLD: after a commit, each damaged file's bytes must survive
        // under the .OLD name.
        std::string old = name.substr(0, name.size() - 3) + "OLD";
        EXPECT_EQ(readBytes(dir / old), bytes) << old;
      }
    } else {
      EXPECT_EQ(screen.find("TALVEN has finished."), std::string::npos);
      EXPECT_NE(screen.find(c.stopsWith), std::string::npos) << screen;
      // On a stop every remaining .DAT file must be byte for byte as damaged, and no NAME2.OLD may
      // appear.
      for (const auto& [name, bytes] : before) EXPECT_EQ(readBytes(dir / name), bytes) << name;
      EXPECT_FALSE(fs::exists(dir / "NAME2.OLD"));
    }
  }
}

// Run in a process that permissions bind: as root, one that has become
// nobody, to whom the directory and the other files are open.
TEST(DamagedDatabase, UnreadableFileStopsWithAMessage) {
  TempDir dir;
  goodDatabase().write(dir.path());
  // The directory is readable and searchable by anyone, so a child running as nobody can reach the
  // files.
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), open);
  for (const char* f : {"NAME2.DAT", "MARR2.DAT"}) {
    fs::permissions(dir / f, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
  }
  // INDIV2.DAT gets no permissions at all, so opening it fails for any user the child can be.
  fs::permissions(dir / "INDIV2.DAT", fs::perms::none);
  // Kept to show the stopped run left NAME2.DAT unchanged.
  const Bytes names = readBytes(dir / "NAME2.DAT");
  const ChildResult seen = runUnprivileged([&dir] {
    VirtualTerminal term{keys::F1, '1'};
    PosixFileSystem files;
    (void)runMainSequence(term, files, dir.path().string());  // the screen tells why it stopped
    std::string screen = term.screen().text();
    // The screen goes back as one line of text, prefixed with a marker when the script ran out.
    std::erase(screen, '\n');
    return std::string(term.keysExhausted() ? "keys ran out; " : "") + screen;
  });
  // A system that will not let the child stop being root skips the test instead of failing it.
  if (seen.unavailable) GTEST_SKIP() << seen.problem;
  ASSERT_TRUE(seen.ran) << seen.problem;
  EXPECT_NE(seen.output.find("TALVEN stopped: Cannot open " + (dir / "INDIV2.DAT").string() +
                             ": Permission denied"),
            std::string::npos)
      << seen.output;
  // The script holds no Esc, so a wait after '1' would set the marker and fail here.
  EXPECT_EQ(seen.output.find("keys ran out"), std::string::npos) << seen.output;
  EXPECT_EQ(readBytes(dir / "NAME2.DAT"), names);
  // The stopped run must leave no INDIV2.NEW behind.
  EXPECT_FALSE(fs::exists(dir / "INDIV2.NEW"));
}

}  // namespace
}  // namespace talven::testing
