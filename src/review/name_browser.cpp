#include "review/name_browser.h"

#include <string>
#include <string_view>
#include <vector>

#include "review/name_find.h"
#include "review/review.h"
#include "review/similar_names.h"
#include "screen/keyboard.h"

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
  SimilarNames& similar;
  const ChangeList& changes;
};

constexpr int SimilarRow = 21;
constexpr int FindRow = 25;
// The last column stays empty on the rows the browser adds: no terminal
// scrolls for them.
constexpr std::size_t AddedRowWidth = 79;

constexpr KeyCode F3 = keys::extended(0x3D);
constexpr KeyCode ShiftF3 = keys::extended(0x56);

// Marked for replacement or deletion: such a name is on its way out and is
// offered neither as a similar name nor as a name to visit with F3.
bool isMarked(const NameRecord& record, const ChangeList& changes) {
  return record.useCount < 0 || changes.isOldNameOfLiveChange(record.oldNumber);
}

// The similar names of position that are not marked, in table order.
std::vector<std::int32_t> offeredSimilar(const NamePage& page, std::int32_t position) {
  std::vector<std::int32_t> offered;
  for (std::int32_t other : page.similar.of(position)) {
    if (!isMarked(page.table.get(other), page.changes)) offered.push_back(other);
  }
  return offered;
}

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

// Row 21, above the help lines: the highlighted name's likely other
// spellings with their use counts, so that the user sees at once which one
// is used most; blank when it has none.
void drawSimilarLine(const NamePage& page) {
  ScreenModel& screen = page.term.screen();
  const ColourPair normal = page.settings.normalColours;
  screen.setColours(normal.fg, normal.bg);
  const std::vector<std::int32_t> offered = offeredSimilar(page, page.state.highlightPosition());
  std::string line;
  if (!offered.empty()) {
    line = "Similar:";
    for (std::size_t i = 0; i < offered.size(); ++i) {
      const NameRecord record = page.table.get(offered[i]);
      const std::string item = trimRight(nameField(record)) + " " + std::to_string(record.useCount);
      const std::size_t left = offered.size() - i - 1;
      const std::string more = left > 0 ? "  +" + std::to_string(left) + " more" : "";
      // An item goes in only if the "+N more" for the rest still fits after it.
      if (line.size() + 2 + item.size() + more.size() > AddedRowWidth) {
        line += "  +" + std::to_string(offered.size() - i) + " more";
        break;
      }
      line += "  " + item;
    }
  }
  line.resize(AddedRowWidth, ' ');
  screen.writeAt(SimilarRow, 1, line);
}

// Row 25, under the help lines: the find text while there is one, else a
// hint that names the keys the help lines do not.
void drawFindLine(const NamePage& page) {
  ScreenModel& screen = page.term.screen();
  const ColourPair normal = page.settings.normalColours;
  screen.setColours(normal.fg, normal.bg);
  std::string line;
  if (page.find.empty()) {
    line = "Type to find a name; <F3> <Shift-F3> go to names with similar spellings.";
  } else {
    line = "Find: " + page.find.text();
    if (!page.findBegins) line += "   (no name begins so)";
  }
  line.resize(AddedRowWidth, ' ');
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
  drawSimilarLine(page);
  drawFindLine(page);
}

void showEffect(const NamePage& page, NameKeyEffect effect, GridCell before) {
  if (effect == NameKeyEffect::NewPage) {
    drawPage(page);
  } else if (effect == NameKeyEffect::HighlightMoved) {
    drawCell(page, before, page.settings.normalColours);
    drawCell(page, page.state.highlight(), page.settings.highlightColours);
    drawSimilarLine(page);
  }
}

// The next name after the highlighted one (before it, going back), round
// the end of the table, that has an unmarked similar name and is not
// marked itself; 0 when there is none.
std::int32_t nextWithSimilar(const NamePage& page, std::int32_t names, bool forward) {
  const std::int32_t from = page.state.highlightPosition();
  for (std::int32_t step = 1; step <= names; ++step) {
    std::int32_t p = forward ? from + step : from - step;
    p = ((p - 1) % names + names) % names + 1;
    if (isMarked(page.table.get(p), page.changes)) continue;
    if (!offeredSimilar(page, p).empty()) return p;
  }
  return 0;
}

// The grid cell under a mouse position, when it holds a name.
bool cellAt(const NameBrowserState& state, const MousePosition& at, GridCell& cell) {
  if (at.row < 1 || at.row > NameBrowserState::Rows || at.column < 1 || at.column > 80) {
    return false;
  }
  cell = {at.row, (at.column - 1) / CellWidth};
  return state.holdsName(cell);
}

}  // namespace

Outcome browseNames(Terminal& term, const ScreenSettings& settings, NameTable& table,
                    std::int32_t names, ChangeList& changes) {
  if (names < 1) return Outcome::proceed();
  // The message windows of the actions write their result into the window
  // description; the browser's caller keeps its own unchanged.
  ScreenSettings local = settings;
  NameBrowserState state(names);
  FindText find;
  SimilarNames similar;
  similar.build(table, names, SimilarNames::Links::WhenAsked);
  NamePage page{term, local, table, state, find, true, similar, changes};
  drawPage(page);
  for (;;) {
    const GridCell before = state.highlight();
    Outcome out = Outcome::proceed();
    KeyCode key = term.waitKey();
    if (find.takes(key)) {
      find.apply(key);
      NameKeyEffect effect = NameKeyEffect::None;
      page.findBegins = true;
      if (!find.empty()) {
        const FindResult found = findName(table, names, find.text());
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
    switch (key) {
      case F3:
      case ShiftF3: {
        // F3 may ask about every name in turn: now the index pays.
        similar.linkAll();
        const std::int32_t next = nextWithSimilar(page, names, key == F3);
        if (next == 0) {
          term.beep();
        } else {
          showEffect(page, state.jumpTo(next), before);
        }
        continue;
      }
      case keys::MouseClick:
      case keys::MouseDoubleClick: {
        GridCell cell;
        if (!cellAt(state, term.mouse(), cell)) continue;
        showEffect(page, state.jumpTo(state.positionOf(cell)), before);
        if (key == keys::MouseClick) continue;
        key = keys::Enter;  // a double click acts on the name as Enter does
        break;
      }
      case keys::WheelUp:
        key = keys::PageUp;
        break;
      case keys::WheelDown:
        key = keys::PageDown;
        break;
      default:
        break;
    }
    const std::int32_t acted = state.highlightPosition();
    const std::string textBefore = nameField(table.get(acted));
    switch (state.onKey(key)) {
      case NameKeyEffect::None:
        continue;
      case NameKeyEffect::Leave:
        return Outcome::proceed();
      case NameKeyEffect::HighlightMoved:
        showEffect(page, NameKeyEffect::HighlightMoved, before);
        continue;
      case NameKeyEffect::Replace:
        out = replaceName(term, local, table, names, changes, acted);
        // A rename in place keeps the name where it is; its suggestions
        // follow its new text.
        if (nameField(table.get(acted)) != textBefore) similar.rename(table, acted);
        break;
      case NameKeyEffect::Delete:
        out = deleteName(term, local, table, changes, acted);
        break;
      case NameKeyEffect::NewPage:
        break;
    }
    if (!out.proceeds()) return out;
    drawPage(page);  // the page keeps its top and its highlight after an action
  }
}

}  // namespace talven
