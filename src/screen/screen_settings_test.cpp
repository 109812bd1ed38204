/*
 * Checks the start-up settings against fixed numbers: each window description field by field, the
 * colour pairs, the box geometry and characters, the footer, and the phase-window column for
 * several title lengths.
 */
#include "screen/screen_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talven {
namespace {

// Flattens a window description into its fifteen fields in declared order, so a whole window
// compares as one vector.
std::vector<int> fields(const WindowSpec& w) {
  return {static_cast<int>(w.mode),
          static_cast<int>(w.edge),
          w.top,
          w.left,
          w.frameFg,
          w.frameBg,
          w.textFg,
          w.textBg,
          w.highlightFg,
          w.highlightBg,
          w.titleFg,
          w.titleBg,
          w.footerFg,
          w.footerBg,
          w.result};
}

// The three window descriptions, field by field in their declared order.
TEST(ScreenSettings, WindowDescriptions) {
  const ScreenSettings s = makeScreenSettings();
  // A left of 28 follows from the 21-character initial title: 38 - 21 / 2 = 38 - 10.
  EXPECT_EQ(fields(s.phaseWindow),
            (std::vector<int>{0, 1, 21, 28, 14, 1, 15, 1, 0, 0, 14, 1, 14, 1, 0}));
  EXPECT_EQ(fields(s.messageWindow),
            (std::vector<int>{1, 1, 21, 38, 14, 4, 15, 4, 0, 0, 14, 4, 14, 4, 0}));
  std::vector<int> menu = fields(s.menuWindow);
  // Index 3 is left; dropping it leaves fourteen values, so the check holds at any menu column.
  menu.erase(menu.begin() + 3);  // left is set before each menu
  EXPECT_EQ(menu, (std::vector<int>{2, 2, 8, 14, 7, 0, 7, 15, 0, 14, 7, 14, 7, 1}));
  EXPECT_EQ(s.phaseTitle, "Gathering information");
}

TEST(ScreenSettings, ColoursGeometryAndFooter) {
  const ScreenSettings s = makeScreenSettings();
  const std::vector<std::pair<ColourPair, ColourPair>> pairs = {
      {s.warningColours, {14, 4}},    {s.normalColours, {7, 1}},    {s.highlightColours, {14, 4}},
      {s.boxInteriorColours, {7, 1}}, {s.boxFrameColours, {14, 0}}, {s.baseColours, {7, 0}},
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].first.fg, pairs[i].second.fg) << "pair " << i;
    EXPECT_EQ(pairs[i].first.bg, pairs[i].second.bg) << "pair " << i;
  }
  EXPECT_EQ(s.boxTop, 10);
  EXPECT_EQ(s.boxLeft, 25);
  EXPECT_EQ(s.countOffset, 16);
  EXPECT_EQ(s.boxChars, (std::array<std::uint8_t, 6>{218, 191, 192, 217, 179, 196}));
  EXPECT_EQ(s.menuFooter, " <Character> \x18 \x19 \x11\xC4\xD9 or use mouse ");
  // 13 leading characters, seven single characters and 14 trailing ones make 34.
  EXPECT_EQ(s.menuFooter.size(), 34u);
}

// The phase-title window's column: 38 less half the title, truncated.
TEST(ScreenSettings, PhaseWindowLeft) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"Gathering information", 28},
      {"Alphabetizing the names", 27},
      {"Search each individual and count the names", 17},
      {"", 38},
      {"X", 38},
      {"XY", 37},
  };
  // Integer division truncates, so "" and "X" both give 38, and a 42-character title gives 38 - 21
  // = 17.
  for (const auto& [title, left] : cases) EXPECT_EQ(phaseWindowLeft(title), left) << title;
}

}  // namespace
}  // namespace talven
