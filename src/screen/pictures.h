#pragma once

#include <cstdint>
#include <string_view>

#include "platform/outcome.h"
#include "platform/terminal.h"
#include "screen/screen_settings.h"

namespace talven {

// The banner screen drawn before every menu and titled phase. Ends with the
// colours 7 on 0.
void drawBanner(Terminal& term);

// The warning screen; waits for a key and returns it (F1 goes on).
KeyCode showWarning(Terminal& term, ColourPair colours);

// Banner, then the phase-title window for title (PhaseTitle and the window's
// column are updated), then a flush so every title reaches the terminal.
Outcome beginPhase(Terminal& term, ScreenSettings& settings, std::string_view title);

// The progress meter on rows 24 and 25.
class ProgressMeter {
 public:
  explicit ProgressMeter(Terminal& term) : term_(term) {}
  void begin(std::int32_t total);
  void step(std::int32_t i);

 private:
  Terminal& term_;
  std::int32_t total_ = 0;
};

}  // namespace talven
