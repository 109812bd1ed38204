// Kept apart from the rest: <term.h> defines macros such as `lines` and
// `columns` that would clash with ordinary names.
#include "platform/terminfo_facts.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace talven {

TerminfoFacts readTerminfo() {
  TerminfoFacts facts;
  int error = 0;
  // With an error pointer setupterm reports instead of printing or exiting.
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return facts;
  facts.found = true;
  const int colours = tigetnum("colors");
  if (colours > 0) facts.colours = colours;
  // tigetstr gives nullptr for a capability the entry lacks and -1 for a
  // name that is not a string capability.
  auto has = [](const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
  };
  facts.blink = has("blink");
  facts.cursorAddressing = has("cup");
  del_curterm(cur_term);
  return facts;
}

}  // namespace talven
