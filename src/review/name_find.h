#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_code.h"
#include "tally/name_table.h"

namespace talven {

// Where a find text leads in the name table: the first name in table order
// that begins with it, the letters compared as the alphabetical sort
// compares them (A-Z taken as a-z); or, when no name begins so, the first
// name in table order that would sort after it (the last name when none
// would). The table may be out of order while the user reviews (a renamed
// name keeps its place until the next sort), so this is one linear pass
// rather than a binary search.
struct FindResult {
  std::int32_t position = 1;
  bool begins = false;  // a name begins with the text
};
FindResult findName(const NameTable& table, std::int32_t names, std::string_view text);

// The find text of the name browser: typed characters start or extend it,
// Backspace shortens it. Names hold at most 16 characters, and so does it.
class FindText {
 public:
  static constexpr std::size_t MaxLength = 16;

  // True when key is one the find text takes: a character 33-255, a blank
  // once the text has begun, Backspace while there is text.
  bool takes(KeyCode key) const;
  // Applies a key that takes() accepted.
  void apply(KeyCode key);
  void clear() { text_.clear(); }
  bool empty() const { return text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace talven
