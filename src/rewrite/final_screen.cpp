/*
 * Draws the closing screen after the files have been swapped: a band of filled cells on rows 1 to
 * 5 with a title, a finished message on row 10 that names the database directory, the instructions
 * for putting the .OLD files back from column 10, and a sign-off at column 40. beginAtColumn keeps
 * each block aligned whichever row the directory text ended on.
 */
#include <string>
#include <string_view>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"

namespace talven {

namespace {

constexpr const char* Instructions[] = {
    "The original copies of INDIV2.DAT, MARR2.DAT, and NAME2.DAT",
    "have been renamed to INDIV2.OLD, MARR2.OLD, and NAME2.OLD.",
    "If there are any problems reported by LOMBA, you can delete",
    "the new files TALVEN has made and rename the .OLD files to",
    "their original names (see your DOS manual for details).",
    "This will restore your data to its original state.",
};

constexpr const char* SignOff = "The TALVEN developers";

// Column col of the current row, or of the next one when the cursor has
// already passed it.
void beginAtColumn(ScreenModel& screen, int col) {
  // Moving left on the same row would write over text just printed, so a cursor past col takes a
  // new row first.
  if (screen.col() > col) screen.newLine();
  screen.moveTo(screen.row(), col);
}

// The directory as the user knows it: without its closing separator.
std::string shownDirectory(const std::string& dir) {
  if (dir.size() <= 1) return {};
  std::string_view shown(dir);
  if (shown.back() == '\\' || shown.back() == '/') shown.remove_suffix(1);
  std::string line(1, ' ');
  line.append(shown);
  return line;
}

}  // namespace

void showFinalScreen(Terminal& term, const std::string& databaseDir) {
  ScreenModel& screen = term.screen();
  // The band is drawn in foreground 7 on background 0, whatever colours the terminal held before.
  screen.setColours(7, 0);
  screen.clear();
  for (int row = 1; row <= 5; ++row) screen.writeAt(row, 1, std::string(80, '\xB2'));
  // Foreground 14 stays in force for the title and for all the text written after it.
  screen.setForeground(14);
  screen.writeAt(2, 31, " * Morvanstell * ");
  screen.writeAt(3, 31, " *     for     * ");
  screen.writeAt(4, 25, " Personal Ancestral File (tm) ");
  screen.moveTo(10, 10);
  screen.write("TALVEN has finished.  Check the results with LOMBA");
  printLine(term, shownDirectory(databaseDir) + ".");
  for (const char* line : Instructions) {
    beginAtColumn(screen, 10);
    printLine(term, line);
  }
  screen.newLine();
  beginAtColumn(screen, 40);
  printLine(term, "Thank you,");
  beginAtColumn(screen, 40);
  printLine(term, SignOff);
  screen.newLine();
  term.flush();
}

}  // namespace talven
