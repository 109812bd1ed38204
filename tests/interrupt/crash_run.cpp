// A whole run of the program on a directory, with scripted keys, that kills
// itself just before file operation number K. Used by interrupt_test.
//
//   talven-crash-run DIR K

#include <cstdlib>
#include <string>

#include "flow/main_sequence.h"
#include "killing_file_system.h"
#include "platform/posix_file_system.h"
#include "virtual_terminal.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  using namespace talven;
  testing::VirtualTerminal term;
  // Warning, capitalise, then in the name browser (Name, Surname0001, ...):
  // delete Surname0002, merge Surname0003 into Surname0010, leave both
  // browsers.
  term.type({keys::F1, '1', keys::Down, keys::Down, keys::CtrlF10, keys::Down, keys::Enter});
  term.typeText("surname0010");
  term.type({keys::Enter, keys::Esc, keys::Esc});
  PosixFileSystem real;
  testing::KillingFileSystem fs(real, std::atol(argv[2]));
  // The screen tells how far the run got; the outcome adds nothing to that.
  (void)runMainSequence(term, fs, argv[1]);
  // 0: the run reached its final screen; 1: it ended another way.
  return term.screen().text().find("TALVEN has finished.") != std::string::npos ? 0 : 1;
}
