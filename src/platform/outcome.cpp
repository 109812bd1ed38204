/*
 * Prints Outcome values in test failure messages: the kind by name, or as a number when it is none
 * of the four named kinds, then any non-empty message in quotes with each line break written as
 * \n.
 */
#include "platform/outcome.h"

#include <ostream>

namespace talven {

void PrintTo(Outcome::Kind kind, std::ostream* out) {
  switch (kind) {
    case Outcome::Kind::Proceed:
      *out << "Proceed";
      return;
    case Outcome::Kind::CommonExit:
      *out << "CommonExit";
      return;
    case Outcome::Kind::Silent:
      *out << "Silent";
      return;
    case Outcome::Kind::Failure:
      *out << "Failure";
      return;
  }
  *out << "Kind " << static_cast<int>(kind);
}

void PrintTo(const Outcome& outcome, std::ostream* out) {
  PrintTo(outcome.kind(), out);
  if (outcome.message().empty()) return;
  // One line, so that the message's own line breaks stay visible.
  *out << " \"";
  for (char c : outcome.message()) {
    if (c == '\n') {
      *out << "\\n";
    } else {
      *out << c;
    }
  }
  *out << '"';
}

}  // namespace talven
