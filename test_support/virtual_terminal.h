#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace talven::testing {

// The terminal of the tests: the screen model, a scripted keyboard and a
// beep counter.
//
// A test scripts every key the program will wait for. A wait after the last
// scripted key means the program took a path the test did not expect, so it
// fails the running test (once, with the screen at that moment) and answers
// Esc, which ends menus and browsers, so the run comes to an end instead of
// waiting for ever. Should the program go on asking (a line editor takes
// only Enter), the process is stopped after a while rather than left hanging.
class VirtualTerminal : public Terminal {
 public:
  VirtualTerminal() = default;
  explicit VirtualTerminal(std::initializer_list<KeyCode> keys) { type(keys); }

  void type(std::initializer_list<KeyCode> keys);
  void typeText(const std::string& text);  // each byte one plain key
  // Mouse events in the script: the key comes in its turn, and mouse() gives
  // the cell from then on.
  void click(int row, int column, bool doubleClick = false);
  void wheel(bool up, int row, int column);

  void present() override {}
  void flush() override;
  // A scripted key when one is left; keys::None otherwise, as a keyboard
  // with nothing typed answers a poll.
  KeyCode pollKey() override;
  KeyCode waitKey() override;
  void beep() override { ++beeps_; }

  int beeps() const { return beeps_; }
  // Whether the program waited for a key after the script ran out.
  bool keysExhausted() const { return exhausted_ > 0; }
  std::size_t keysLeft() const { return keys_.size(); }
  // The screen text at every flush and every wait for a key, oldest first.
  const std::vector<std::string>& snapshots() const { return snapshots_; }
  // How many snapshots show text somewhere on screen; a picture that stays
  // on screen across several flushes counts once per distinct appearance.
  int appearances(const std::string& text) const;

  std::string row(int r) const { return screen_.rowText(r); }
  // Row r from column c, n bytes.
  std::string text(int r, int c, int n) const {
    return screen_.rowText(r).substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(n));
  }
  Cell cell(int r, int c) const { return screen_.cell(r, c); }

 private:
  // A key of the script, with the cell of a mouse key.
  struct Scripted {
    KeyCode key;
    MousePosition at;
  };

  void snapshot();
  KeyCode ranOut();

  std::deque<Scripted> keys_;
  std::size_t typed_ = 0;  // keys handed out from the script so far
  int beeps_ = 0;
  int exhausted_ = 0;
  std::vector<std::string> snapshots_;
};

}  // namespace talven::testing
