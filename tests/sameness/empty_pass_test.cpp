// A whole run on a database without individuals and marriages: each pass
// over no items still shows its scale line under its title. The real
// terminal sends at most one frame in a short while and drops the rest, so
// a scale line that no step flushes would be covered by the next banner
// before anyone saw it; the virtual terminal keeps a snapshot per flush.
#include <gtest/gtest.h>

#include <string>

#include "flow/main_sequence.h"
#include "platform/posix_file_system.h"
#include "sample_database.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

const std::string Scale = "   %  1                       50                     100";

bool showsTitleAndScale(const std::string& screen, const std::string& title) {
  const std::string row24 = screen.substr(23 * 81, 80);
  return screen.find(title) != std::string::npos && row24.find(Scale) == 0;
}

TEST(EmptyPasses, EachShowsItsScaleLineInAWholeRun) {
  db::SampleOptions options;
  options.names = 40;
  options.individuals = 0;
  options.marriages = 0;
  testing::TempDir dir;
  PosixFileSystem fs;
  std::string error;
  ASSERT_TRUE(db::writeDatabase(fs, dir.path().string(), db::makeSample(options), error)) << error;
  testing::VirtualTerminal term{keys::F1, '1', keys::Esc};
  ASSERT_EQ(runMainSequence(term, fs, " " + dir.path().string()).kind(), Outcome::Kind::CommonExit);
  ASSERT_NE(term.screen().text().find("TALVEN has finished."), std::string::npos);
  for (const std::string title :
       {"Search each individual and count the names", "Search the marriages and count the names",
        "Establishing the new INDIV2.DAT", "Establishing the new MARR2.DAT"}) {
    bool shown = false;
    for (const std::string& snapshot : term.snapshots()) {
      shown = shown || showsTitleAndScale(snapshot, title);
    }
    EXPECT_TRUE(shown) << title << ": no frame shows the scale line under it";
  }
}

}  // namespace
}  // namespace talven
