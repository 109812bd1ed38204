#include "screen/pictures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/window.h"

namespace talven {

namespace {

constexpr int BannerTitleFg = 14;
constexpr char DarkShade = '\xB2';
constexpr char UpperHalfBlock = '\xDF';

struct PlacedText {
  int row;
  int col;
  std::string_view text;
};

constexpr std::array<PlacedText, 6> BannerTexts{{
    {3, 31, " * Morvanstell * "},
    {4, 31, " *     for     * "},
    {5, 25, " Personal Ancestral File (tm) "},
    {16, 12, "The title \"Personal Ancestral File\" is a trademark of its"},
    {17, 21, "owner.  This program is not affiliated"},
    {18, 16, "with, nor sponsored or endorsed by, that owner."},
}};

constexpr std::string_view WarningHeading = "W A R N I N G ! ! !";

constexpr std::array<PlacedText, 5> WarningHeadings{{
    {5, 10, WarningHeading},
    {5, 50, WarningHeading},
    {6, 30, WarningHeading},
    {7, 10, WarningHeading},
    {7, 50, WarningHeading},
}};

constexpr std::array<PlacedText, 6> WarningTexts{{
    {11, 5, "This program will access and write to your Personal Ancestral File"},
    {12, 5, "files.  You should have a back up copy or be using a copy of the PAF"},
    {13, 5, "files with this program to insure that you can recover any information"},
    {14, 5, "that may inadvertently be lost."},
    {17, 15, "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?"},
    {20, 14, "Push the F1 key to continue, any other key to abort."},
}};

constexpr std::string_view ScaleLine = "   %  1                       50                     100";

template <std::size_t N>
void writeAll(ScreenModel& screen, const std::array<PlacedText, N>& texts) {
  for (const auto& t : texts) screen.writeAt(t.row, t.col, t.text);
}

}  // namespace

void drawBanner(Terminal& term) {
  ScreenModel& screen = term.screen();
  screen.moveTo(1, 1);
  screen.setColours(7, 0);
  const std::string shade(ScreenModel::Cols, DarkShade);
  const std::string blank(ScreenModel::Cols, ' ');
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    screen.writeAt(row, 1, row <= 20 ? shade : blank);
  }
  screen.setForeground(BannerTitleFg);
  writeAll(screen, BannerTexts);
  screen.setColours(7, 0);
}

KeyCode showWarning(Terminal& term, ColourPair colours) {
  ScreenModel& screen = term.screen();
  screen.setColours(colours.fg, colours.bg);
  screen.clear();
  screen.setForeground(colours.fg + 16);
  writeAll(screen, WarningHeadings);
  screen.setColours(colours.fg, colours.bg);
  writeAll(screen, WarningTexts);
  // Only keys answer the warning: a click or a turn of the wheel is no
  // "other key" that should end the program.
  for (;;) {
    const KeyCode key = term.waitKey();
    if (!keys::isMouse(key)) return key;
  }
}

Outcome beginPhase(Terminal& term, ScreenSettings& settings, std::string_view title) {
  drawBanner(term);
  settings.phaseTitle = std::string(title);
  settings.phaseWindow.left = phaseWindowLeft(title);
  Outcome outcome = showWindow(term, settings.phaseWindow, {settings.phaseTitle}, "", "");
  term.flush();
  return outcome;
}

std::int32_t progressPercent(std::int32_t done, std::int32_t total) {
  return static_cast<std::int32_t>(std::int64_t{100} * done / total);
}

std::int32_t progressBarLength(std::int32_t done, std::int32_t total) {
  return static_cast<std::int32_t>(std::int64_t{50} * done / total);
}

void ProgressMeter::begin(std::int32_t total) {
  total_ = total;
  shownPercent_ = -1;
  shownBar_ = -1;
  shownAt_ = 0;
  nextChange_ = 0;
  ScreenModel& screen = term_.screen();
  screen.setColours(7, 0);
  screen.writeAt(24, 1, ScaleLine);
  // A pass over no items has no step to flush the scale line at, and the
  // terminal's frame cap would let the next banner draw over it unseen.
  if (total <= 0) term_.flush();
}

namespace {

// The first step at which a figure that is now `shown` of `scale` grows:
// the smallest done with scale * done / total above shown.
std::int32_t firstStepPast(int shown, int scale, std::int32_t total) {
  return static_cast<std::int32_t>((std::int64_t{shown + 1} * total + scale - 1) / scale);
}

}  // namespace

void ProgressMeter::step(std::int32_t done) {
  if (total_ <= 0) return;
  // A pass steps once for each item: most steps change no figure, and a
  // comparison spares them two divisions.
  if (done >= shownAt_ && done < nextChange_ && done != total_) return;
  const int percentNow = progressPercent(done, total_);
  const int barNow = std::max(progressBarLength(done, total_), 0);
  // Nothing draws over the meter during a pass, so a step that would write
  // the same figures leaves the picture as it is; skipping it spares a
  // large pass most of its drawing.
  if (percentNow != shownPercent_ || barNow != shownBar_) {
    ScreenModel& screen = term_.screen();
    std::array<char, 16> percent{};
    std::snprintf(percent.data(), percent.size(), "%5d ", percentNow);
    screen.setColours(7, 0);
    screen.writeAt(25, 1, percent.data());
    screen.write(std::string(static_cast<std::size_t>(barNow), UpperHalfBlock));
    shownPercent_ = percentNow;
    shownBar_ = barNow;
    term_.present();
  }
  shownAt_ = done;
  nextChange_ = std::min(firstStepPast(percentNow, 100, total_), firstStepPast(barNow, 50, total_));
  if (done == total_) term_.flush();
}

}  // namespace talven
