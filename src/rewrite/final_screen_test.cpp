// The closing screen after a complete commit.

#include <gtest/gtest.h>

#include <string>

#include "rewrite/rewrite.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::VirtualTerminal;

// A copy of the screen's text, so that any change to the wording fails this test.
const char* const Instructions[] = {
    "The original copies of INDIV2.DAT, MARR2.DAT, and NAME2.DAT",
    "have been renamed to INDIV2.OLD, MARR2.OLD, and NAME2.OLD.",
    "If there are any problems reported by LOMBA, you can delete",
    "the new files TALVEN has made and rename the .OLD files to",
    "their original names (see your DOS manual for details).",
    "This will restore your data to its original state.",
};

// One directory and where its text must land; row11 is compared only when it is not empty.
struct FinalCase {
  std::string dir;
  std::string row10;     // from column 10
  std::string row11;     // from column 1: the wrapped end, or blank
  int firstInstruction;  // its row
};

const std::string Finished = "TALVEN has finished.  Check the results with LOMBA";

// The terminal starts in colours 15 on 1, so the checks on foreground 7 and background 0 show that
// the screen sets its own colours.
TEST(ShowFinalScreen, TextsAndPlaces) {
  const std::string longDir = "/home/family/genealogy/databases/grandfather/";
  // The long directory is 45 characters. Finished (50), a space and the 44 characters without the
  // closing slash, plus the full stop, come to 96. Columns 10 to 80 take 71 of them, so 25 wrap
  // onto row 11 and the instructions start on row 12.
  const FinalCase cases[] = {
      {"C:\\PAF\\DATA\\", Finished + " C:\\PAF\\DATA.", "", 11},
      {"A:\\", Finished + " A:.", "", 11},
      {"\\", Finished + ".", "", 11},
      {"D:\\NOSLASH", Finished + " D:\\NOSLASH.", "", 11},
      {longDir, (Finished + " " + longDir).substr(0, 71),
       (Finished + " " + longDir.substr(0, longDir.size() - 1) + ".").substr(71), 12},
  };
  for (const FinalCase& c : cases) {
    SCOPED_TRACE(c.dir);
    VirtualTerminal term;
    term.screen().setColours(15, 1);
    showFinalScreen(term, c.dir);
    for (int r = 1; r <= 5; ++r) {
      EXPECT_EQ(term.cell(r, 1).ch, 178) << r;
      EXPECT_EQ(term.cell(r, 80).ch, 178) << r;
      EXPECT_EQ(term.cell(r, 1).fg, 7);
    }
    EXPECT_EQ(term.text(2, 31, 17), " * Morvanstell * ");
    EXPECT_EQ(term.text(3, 31, 17), " *     for     * ");
    EXPECT_EQ(term.text(4, 25, 30), " Personal Ancestral File (tm) ");
    EXPECT_EQ(term.cell(4, 26).fg, 14);
    EXPECT_EQ(term.text(10, 1, 9), std::string(9, ' '));
    EXPECT_EQ(term.row(10).substr(9, c.row10.size()), c.row10);
    EXPECT_EQ(term.cell(10, 10).fg, 14);
    EXPECT_EQ(term.cell(10, 10).bg, 0);
    if (!c.row11.empty()) {
      EXPECT_EQ(term.row(11).substr(0, c.row11.size()), c.row11);
    }
    int r = c.firstInstruction;
    for (const char* line : Instructions) {
      // Each instruction row must hold nine spaces, the line itself, and blanks up to column 80,
      // so nothing else is written on it.
      EXPECT_EQ(term.row(r),
                std::string(9, ' ') + line + std::string(80 - 9 - std::string(line).size(), ' '));
      ++r;
    }
    // The blank row from newLine separates the instructions from the sign-off, which follows on
    // the next two rows.
    EXPECT_EQ(term.row(r), std::string(80, ' '));
    EXPECT_EQ(term.text(r + 1, 40, 10), "Thank you,");
    EXPECT_EQ(term.text(r + 2, 40, 21), "The TALVEN developers");
    EXPECT_EQ(term.text(r + 2, 1, 39), std::string(39, ' '));
  }
}

}  // namespace
}  // namespace talven
