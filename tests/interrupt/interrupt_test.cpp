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

int checkDatabase(const fs::path& dir) {
  std::string command = std::string(TALVEN_DB) + " check '" + dir.string() + "' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Interruption, EveryFileOperationLeavesARecoverableDirectory) {
  TempDir source;
  interruptDatabase().write(source.path());
  const char* files[] = {"NAME2", "INDIV2", "MARR2"};
  std::vector<Bytes> original;
  for (const char* f : files) original.push_back(readBytes(source / (std::string(f) + ".DAT")));

  long killAt = 1;
  for (;; ++killAt) {
    ASSERT_LT(killAt, 10000) << "the run never finished";
    TempDir dir;
    for (const char* f : files) {
      fs::copy_file(source / (std::string(f) + ".DAT"), dir / (std::string(f) + ".DAT"));
    }
    int exitCode = -1;
    bool killed = runUntil(dir.path(), killAt, exitCode);
    int olds = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      fs::path dat = dir / (std::string(files[i]) + ".DAT");
      fs::path old = dir / (std::string(files[i]) + ".OLD");
      // The original is whichever copy the swap has not yet replaced.
      bool kept = fs::exists(old) ? readBytes(old) == original[i]
                                  : fs::exists(dat) && readBytes(dat) == original[i];
      EXPECT_TRUE(kept) << files[i] << " lost when killed before operation " << killAt;
      olds += fs::exists(old) ? 1 : 0;
    }
    if (olds == 3 && fs::exists(dir / "MARR2.DAT")) {
      EXPECT_EQ(checkDatabase(dir.path()), 0) << "killed before operation " << killAt;
    }
    if (!killed) {
      EXPECT_EQ(exitCode, 0) << "the run did not reach its final screen";
      EXPECT_EQ(olds, 3);
      break;
    }
  }
  // A run touches its files many times; a handful would mean the kill points
  // never reached the rewrite.
  EXPECT_GT(killAt, 20);
}

}  // namespace
}  // namespace talven::testing
