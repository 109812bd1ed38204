#include "screen/keyboard.h"

#include <algorithm>
#include <vector>

namespace talven {

std::string trimRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(0, end + 1));
}

namespace {

// One call of the line editor. Positions may stand past the end of the
// text (overtype mode moves on without storing), so every read of a
// character goes through at(), which gives "no character" there.
class LineEditor {
 public:
  LineEditor(Terminal& term, std::string& text, int maxLength)
      : term_(term),
        text_(text),
        maxLength_(maxLength),
        row_(term.screen().row()),
        col_(term.screen().col()) {}

  void run() {
    KeyCode key = keys::None;
    while (key != keys::Enter) {
      show();
      key = term_.waitKey();
      react(key);
    }
    text_ = trimRight(text_);
  }

 private:
  int length() const { return static_cast<int>(text_.size()); }
  // The character at p, or 0 past the end: never a blank, as the word moves expect.
  char at(int p) const { return p < length() ? text_[static_cast<std::size_t>(p)] : '\0'; }

  void show() {
    ScreenModel& screen = term_.screen();
    screen.setCursorVisible(false);
    screen.moveTo(row_, col_);
    screen.write(text_);
    screen.moveTo(row_, col_ + position_);
    screen.setCursorShape(insert_ ? CursorShape::Underline : CursorShape::Block);
    screen.setCursorVisible(true);
  }

  void react(KeyCode key) {
    switch (key) {
      case keys::Enter:
        break;
      case keys::Insert:
        insert_ = !insert_;
        break;
      case keys::Backspace:
        backspace();
        break;
      case keys::Delete:
        removeAt(position_);
        break;
      case keys::Left:
        if (position_ > 0) --position_;
        break;
      case keys::Right:
        if (position_ < length() - 1) ++position_;
        break;
      case keys::Home:
        position_ = 0;
        break;
      case keys::End:
        position_ = std::max(length() - 1, 0);
        break;
      case keys::CtrlRight:
        wordRight();
        break;
      case keys::CtrlLeft:
        wordLeft();
        break;
      default:
        if (key >= 32 && key <= 255) {
          type(static_cast<char>(key));
        } else if (!keys::isMouse(key)) {
          // The mouse has no part in editing, but touching it is no error.
          term_.beep();
        }
    }
  }

  // The text keeps its length on screen: a blank comes in at the end for
  // the character that goes, so the old last character is overwritten.
  void removeAt(int p) {
    text_ += ' ';
    if (p < length()) text_.erase(static_cast<std::size_t>(p), 1);
  }

  void backspace() {
    if (position_ == 0) return;
    removeAt(position_ - 1);
    --position_;
  }

  void wordRight() {
    if (position_ >= length() - 1) return;
    while (at(position_) != ' ' && position_ < length() - 1) ++position_;
    while (at(position_) == ' ' && position_ < length() - 1) ++position_;
  }

  void wordLeft() {
    while (at(position_) != ' ' && position_ > 0) --position_;
    while (at(position_) == ' ' && position_ > 0) --position_;
    while (at(position_) != ' ' && position_ > 0) --position_;
    if (position_ > 0) ++position_;
  }

  void type(char ch) {
    if (insert_) {
      const auto cut = static_cast<std::size_t>(std::min(position_, length()));
      text_.insert(cut, 1, ch);
      if (length() > maxLength_) text_.resize(static_cast<std::size_t>(maxLength_));
    } else if (position_ < length()) {
      text_[static_cast<std::size_t>(position_)] = ch;
    }
    if (position_ < maxLength_) {
      ++position_;
    } else {
      term_.beep();
    }
  }

  Terminal& term_;
  std::string& text_;
  int maxLength_;
  int row_;
  int col_;
  int position_ = 0;
  bool insert_ = true;
};

// Screen places of the typed characters, counted in cells from the top
// left, so a Backspace can find a character that wrapped onto the next row.
class ConsoleLine {
 public:
  explicit ConsoleLine(ScreenModel& screen)
      : screen_(screen), start_((screen.row() - 1) * ScreenModel::Cols + screen.col() - 1) {}

  void append(char ch) {
    int cell = start_ + static_cast<int>(text_.size());
    if (cell >= Cells) {
      // Like a console at the bottom row: the screen scrolls up one row.
      screen_.moveTo(ScreenModel::Rows, 1);
      screen_.newLine();
      start_ -= ScreenModel::Cols;
      cell -= ScreenModel::Cols;
    }
    moveToCell(cell);
    screen_.write(std::string(1, ch));
    text_ += ch;
    moveToCell(std::min(cell + 1, Cells - 1));
  }

  void removeLast() {
    if (text_.empty()) return;
    text_.pop_back();
    const int cell = start_ + static_cast<int>(text_.size());
    if (cell < 0) return;  // scrolled off the top: nothing left to erase
    moveToCell(cell);
    screen_.write(" ");
    moveToCell(cell);
  }

  const std::string& text() const { return text_; }

 private:
  static constexpr int Cells = ScreenModel::Rows * ScreenModel::Cols;

  void moveToCell(int cell) {
    screen_.moveTo(cell / ScreenModel::Cols + 1, cell % ScreenModel::Cols + 1);
  }

  ScreenModel& screen_;
  int start_;
  std::string text_;
};

}  // namespace

void editLine(Terminal& term, std::string& text, int maxLength) {
  LineEditor(term, text, maxLength).run();
}

std::string readLine(Terminal& term) {
  ScreenModel& screen = term.screen();
  const bool wasVisible = screen.cursorVisible();
  screen.setCursorVisible(true);
  ConsoleLine line(screen);
  for (KeyCode key = term.waitKey(); key != keys::Enter; key = term.waitKey()) {
    if (key == keys::Backspace) {
      line.removeLast();
    } else if (key == keys::Esc) {
      // A console drops the whole typed line on Esc and lets it be typed anew.
      while (!line.text().empty()) line.removeLast();
    } else if (key >= 32 && key <= 255) {
      line.append(static_cast<char>(key));
    }
    // Other control codes and extended keys are not part of a path.
  }
  screen.setCursorVisible(wasVisible);
  return line.text();
}

}  // namespace talven
