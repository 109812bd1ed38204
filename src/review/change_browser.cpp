/*
 * Shows the recorded name changes twenty to a page and lets the user move a highlight over them,
 * remove the highlighted change or quit, keeping the name marks in step with removals.
 * browseChanges draws a page, then loops on waitKey, passing each key and the mouse position to
 * ChangeBrowserState and acting on the effect it returns. A moved highlight redraws just two rows;
 * a removal or a page turn redraws the whole page. ChangePage bundles the terminal, settings,
 * table, list and state so each helper takes one argument; the loop changes the state, and the
 * helpers only read it.
 */
#include "review/change_browser.h"

#include <string>

#include "review/review.h"

namespace talven {

namespace {

struct ChangePage {
  Terminal& term;
  const ScreenSettings& settings;
  NameTable& table;
  ChangeList& changes;
  const ChangeBrowserState& state;
};

// The row text of a change (numbered from 1); a removed change ends in a
// full stop only when its row is drawn again by a highlight move.
Outcome changeText(const ChangePage& page, std::int32_t change, bool moved, std::string& text) {
  ChangeRecord record;
  Outcome out = page.changes.read(change, record);
  if (!out.proceeds()) return out;
  // An oldPosition of 0 is a change removed in this browser; a newPosition of 0 is a name recorded
  // for deletion.
  if (record.oldPosition == 0) {
    text = moved ? "This change deleted." : "This change deleted";
  } else if (record.newPosition == 0) {
    text = nameField(page.table.get(record.oldPosition)) + " to be deleted";
  } else {
    text = nameField(page.table.get(record.oldPosition)) + " replaced by " +
           nameField(page.table.get(record.newPosition));
  }
  return Outcome::proceed();
}

Outcome drawRow(const ChangePage& page, int row, ColourPair colours, bool moved) {
  std::string text;
  // Row r shows change pageTop + r - 1; on the page from 21, row 5 is change 25.
  Outcome out = changeText(page, page.state.pageTop() + row - 1, moved, text);
  if (!out.proceeds()) return out;
  ScreenModel& screen = page.term.screen();
  screen.setColours(colours.fg, colours.bg);
  screen.writeAt(row, 1, text);
  return Outcome::proceed();
}

void drawHelp(ScreenModel& screen) {
  screen.writeAt(22, 1,
                 "Use <PageUp>, <PageDown> to view changes, \x18 \x19 to hilite names, <Esc> to "
                 "quit,");
  screen.writeAt(23, 1,
                 "<Delete> to delete the highlighted change, <Ctrl-F10> to quit the program,");
  screen.writeAt(24, 1, "and <Home> and <End> to go to the beginning and end of the changes.");
}

Outcome drawPage(const ChangePage& page) {
  ScreenModel& screen = page.term.screen();
  const ColourPair normal = page.settings.normalColours;
  screen.setCursorVisible(false);
  screen.setColours(normal.fg, normal.bg);
  screen.clear();
  // Rows under the last change stay blank: with 45 changes, the page from 41 draws five rows.
  const int rows = static_cast<int>(page.state.lastDrawn() - page.state.pageTop()) + 1;
  for (int row = 1; row <= rows; ++row) {
    Outcome out = drawRow(page, row, normal, false);
    if (!out.proceeds()) return out;
  }
  // The highlight row is drawn again over its plain copy. The highlight colours cover only its
  // text, so the rest of the row keeps the normal background from the clear.
  Outcome out = drawRow(page, page.state.highlightRow(), page.settings.highlightColours, false);
  if (!out.proceeds()) return out;
  // drawRow left the highlight colours set, so the help lines need the normal ones back.
  screen.setColours(normal.fg, normal.bg);
  drawHelp(screen);
  return Outcome::proceed();
}

// Delete: the name at the change's old position loses its mark, and the
// record becomes four zero bytes.
Outcome removeHighlighted(const ChangePage& page) {
  const std::int32_t k = page.state.highlighted();
  ChangeRecord record;
  Outcome out = page.changes.read(k, record);
  // A change already removed has no name to unmark and is not removed again; the caller still
  // redraws the page.
  if (!out.proceeds() || record.oldPosition == 0) return out;
  NameRecord name = page.table.get(record.oldPosition);
  // A negative count is the mark set when the change was recorded; making it positive again takes
  // the mark off.
  if (name.useCount < 0) {
    name.useCount = -name.useCount;
    page.table.put(record.oldPosition, name);
  }
  // The record keeps its place in the list, so the count and the numbers of the later changes stay
  // as they were.
  return page.changes.remove(k);
}

Outcome quit(const ChangePage& page) {
  Outcome out = page.changes.deleteFile();
  if (!out.proceeds()) return out;
  // The clear uses the base colours, and they stay current for whatever draws next.
  const ColourPair base = page.settings.baseColours;
  page.term.screen().setColours(base.fg, base.bg);
  page.term.screen().clear();
  return Outcome::commonExit();
}

Outcome moveHighlight(const ChangePage& page, int before) {
  // Both rows are drawn with moved set, which is the only way a removed change gets its full stop.
  Outcome out = drawRow(page, before, page.settings.normalColours, true);
  if (!out.proceeds()) return out;
  return drawRow(page, page.state.highlightRow(), page.settings.highlightColours, true);
}

}  // namespace

Outcome browseChanges(Terminal& term, const ScreenSettings& settings, NameTable& table,
                      ChangeList& changes) {
  // With nothing recorded, no page is drawn and the screen is left untouched.
  if (changes.count() < 1) return Outcome::proceed();
  ChangeBrowserState state(changes.count());
  const ChangePage page{term, settings, table, changes, state};
  Outcome out = drawPage(page);
  while (out.proceeds()) {
    // Taken before onKey moves the highlight, so the old row can be redrawn in plain colours.
    const int before = state.highlightRow();
    const KeyCode key = term.waitKey();
    switch (state.onKey(key, term.mouse())) {
      case ChangeKeyEffect::None:
        break;
      case ChangeKeyEffect::Leave:
        // Esc leaves the list file in place; only Ctrl-F10 deletes it.
        return Outcome::proceed();
      case ChangeKeyEffect::Quit:
        return quit(page);
      case ChangeKeyEffect::HighlightMoved:
        out = moveHighlight(page, before);
        break;
      case ChangeKeyEffect::Remove:
        out = removeHighlighted(page);
        if (out.proceeds()) out = drawPage(page);  // same page, same highlight
        break;
      case ChangeKeyEffect::NewPage:
        out = drawPage(page);
        break;
    }
  }
  return out;
}

}  // namespace talven
