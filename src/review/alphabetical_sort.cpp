#include "review/review.h"
#include "screen/pictures.h"
#include "screen/window.h"
#include "tally/tally.h"

namespace talven {

Outcome sortNamesAlphabetically(Terminal& term, ScreenSettings& settings, NameTable& table,
                                std::int32_t names) {
  Outcome out = beginPhase(term, settings, "Alphabetizing the names");
  if (!out.proceeds()) return out;
  const std::int16_t code = table.store().sort(1, names, NameKey);
  if (code >= 0) return Outcome::proceed();
  // Cleared in the colours the phase-title window left; the end sets 7 on 0
  // afterwards and keeps the report on the screen.
  ScreenModel& screen = term.screen();
  screen.clear();
  screen.write(sortErrorMessage(code));
  screen.newLine();
  screen.newLine();
  screen.write("Hit any key to continue.");
  screen.newLine();
  anyKey(term);
  return Outcome::commonExit();
}

}  // namespace talven
