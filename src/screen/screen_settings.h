#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talven {

struct ColourPair {
  int fg;
  int bg;
};

// A framed window: fifteen signed 16-bit fields in this order.
struct WindowSpec {
  std::int16_t mode;  // 0 show only, 1 wait for any key, 2 menu; others act as 0
  std::int16_t edge;  // 0 blank, 1 single line, 2 double line
  std::int16_t top;
  std::int16_t left;
  std::int16_t frameFg, frameBg;
  std::int16_t textFg, textBg;
  std::int16_t highlightFg, highlightBg;
  std::int16_t titleFg, titleBg;
  std::int16_t footerFg, footerBg;
  // In: the menu line to select first. Out: 0 (mode 0), the key pressed
  // (mode 1), the chosen line or -1 for Esc (mode 2).
  std::int16_t result;
};

inline constexpr std::string_view InitialPhaseTitle = "Gathering information";

// The fixed colour scheme and window descriptions, set once at start-up.
// Only PhaseWindow.left and MenuWindow.left/result change afterwards.
struct ScreenSettings {
  ColourPair warningColours{14, 4};
  ColourPair normalColours{7, 1};
  ColourPair highlightColours{14, 4};
  ColourPair boxInteriorColours{7, 1};
  ColourPair boxFrameColours{14, 0};
  ColourPair baseColours{7, 0};
  int boxTop = 10;
  int boxLeft = 25;
  int countOffset = 16;
  // top-left, top-right, bottom-left, bottom-right, vertical, horizontal
  std::array<std::uint8_t, 6> boxChars{218, 191, 192, 217, 179, 196};
  std::string menuFooter;
  std::string phaseTitle{InitialPhaseTitle};

  WindowSpec phaseWindow{0, 1, 21, 0, 14, 1, 15, 1, 0, 0, 14, 1, 14, 1, 0};
  WindowSpec messageWindow{1, 1, 21, 38, 14, 4, 15, 4, 0, 0, 14, 4, 14, 4, 0};
  WindowSpec menuWindow{2, 2, 8, 0, 14, 7, 0, 7, 15, 0, 14, 7, 14, 7, 1};
};

// The settings fixed at start-up: the menu footer and the phase-title
// window placed for the initial title.
ScreenSettings makeScreenSettings();

// The phase-title window's left column for a title: 38 - length / 2.
std::int16_t phaseWindowLeft(std::string_view title);

}  // namespace talven
