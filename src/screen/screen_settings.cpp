/*
 * Builds the start-up screen settings: the menu footer text, and the phase-title window centred
 * for the initial title through phaseWindowLeft.
 */
#include "screen/screen_settings.h"

namespace talven {

ScreenSettings makeScreenSettings() {
  ScreenSettings settings;
  settings.menuFooter = std::string(" <Character> ") + '\x18' + ' ' + '\x19' + ' ' + '\x11' +
                        '\xC4' + '\xD9' + " or use mouse ";
  settings.phaseTitle = std::string(InitialPhaseTitle);
  // Must follow the phaseTitle assignment, since left is derived from it: 21 characters give 38 -
  // 10 = 28.
  settings.phaseWindow.left = phaseWindowLeft(settings.phaseTitle);
  return settings;
}

std::int16_t phaseWindowLeft(std::string_view title) {
  return static_cast<std::int16_t>(38 - static_cast<int>(title.size()) / 2);
}

}  // namespace talven
