// Kills a whole run at every file operation in turn and checks that the
// database directory can always be recovered: each file's original bytes
// survive as .DAT or .OLD, and a finished commit leaves a sound database.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "database_fixture.h"
#include "temp_dir.h"

namespace talven::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// 1 NAME and Surname0001..Surname2999; every seventh surname is unused.
FixtureDatabase interruptDatabase() {
  FixtureDatabase db;
  db.names.push_back("NAME");
  for (int i = 1; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "SURNAME%04d", i);
    db.names.emplace_back(name);
  }
  for (std::uint16_t i = 2; i <= 3000; ++i) {
    if ((i - 1) % 7 == 0) continue;
    db.individuals.push_back(makeIndividual({i, static_cast<std::uint16_t>(i % 5 + 2)}));
    db.individuals.push_back(makeIndividual({i}, i % 11 == 0 ? 'D' : ' '));
    db.marriages.push_back(makeMarriage({i, 0, static_cast<std::uint16_t>(i % 3 + 2)}));
  }
  return db;
}

// Runs the crash binary; true when the process was killed.
bool runUntil(const fs::path& dir, long killAt, int& exitCode) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string k = std::to_string(killAt);
    execl(TALVEN_CRASH_RUN, TALVEN_CRASH_RUN, dir.c_str(), k.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
  exitCode = WEXITSTATUS(status);
  return false;
}

int talvenDb(const std::string& arguments) {
  std::string command = std::string(TALVEN_DB) + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int checkDatabase(const fs::path& dir) {
  return talvenDb("check '" + dir.string() + "'");
}

const char* const Files[] = {"NAME2", "INDIV2", "MARR2"};

std::vector<Bytes> datBytes(const fs::path& dir) {
  std::vector<Bytes> set;
  for (const char* f : Files) {
    fs::path dat = dir / (std::string(f) + ".DAT");
    set.push_back(fs::exists(dat) ? readBytes(dat) : Bytes{});
  }
  return set;
}

void copyDat(const fs::path& from, const fs::path& to) {
  for (const char* f : Files) {
    fs::copy_file(from / (std::string(f) + ".DAT"), to / (std::string(f) + ".DAT"));
  }
}

std::string logText(const fs::path& dir) {
  if (!fs::exists(dir / "TALVEN.LOG")) return "";
  Bytes bytes = readBytes(dir / "TALVEN.LOG");
  return {bytes.begin(), bytes.end()};
}

// The whole run once, undisturbed: the new set every recovery must reach
// when it goes forward.
std::vector<Bytes> completedRun(const fs::path& source) {
  TempDir dir;
  copyDat(source, dir.path());
  int exitCode = -1;
  EXPECT_FALSE(runUntil(dir.path(), 1000000, exitCode));
  EXPECT_EQ(exitCode, 0);
  return datBytes(dir.path());
}

TEST(Interruption, EveryFileOperationLeavesADirectoryThatOneCommandSettles) {
  TempDir source;
  interruptDatabase().write(source.path());
  const std::vector<Bytes> original = datBytes(source.path());
  const std::vector<Bytes> rewritten = completedRun(source.path());
  ASSERT_NE(rewritten, original);

  long killAt = 1;
  int journaled = 0;
  for (;; ++killAt) {
    ASSERT_LT(killAt, 10000) << "the run never finished";
    TempDir dir;
    copyDat(source.path(), dir.path());
    int exitCode = -1;
    bool killed = runUntil(dir.path(), killAt, exitCode);
    // The change log never claims more than happened: an entry says the
    // rewrite completed only once every new file is in place.
    const std::string log = logText(dir.path());
    if (log.find("Result: completed.") != std::string::npos) {
      EXPECT_EQ(datBytes(dir.path()), rewritten) << "killed before operation " << killAt;
    }
    if (!killed) {
      EXPECT_EQ(exitCode, 0) << "the run did not reach its final screen";
      EXPECT_EQ(datBytes(dir.path()), rewritten);
      EXPECT_FALSE(fs::exists(dir / "TALVEN.JNL"));
      EXPECT_NE(log.find("Result: completed."), std::string::npos);
      break;
    }
    // A journal counts once it is whole: one cut short was being written,
    // before anything moved.
    const fs::path journalFile = dir / "TALVEN.JNL";
    const bool journal = fs::exists(journalFile) && readBytes(journalFile).size() > 4 &&
                         readBytes(journalFile).back() == '\n';
    journaled += journal ? 1 : 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // Even before any recovery, each original is whole under one name.
      fs::path dat = dir / (std::string(Files[i]) + ".DAT");
      fs::path old = dir / (std::string(Files[i]) + ".OLD");
      bool kept = fs::exists(old) ? readBytes(old) == original[i]
                                  : fs::exists(dat) && readBytes(dat) == original[i];
      EXPECT_TRUE(kept) << Files[i] << " lost when killed before operation " << killAt;
    }

    // Going back gives the original files while a journal promises them.
    TempDir back;
    fs::copy(dir.path(), back.path(), fs::copy_options::recursive);
    EXPECT_EQ(talvenDb("recover '" + back.path().string() + "' --back"), 0)
        << "killed before operation " << killAt;
    EXPECT_FALSE(fs::exists(back / "TALVEN.JNL"));
    if (journal) {
      EXPECT_EQ(datBytes(back.path()), original) << "back, killed before operation " << killAt;
    }

    // Going forward gives one whole set: the new one once the journal was
    // written; before it, or after the swap, whichever set was there.
    EXPECT_EQ(talvenDb("recover '" + dir.path().string() + "'"), 0)
        << "killed before operation " << killAt;
    EXPECT_FALSE(fs::exists(journalFile));
    const std::vector<Bytes> now = datBytes(dir.path());
    if (journal) {
      EXPECT_EQ(now, rewritten) << "forward, killed before operation " << killAt;
      EXPECT_NE(logText(dir.path()).find("talven-db recover"), std::string::npos);
    } else {
      EXPECT_TRUE(now == original || now == rewritten)
          << "a mixed set when killed before operation " << killAt;
    }
    if (now == rewritten) {
      EXPECT_EQ(checkDatabase(dir.path()), 0) << "killed before operation " << killAt;
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(readBytes(dir / (std::string(Files[i]) + ".OLD")), original[i]);
      }
    }
  }
  // A run touches its files many times; a handful would mean the kill points
  // never reached the rewrite, and no journal would mean none reached the swap.
  EXPECT_GT(killAt, 20);
  EXPECT_GT(journaled, 3);
}

}  // namespace
}  // namespace talven::testing
