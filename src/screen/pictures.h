#pragma once

#include <cstdint>
#include <string_view>

#include "platform/outcome.h"
#include "platform/progress.h"
#include "platform/terminal.h"
#include "screen/screen_settings.h"

namespace talven {

// The banner screen drawn before every menu and titled phase. Ends with the
// colours 7 on 0 and the cursor after the last trademark line.
void drawBanner(Terminal& term);

// The warning screen in colours, its heading blinking; waits for a key and
// returns it (the caller goes on only for F1).
KeyCode showWarning(Terminal& term, ColourPair colours);

// Banner, then the phase-title window for title (PhaseTitle and the window's
// column are updated), then a flush so every title reaches the terminal.
// Returns the window's failure, if any, for the caller to end with.
Outcome beginPhase(Terminal& term, ScreenSettings& settings, std::string_view title);

// The meter's figures when done steps of total are done (total > 0): the
// percentage and the bar length, truncated as exact integer arithmetic
// gives them even where 100 * done would not fit in 32 bits.
std::int32_t progressPercent(std::int32_t done, std::int32_t total);
std::int32_t progressBarLength(std::int32_t done, std::int32_t total);

// The progress meter on rows 24 and 25, in 7 on 0. begin writes the scale
// line; step (done from 1 to total) writes the percentage and the bar,
// hands the frame to the terminal (present), and flushes on the last step
// so every finished meter is seen however fast the pass. With total 0 no step draws,
// and begin flushes the scale line itself.
class ProgressMeter : public Progress {
 public:
  explicit ProgressMeter(Terminal& term) : term_(term) {}
  void begin(std::int32_t total) override;
  void step(std::int32_t done) override;

 private:
  Terminal& term_;
  std::int32_t total_ = 0;
  int shownPercent_ = -1;  // the figures on screen, -1 before the first step
  int shownBar_ = -1;
  // The steps from shownAt_ up to (not including) nextChange_ show the
  // same figures: they need not even be worked out.
  std::int32_t shownAt_ = 0;
  std::int32_t nextChange_ = 0;
};

}  // namespace talven
