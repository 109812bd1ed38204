#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "review/name_browser.h"
#include "review/review.h"
#include "screen/keyboard.h"
#include "screen/window.h"

namespace talven {

namespace {

constexpr int NameLength = 16;
constexpr int BoxInnerWidth = 29;

const std::vector<std::string> SpecialNameText{"Name is a special case in the",
                                               "PAF database.  Therefore, you",
                                               "can not change it in anyway."};
const std::vector<std::string> MarkedTargetText{"The replacement name is marked for",
                                                "replacement or deletion.  You cannot",
                                                "do this with this TALVEN version."};
const std::vector<std::string> MarkedDeletionText{"This name is already slated for",
                                                  "replacement.  Therefore, you",
                                                  "can not delete it on your part"};
const std::vector<std::string> ZeroCountText{"Any name with a zero (0) count",
                                             "will be deleted from NAME2.DAT",
                                             "without any action on your part"};
const std::vector<std::string> MarkedReplacementText{"This name is already slated for",
                                                     "replacement or deletion.  You",
                                                     "cannot replace it as well."};

Outcome showMessage(Terminal& term, ScreenSettings& settings, std::string_view title,
                    const std::vector<std::string>& lines) {
  return showWindow(term, settings.messageWindow, lines, title, "Hit any key to continue");
}

std::string blankFilled(std::string text) {
  text.resize(NameLength, ' ');
  return text;
}

// A name is slated by its minus sign, or, with count 0 where the sign
// cannot show, by a change that still names it.
bool isMarked(const NameRecord& record, const ChangeList& changes) {
  return record.useCount < 0 || changes.isOldNameOfLiveChange(record.oldNumber);
}

// One row of the box: an edge character, 29 fill characters, an edge
// character; the fill in fillColours.
void drawBoxRow(ScreenModel& screen, const ScreenSettings& settings, int row,
                const std::array<std::uint8_t, 3>& chars, ColourPair fillColours) {
  const ColourPair frame = settings.boxFrameColours;
  screen.setColours(frame.fg, frame.bg);
  screen.writeAt(row, settings.boxLeft, std::string(1, static_cast<char>(chars[0])));
  screen.setColours(fillColours.fg, fillColours.bg);
  screen.write(std::string(BoxInnerWidth, static_cast<char>(chars[1])));
  screen.setColours(frame.fg, frame.bg);
  screen.write(std::string(1, static_cast<char>(chars[2])));
}

void drawReplacementBox(Terminal& term, const ScreenSettings& settings, const NameRecord& record) {
  ScreenModel& screen = term.screen();
  const auto& c = settings.boxChars;  // corners TL, TR, BL, BR, then vertical, horizontal
  screen.setCursorVisible(false);
  const int top = settings.boxTop;
  const ColourPair inside = settings.boxInteriorColours;
  drawBoxRow(screen, settings, top, {c[0], c[5], c[1]}, settings.boxFrameColours);
  for (int row = top + 1; row <= top + 4; ++row) {
    drawBoxRow(screen, settings, row, {c[4], ' ', c[4]}, inside);
  }
  drawBoxRow(screen, settings, top + 5, {c[2], c[5], c[3]}, settings.boxFrameColours);
  screen.setColours(inside.fg, inside.bg);
  const int left = settings.boxLeft + 2;
  screen.writeAt(top + 1, left, "Old Name: " + nameField(record));
  screen.writeAt(top + 2, left, "Number: " + formatCount(record.useCount));
  screen.writeAt(top + 4, left, "New Name: ");
}

// The common start of both actions: false (nothing more to do) after the
// special-name message; otherwise the box is drawn.
bool beginAction(Terminal& term, ScreenSettings& settings, const NameRecord& record, Outcome& out) {
  if (isRootName(record)) {
    out = showMessage(term, settings, "Sorry", SpecialNameText);
    return false;
  }
  drawReplacementBox(term, settings, record);
  return true;
}

// Appends (highlighted, f) and marks the name at highlighted. A change that
// cannot be written to CHANGES.LST (a full disk) is refused with a message
// and nothing of it is applied: the review goes on with every earlier change
// kept.
Outcome recordChange(Terminal& term, ScreenSettings& settings, NameTable& table,
                     ChangeList& changes, std::int32_t highlighted, std::int32_t f,
                     bool& recorded) {
  std::string reason;
  recorded = changes.append(table, highlighted, f, reason);
  if (!recorded) {
    return showMessage(term, settings, "Not recorded",
                       {"This change could not be written",
                        "to CHANGES.LST, so it is not made:", reason.substr(0, 36)});
  }
  NameRecord record = table.get(highlighted);
  record.useCount = -record.useCount;
  table.put(highlighted, record);
  return Outcome::proceed();
}

Outcome replaceBy(Terminal& term, ScreenSettings& settings, NameTable& table, ChangeList& changes,
                  std::int32_t highlighted, std::int32_t f) {
  NameRecord target = table.get(f);
  if (isMarked(target, changes)) return showMessage(term, settings, "Sorry", MarkedTargetText);
  const NameRecord before = target;
  if (target.useCount == 0) {
    // Keeps the replacement through the rewrite, which drops unused names.
    target.useCount = 1;
    table.put(f, target);
  }
  bool recorded = false;
  Outcome out = recordChange(term, settings, table, changes, highlighted, f, recorded);
  if (!recorded) table.put(f, before);  // the replacement keeps the count it had
  return out;
}

void renameInPlace(NameTable& table, std::int32_t highlighted, const std::string& text) {
  NameRecord record = table.get(highlighted);
  setName(record, text);
  table.put(highlighted, record);
}

std::string readReplacement(Terminal& term, const ScreenSettings& settings) {
  const ColourPair inside = settings.boxInteriorColours;
  term.screen().setColours(inside.fg, inside.bg);
  term.screen().moveTo(settings.boxTop + 4, settings.boxLeft + 12);
  std::string text;
  editLine(term, text, NameLength);
  return text;
}

// The first record other than highlighted whose name equals text apart from
// case, or a negative code.
std::int32_t findOther(const NameTable& table, std::int32_t names, std::int32_t highlighted,
                       const std::string& text) {
  std::int32_t f = table.findName(1, names, text);
  if (f == highlighted) f = highlighted < names ? table.findName(highlighted + 1, names, text) : -2;
  return f;
}

}  // namespace

Outcome replaceName(Terminal& term, ScreenSettings& settings, NameTable& table, std::int32_t names,
                    ChangeList& changes, std::int32_t highlighted) {
  const NameRecord record = table.get(highlighted);
  Outcome out = Outcome::proceed();
  if (!beginAction(term, settings, record, out)) return out;
  if (isMarked(record, changes)) {
    return showMessage(term, settings, "Sorry", MarkedReplacementText);
  }
  const std::string typed = readReplacement(term, settings);
  if (typed.empty()) return Outcome::proceed();
  const std::string text = blankFilled(typed);
  // findOther never returns highlighted, so a text equal to the name apart
  // from case merges into another record of that spelling, or else only
  // sets the case.
  const std::int32_t f = findOther(table, names, highlighted, text);
  if (f < 1) {
    renameInPlace(table, highlighted, text);
    return Outcome::proceed();
  }
  return replaceBy(term, settings, table, changes, highlighted, f);
}

Outcome deleteName(Terminal& term, ScreenSettings& settings, NameTable& table, ChangeList& changes,
                   std::int32_t highlighted) {
  const NameRecord record = table.get(highlighted);
  Outcome out = Outcome::proceed();
  if (!beginAction(term, settings, record, out)) return out;
  if (record.useCount == 0) return showMessage(term, settings, "Reminder", ZeroCountText);
  if (record.useCount < 0) return showMessage(term, settings, "Sorry", MarkedDeletionText);
  bool recorded = false;
  return recordChange(term, settings, table, changes, highlighted, 0, recorded);
}

}  // namespace talven
