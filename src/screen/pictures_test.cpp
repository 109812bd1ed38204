#include "screen/pictures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::VirtualTerminal;

constexpr char Shade = '\xB2';
constexpr char HalfBlock = '\xDF';

void expectColours(const Cell& cell, int fg, int bg, const std::string& where) {
  EXPECT_EQ(cell.fg, fg) << where;
  EXPECT_EQ(cell.bg, bg) << where;
}

struct Placed {
  int row;
  int col;
  int length;
  std::string text;  // empty: only the length and colours are checked
};

// The banner covers whatever was on screen: shade on rows 1-20, blanks on
// rows 21-25, all 7 on 0, with the titles and the three notice lines in 14.
TEST(DrawBanner, DrawsTitlesAndNoticeOverShade) {
  VirtualTerminal term;
  term.screen().setColours(15, 4);
  term.screen().writeAt(22, 10, "left over from an earlier phase");
  term.screen().writeAt(25, 1, "   50 ");
  drawBanner(term);

  const std::vector<Placed> texts = {
      {3, 31, 17, " * Morvanstell * "},
      {4, 31, 17, " *     for     * "},
      {5, 25, 30, " Personal Ancestral File (tm) "},
      {16, 12, 57, ""},
      {17, 21, 38, ""},
      {18, 16, 47, ""},
  };
  std::vector<std::string> expected(20, std::string(80, Shade));
  for (const auto& t : texts) {
    const std::string where = "row " + std::to_string(t.row);
    if (!t.text.empty()) {
      EXPECT_EQ(term.text(t.row, t.col, t.length), t.text) << where;
    }
    const std::string shown = term.text(t.row, t.col, t.length);
    EXPECT_EQ(shown.find(Shade), std::string::npos) << where;
    expected[static_cast<std::size_t>(t.row - 1)].replace(
        static_cast<std::size_t>(t.col - 1), static_cast<std::size_t>(t.length), shown);
    for (int c = t.col; c < t.col + t.length; ++c) expectColours(term.cell(t.row, c), 14, 0, where);
    expectColours(term.cell(t.row, t.col - 1), 7, 0, where + " before");
    expectColours(term.cell(t.row, t.col + t.length), 7, 0, where + " after");
  }
  for (int r = 1; r <= 20; ++r)
    EXPECT_EQ(term.row(r), expected[static_cast<std::size_t>(r - 1)]) << r;
  for (int r = 21; r <= 25; ++r) EXPECT_EQ(term.row(r), std::string(80, ' ')) << r;
  expectColours(term.cell(1, 1), 7, 0, "shade");
  expectColours(term.cell(25, 80), 7, 0, "blank rows");
  EXPECT_NE(term.text(16, 12, 57).find("\"Personal Ancestral File\""), std::string::npos);
  EXPECT_EQ(term.screen().foreground(), 7);
  EXPECT_EQ(term.screen().background(), 0);
  EXPECT_EQ(term.screen().row(), 18);
  EXPECT_EQ(term.screen().col(), 63);
}

// The warning: everything 14 on 4, the heading five times blinking (14 +
// 16), and the key pressed handed back.
TEST(ShowWarning, DrawsWarningAndReturnsKey) {
  const std::string heading = "W A R N I N G ! ! !";
  const std::vector<Placed> headings = {
      {5, 10, 19, heading}, {5, 50, 19, heading}, {6, 30, 19, heading},
      {7, 10, 19, heading}, {7, 50, 19, heading},
  };
  const std::vector<Placed> lines = {
      {11, 5, 0, "This program will access and write to your Personal Ancestral File"},
      {12, 5, 0, "files.  You should have a back up copy or be using a copy of the PAF"},
      {13, 5, 0, "files with this program to insure that you can recover any information"},
      {14, 5, 0, "that may inadvertently be lost."},
      {17, 15, 0, "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?"},
      {20, 14, 0, "Push the F1 key to continue, any other key to abort."},
  };
  for (KeyCode key : {keys::F1, keys::Enter, keys::Esc}) {
    VirtualTerminal term{key};
    term.screen().writeAt(1, 1, "old");
    EXPECT_EQ(showWarning(term, ColourPair{14, 4}), key);
    EXPECT_FALSE(term.keysExhausted());
    std::vector<std::string> expected(25, std::string(80, ' '));
    for (const auto& group : {headings, lines}) {
      for (const auto& t : group) {
        expected[static_cast<std::size_t>(t.row - 1)].replace(static_cast<std::size_t>(t.col - 1),
                                                              t.text.size(), t.text);
      }
    }
    for (int r = 1; r <= 25; ++r)
      EXPECT_EQ(term.row(r), expected[static_cast<std::size_t>(r - 1)]) << r;
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        bool inHeading = false;
        for (const auto& h : headings)
          inHeading |= r == h.row && c >= h.col && c < h.col + h.length;
        const std::string where = std::to_string(r) + "," + std::to_string(c);
        expectColours(term.cell(r, c), inHeading ? 30 : 14, 4, where);
      }
    }
  }
}

// The mouse does not answer the warning; the key after it does.
TEST(ShowWarning, IgnoresTheMouse) {
  VirtualTerminal term;
  term.click(20, 20);
  term.click(20, 20, true);
  term.wheel(true, 20, 20);
  term.wheel(false, 20, 20);
  term.type({keys::Enter});
  EXPECT_EQ(showWarning(term, ColourPair{14, 4}), keys::Enter);
  EXPECT_EQ(term.keysLeft(), 0u);
}

struct PhaseCase {
  std::string title;
  int left;
  int right;
};

// Every phase title of the run: the window's columns, the banner under it,
// and a flush that puts the title on the terminal at once.
TEST(BeginPhase, DrawsBannerAndCentredTitleWindow) {
  const std::vector<PhaseCase> cases = {
      {"Gathering information", 28, 52},
      {"Search each individual and count the names", 17, 62},
      {"Search the marriages and count the names", 18, 61},
      {"Alphabetizing the names", 27, 53},
      {"Establishing the new order of names", 21, 59},
      {"Establishing the new INDIV2.DAT", 23, 57},
      {"Establishing the new MARR2.DAT", 23, 56},
      {"Clearing names no longer required", 22, 58},
      {"Developing new left and right links", 21, 59},
      {"Writing the new NAME2.DAT file", 23, 56},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    ScreenSettings settings = makeScreenSettings();
    term.screen().moveTo(3, 3);
    ASSERT_TRUE(beginPhase(term, settings, c.title).proceeds()) << c.title;
    EXPECT_EQ(settings.phaseTitle, c.title);
    EXPECT_EQ(settings.phaseWindow.left, c.left) << c.title;
    EXPECT_EQ(term.text(22, c.left, c.right - c.left + 1), "\xB3 " + c.title + " \xB3") << c.title;
    EXPECT_EQ(term.text(21, c.right, 1), "\xBF") << c.title;
    EXPECT_EQ(term.text(23, c.left, 1), "\xC0") << c.title;
    EXPECT_EQ(term.text(22, c.left - 1, 1), " ") << c.title;
    EXPECT_EQ(term.text(22, c.right + 1, 1), " ") << c.title;
    EXPECT_EQ(term.row(1), std::string(80, Shade)) << c.title;
    ASSERT_FALSE(term.snapshots().empty()) << c.title;
    EXPECT_EQ(term.snapshots().back(), term.screen().text()) << c.title;
    EXPECT_EQ(term.screen().foreground(), 14) << "frame colours left, no title or footer";
    EXPECT_EQ(term.screen().background(), 1);
    EXPECT_EQ(term.screen().row(), 18) << "cursor back where the banner left it";
  }
}

// Percentages and bar lengths truncate, and stay exact for counts where
// 100 * i overflows 32 bits.
TEST(ProgressMeter, ComputesExactFigures) {
  struct Case {
    std::int32_t i;
    std::int32_t total;
    std::int32_t percent;
    std::int32_t bar;
  };
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const std::vector<Case> cases = {
      {1, 3, 33, 16},         {2, 3, 66, 33},      {3, 3, 100, 50},         {37, 200, 18, 9},
      {1, 1, 100, 50},        {1, 100, 1, 0},      {65535, 65535, 100, 50}, {30000000, max, 1, 0},
      {max - 1, max, 99, 49}, {max, max, 100, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressPercent(c.i, c.total), c.percent) << c.i << "/" << c.total;
    EXPECT_EQ(progressBarLength(c.i, c.total), c.bar) << c.i << "/" << c.total;
  }
}

std::string barRow(const std::string& percent, int bar) {
  std::string row = percent + " " + std::string(static_cast<std::size_t>(bar), HalfBlock);
  row.resize(80, ' ');
  return row;
}

const std::string Scale = "   %  1                       50                     100";

// The meter on the screen: the scale line with its marks in place, then
// each step overwriting the last, in 7 on 0, flushed on the last step.
TEST(ProgressMeter, DrawsScaleAndSteps) {
  EXPECT_EQ(Scale.find('%'), 3u);
  EXPECT_EQ(Scale.find('1'), 6u);
  EXPECT_EQ(Scale.find("50"), 30u);
  EXPECT_EQ(Scale.find("100"), 53u);

  struct Case {
    std::int32_t total;
    std::vector<std::int32_t> steps;
    std::vector<std::string> rows;  // row 25 after each step
  };
  const std::vector<Case> cases = {
      {3, {1, 2, 3}, {barRow("   33", 16), barRow("   66", 33), barRow("  100", 50)}},
      {200, {37}, {barRow("   18", 9)}},
      {1, {1}, {barRow("  100", 50)}},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    term.screen().setColours(15, 1);
    ProgressMeter meter(term);
    meter.begin(c.total);
    std::string scaleRow = Scale;
    scaleRow.resize(80, ' ');
    EXPECT_EQ(term.row(24), scaleRow);
    expectColours(term.cell(24, 4), 7, 0, "scale");
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      meter.step(c.steps[k]);
      EXPECT_EQ(term.row(25), c.rows[k]) << c.total << " step " << c.steps[k];
    }
    expectColours(term.cell(25, 5), 7, 0, "percentage");
    expectColours(term.cell(25, 7), 7, 0, "bar");
    if (c.steps.back() == c.total) {
      ASSERT_FALSE(term.snapshots().empty());
      EXPECT_EQ(term.snapshots().back(), term.screen().text()) << "the finished meter was flushed";
    } else {
      EXPECT_TRUE(term.snapshots().empty()) << "no flush before the last step";
    }
  }
}

// Every step of whole passes of many sizes shows the figures of its own
// step, however few of the steps change them; a meter begun again starts
// afresh, and steps that skip ahead show their own figures too.
TEST(ProgressMeter, EveryStepShowsItsOwnFigures) {
  auto expected = [](std::int32_t done, std::int32_t total) {
    char percent[8];
    std::snprintf(percent, sizeof percent, "%5d", progressPercent(done, total));
    return barRow(percent, progressBarLength(done, total));
  };
  VirtualTerminal term;
  ProgressMeter meter(term);
  for (std::int32_t total : {1, 2, 3, 49, 50, 51, 99, 100, 101, 197, 1000, 65535}) {
    // Each pass on a clear screen, as each follows its own phase title.
    term.screen().clear();
    meter.begin(total);
    for (std::int32_t done = 1; done <= total; ++done) {
      meter.step(done);
      ASSERT_EQ(term.row(25), expected(done, total)) << total << " step " << done;
    }
  }
  term.screen().clear();
  meter.begin(300);
  for (std::int32_t done : {1, 2, 5, 150, 151, 299, 300}) {
    meter.step(done);
    EXPECT_EQ(term.row(25), expected(done, 300)) << "300 step " << done;
  }
}

// With no items only the scale line shows, and it is flushed at once: no
// step will flush it, and the next phase's banner would cover it unseen.
TEST(ProgressMeter, ZeroItemsShowOnlyTheScale) {
  for (std::int32_t total : {0, -1}) {
    VirtualTerminal term;
    ProgressMeter meter(term);
    meter.begin(total);
    ASSERT_EQ(term.snapshots().size(), 1u) << total;
    EXPECT_EQ(term.snapshots().back().substr(23 * 81, 56), Scale) << total;
    meter.step(0);
    meter.step(1);
    EXPECT_EQ(term.text(24, 1, 56), Scale);
    EXPECT_EQ(term.row(25), std::string(80, ' '));
    EXPECT_EQ(term.snapshots().size(), 1u) << "steps of an empty pass flush nothing";
  }
}

// A pass with items leaves its flush to the last step, as before.
TEST(ProgressMeter, APassWithItemsDoesNotFlushAtItsStart) {
  VirtualTerminal term;
  ProgressMeter meter(term);
  meter.begin(5);
  EXPECT_TRUE(term.snapshots().empty());
}

}  // namespace
}  // namespace talven
