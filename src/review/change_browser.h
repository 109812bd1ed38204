#pragma once

#include <cstdint>

#include "platform/key_code.h"
#include "platform/terminal.h"

namespace talven {

// What a key did to the change-list browser.
enum class ChangeKeyEffect { None, NewPage, HighlightMoved, Remove, Quit, Leave };

// The page and the highlight of the change-list browser over changes
// 1..count, kept apart from the drawing.
class ChangeBrowserState {
 public:
  static constexpr int Rows = 20;

  explicit ChangeBrowserState(std::int32_t count) : count_(count) { showPageFrom(1); }

  // The page that starts at change first, with the highlight on its first row.
  void showPageFrom(std::int32_t first);
  // at: where a mouse key happened. A click (or double click) on a change's
  // row moves the highlight there; the wheel turns pages as PgUp and PgDn.
  ChangeKeyEffect onKey(KeyCode key, MousePosition at = {});

  std::int32_t pageTop() const { return top_; }
  std::int32_t lastDrawn() const { return last_; }
  int highlightRow() const { return row_; }
  std::int32_t highlighted() const { return top_ + row_ - 1; }

 private:
  ChangeKeyEffect page(std::int32_t first);
  ChangeKeyEffect up();
  ChangeKeyEffect down();
  ChangeKeyEffect click(int row);

  std::int32_t count_;
  std::int32_t top_ = 1;
  std::int32_t last_ = 1;
  int row_ = 1;
};

}  // namespace talven
