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

// How a window behaves once drawn: it returns at once, waits for any key,
// or runs a menu. A description may hold any other number, which acts as
// ShowOnly.
enum class WindowMode : std::int16_t { ShowOnly = 0, WaitForKey = 1, Menu = 2 };
// The frame: drawn in blanks, single lines or double lines. Any other
// number is refused with its message.
enum class WindowEdge : std::int16_t { Blank = 0, Single = 1, Double = 2 };

// A framed window: fifteen signed 16-bit fields in this order.
struct WindowSpec {
  WindowMode mode;
  WindowEdge edge;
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

  WindowSpec phaseWindow{.mode = WindowMode::ShowOnly,
                         .edge = WindowEdge::Single,
                         .top = 21,
                         .left = 0,
                         .frameFg = 14,
                         .frameBg = 1,
                         .textFg = 15,
                         .textBg = 1,
                         .highlightFg = 0,
                         .highlightBg = 0,
                         .titleFg = 14,
                         .titleBg = 1,
                         .footerFg = 14,
                         .footerBg = 1,
                         .result = 0};
  WindowSpec messageWindow{.mode = WindowMode::WaitForKey,
                           .edge = WindowEdge::Single,
                           .top = 21,
                           .left = 38,
                           .frameFg = 14,
                           .frameBg = 4,
                           .textFg = 15,
                           .textBg = 4,
                           .highlightFg = 0,
                           .highlightBg = 0,
                           .titleFg = 14,
                           .titleBg = 4,
                           .footerFg = 14,
                           .footerBg = 4,
                           .result = 0};
  WindowSpec menuWindow{.mode = WindowMode::Menu,
                        .edge = WindowEdge::Double,
                        .top = 8,
                        .left = 0,
                        .frameFg = 14,
                        .frameBg = 7,
                        .textFg = 0,
                        .textBg = 7,
                        .highlightFg = 15,
                        .highlightBg = 0,
                        .titleFg = 14,
                        .titleBg = 7,
                        .footerFg = 14,
                        .footerBg = 7,
                        .result = 1};
};

// The settings fixed at start-up: the menu footer and the phase-title
// window placed for the initial title.
ScreenSettings makeScreenSettings();

// The phase-title window's left column for a title: 38 - length / 2.
std::int16_t phaseWindowLeft(std::string_view title);

}  // namespace talven
