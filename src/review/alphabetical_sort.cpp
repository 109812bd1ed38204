#include "review/review.h"
#include "screen/pictures.h"
#include "tally/tally.h"

namespace talven {

Outcome sortNamesAlphabetically(Terminal& term, ScreenSettings& settings, NameTable& table,
                                std::int32_t n) {
  Outcome out = beginPhase(term, settings, "Alphabetizing the names");
  if (!out.proceeds()) return out;
  const std::int16_t code = table.store().sort(1, n, NameKey);
  if (code >= 0) return Outcome::proceed();
  ScreenModel& screen = term.screen();
  const ColourPair base = settings.baseColours;
  screen.setColours(base.fg, base.bg);
  screen.clear();
  screen.write(sortErrorMessage(code));
  screen.newLine();
  screen.newLine();
  screen.write("Hit any key to continue.");
  screen.newLine();
  term.waitKey();
  return Outcome::commonExit();
}

}  // namespace talven
