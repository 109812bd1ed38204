#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace talven::testing {

// The terminal of the tests: the screen model, a scripted keyboard and a
// beep counter. When the script runs out every further key is Esc, so no
// loop can hang a test; keysExhausted() tells a test that it happened.
class VirtualTerminal : public Terminal {
 public:
  VirtualTerminal() = default;
  explicit VirtualTerminal(std::initializer_list<KeyCode> keys) : keys_(keys) {}

  void type(std::initializer_list<KeyCode> keys) { keys_.insert(keys_.end(), keys); }
  void typeText(const std::string& text);  // each byte one plain key

  void present() override {}
  void flush() override;
  KeyCode pollKey() override;
  KeyCode waitKey() override;
  void beep() override { ++beeps_; }

  int beeps() const { return beeps_; }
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
  void snapshot();

  std::deque<KeyCode> keys_;
  int beeps_ = 0;
  int exhausted_ = 0;
  std::vector<std::string> snapshots_;
};

}  // namespace talven::testing
