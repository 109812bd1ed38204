#include "review/name_browser.h"

#include <string_view>

#include "review/name_find.h"
#include "review/review.h"

namespace talven {

namespace {

constexpr int CellWidth = 20;

struct NamePage {
  Terminal& term;
  const ScreenSettings& settings;
  const NameTable& table;
  const NameBrowserState& state;
  const FindText& find;
  bool findBegins;  // a name begins with the find text
};

constexpr int FindRow = 25;

void drawCell(const NamePage& page, GridCell cell, ColourPair colours) {
  ScreenModel& screen = page.term.screen();
  const NameRecord record = page.table.get(page.state.positionOf(cell));
  const int left = 1 + CellWidth * cell.column;
  screen.setColours(colours.fg, colours.bg);
  screen.writeAt(cell.row, left, nameField(record));
  // A wide count runs on into the next cell, which is drawn later and
  // covers it; in the fourth column it is cut at the screen's edge.
  screen.moveTo(cell.row, left + page.settings.countOffset);
  screen.writeClipped(formatCount(record.useCount));
}

void drawHelp(ScreenModel& screen, ColourPair colours) {
  screen.setColours(colours.fg, colours.bg);
  screen.writeAt(
      22, 5, "Use <PageUp>, <PageDown> to view names, \x18 \x19 \x1A \x1B to high light names,");
  screen.writeAt(23, 10, "<Esc> to quit, <Ctrl-F10> to delete the highlighted name,");
  screen.writeAt(24, 8, "and <Home> and <End> to go to the beginning and end of names.");
}

// Row 25, under the help lines: the find text while there is one, else a
// hint that names the keys the help lines do not.
void drawFindLine(const NamePage& page) {
  ScreenModel& screen = page.term.screen();
  const ColourPair normal = page.settings.normalColours;
  screen.setColours(normal.fg, normal.bg);
  std::string line;
  if (page.find.empty()) {
    line = "Type the start of a name to jump to it; <Backspace> corrects, <Esc> clears.";
  } else {
    line = "Find: " + page.find.text();
    if (!page.findBegins) line += "   (no name begins so)";
  }
  line.resize(79, ' ');  // the last column stays empty: no terminal scrolls for it
  screen.writeAt(FindRow, 1, line);
}

void drawPage(const NamePage& page) {
  ScreenModel& screen = page.term.screen();
  const ColourPair normal = page.settings.normalColours;
  screen.setCursorVisible(false);
  screen.setColours(normal.fg, normal.bg);
  screen.clear();
  for (std::int32_t p = page.state.pageTop(); p <= page.state.lastDrawn(); ++p) {
    const std::int32_t offset = p - page.state.pageTop();
    const GridCell cell{static_cast<int>(offset % NameBrowserState::Rows) + 1,
                        static_cast<int>(offset / NameBrowserState::Rows)};
    drawCell(page, cell, normal);
  }
  drawCell(page, page.state.highlight(), page.settings.highlightColours);
  drawHelp(screen, normal);
  drawFindLine(page);
}

void showEffect(const NamePage& page, NameKeyEffect effect, GridCell before) {
  if (effect == NameKeyEffect::NewPage) {
    drawPage(page);
  } else if (effect == NameKeyEffect::HighlightMoved) {
    drawCell(page, before, page.settings.normalColours);
    drawCell(page, page.state.highlight(), page.settings.highlightColours);
  }
}

}  // namespace

Outcome browseNames(Terminal& term, const ScreenSettings& settings, NameTable& table,
                    std::int32_t n, ChangeList& changes) {
  if (n < 1) return Outcome::proceed();
  // The message windows of the actions write their result into the window
  // description; the browser's caller keeps its own unchanged.
  ScreenSettings local = settings;
  NameBrowserState state(n);
  FindText find;
  NamePage page{term, local, table, state, find, true};
  drawPage(page);
  for (;;) {
    const GridCell before = state.highlight();
    Outcome out = Outcome::proceed();
    const KeyCode key = term.waitKey();
    if (find.takes(key)) {
      find.apply(key);
      NameKeyEffect effect = NameKeyEffect::None;
      page.findBegins = true;
      if (!find.empty()) {
        const FindResult found = findName(table, n, find.text());
        page.findBegins = found.begins;
        effect = state.jumpTo(found.position);
      }
      showEffect(page, effect, before);
      drawFindLine(page);
      continue;
    }
    if (!find.empty()) {
      // Every other key ends the find; Esc does no more than that.
      find.clear();
      page.findBegins = true;
      drawFindLine(page);
      if (key == keys::Esc) continue;
    }
    switch (state.onKey(key)) {
      case NameKeyEffect::None:
        continue;
      case NameKeyEffect::Leave:
        return Outcome::proceed();
      case NameKeyEffect::HighlightMoved:
        drawCell(page, before, local.normalColours);
        drawCell(page, state.highlight(), local.highlightColours);
        continue;
      case NameKeyEffect::Replace:
        out = replaceName(term, local, table, n, changes, state.highlightPosition());
        break;
      case NameKeyEffect::Delete:
        out = deleteName(term, local, table, n, changes, state.highlightPosition());
        break;
      case NameKeyEffect::NewPage:
        break;
    }
    if (!out.proceeds()) return out;
    drawPage(page);  // the page keeps its top and its highlight after an action
  }
}

}  // namespace talven
