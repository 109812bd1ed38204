// talven: cleans up the name list of a genealogy database directory.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flow/main_sequence.h"
#include "platform/posix_file_system.h"
#include "platform/real_terminal.h"

#ifndef TALVEN_VERSION
// The text `--version` prints when the build does not define TALVEN_VERSION.
#define TALVEN_VERSION "unknown"
#endif

namespace {

// Printed to standard output only for an exact `--help`.
constexpr const char* Usage =
    "Usage: talven [DIRECTORY]\n"
    "\n"
    "Cleans up the name list of a database directory holding NAME2.DAT,\n"
    "INDIV2.DAT and MARR2.DAT: fixes the capitalisation of names, lets you\n"
    "rename, merge and delete names, then rewrites the three files with new\n"
    "name numbers. The old files are kept as NAME2.OLD, INDIV2.OLD and\n"
    "MARR2.OLD. Always work on a copy of your database.\n"
    "\n"
    "DIRECTORY is taken as a DOS-style path: the whole command tail, upper-cased\n"
    "(names are matched without regard to case). Without it a menu asks.\n"
    "  /home/me/paf      a host path, used as it stands\n"
    "  C:\\PAF\\DATA      drive C: is your home directory unless TALVEN_DRIVE_C\n"
    "                    names another directory\n"
    "  A: .. Z:          drive X: is the directory named by TALVEN_DRIVE_X;\n"
    "                    a drive without one is reported as not present\n"
    "Backslash and slash both separate directories. Each part is looked up as\n"
    "typed first; several entries equal apart from case and none exact is\n"
    "refused rather than guessed.\n"
    "\n"
    "Only one run (or writing talven-db command) works on a directory at a\n"
    "time. If a rewrite is interrupted, TALVEN refuses to start on that\n"
    "directory until 'talven-db recover DIRECTORY' (finish) or 'talven-db\n"
    "recover DIRECTORY --back' (undo) has settled it; 'talven-db restore\n"
    "DIRECTORY' goes back to the .OLD files. A failure's reason is also\n"
    "printed on standard error.\n"
    "\n"
    "In the name browser, typing the start of a name jumps to it; row 21 shows\n"
    "the highlighted name's likely other spellings with their uses, and F3 and\n"
    "Shift-F3 go to the next and previous name that has one. A click moves the\n"
    "highlight, a double click acts as Enter, the wheel turns pages.\n"
    "The menus and the change list also answer the mouse. TALVEN_MOUSE=off\n"
    "leaves the mouse to the terminal (to select text, or to scroll).\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

// Joins the arguments after the program name with one space each. With none the result is empty.
// For example, `talven C:\PAF DATA` gives "C:\PAF DATA". Spaces inside one argument are kept.
std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tail = commandTail(argc, argv);
  // Only the whole tail is compared, so `--help` with more words after it goes on as a directory.
  if (tail == "--help") {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (tail == "--version") {
    std::printf("talven %s\n", TALVEN_VERSION);
    return 0;
  }

  std::string whyNot;
  // On failure `open` gives no terminal and leaves its reason in `whyNot`.
  auto terminal = talven::RealTerminal::open(whyNot);
  if (!terminal) {
    // The program ends silently on screen; the reason goes to standard error.
    std::fprintf(stderr, "talven: %s\n", whyNot.c_str());
    return 0;
  }
  talven::PosixFileSystem files;
  std::string failure;
  // How the run ended is already on the screen, and every end exits with 0;
  // a failure's message comes back in `failure`.
  (void)talven::runMainSequence(*terminal, files, tail, &failure);
  // The terminal is put back before anything is printed to standard error.
  terminal->restore();
  // The screen showed why the run stopped; logs and scripts get it too.
  if (!failure.empty()) {
    // Joins a failure message of several lines into one line. Each line loses its leading spaces
    // and blank lines are skipped. For example, "Cannot read NAME2.DAT\n  Nothing has been
    // changed." becomes "Cannot read NAME2.DAT Nothing has been changed."
    std::string line;
    std::size_t start = 0;
    // `<=` lets the last piece after the final newline be read too. `min` turns "no more newlines"
    // into the end of the string, and `start = end + 1` then passes the size, which ends the loop.
    while (start <= failure.size()) {
      std::size_t end = std::min(failure.find('\n', start), failure.size());
      std::string part = failure.substr(start, end - start);
      std::size_t first = part.find_first_not_of(' ');
      if (first != std::string::npos) line += (line.empty() ? "" : " ") + part.substr(first);
      start = end + 1;
    }
    std::fprintf(stderr, "talven: %s\n", line.c_str());
  }
  // Every run that gets a terminal ends with status 0, failure or not.
  return 0;
}
