#include "review/name_find.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii_case.h"

namespace talven {

namespace {

unsigned char folded(char c) {
  return static_cast<unsigned char>(asciiLower(c));
}

// Negative, 0 or positive as a's first text.size() bytes sort before, equal
// or after text, in the sort's folding; a name shorter than the text has
// blanks there, as its field does.
int comparePrefix(const char (&name)[16], std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char a = folded(i < sizeof name ? name[i] : ' ');
    unsigned char b = folded(text[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace

FindResult findName(const NameTable& table, std::int32_t names, std::string_view text) {
  std::int32_t after = 0;  // the first name that sorts after the text
  for (std::int32_t p = 1; p <= names; ++p) {
    const NameRecord record = table.get(p);
    int order = comparePrefix(record.name, text);
    if (order == 0) return {p, true};
    if (order > 0 && after == 0) after = p;
  }
  return {after == 0 ? std::max(names, 1) : after, false};
}

bool FindText::takes(KeyCode key) const {
  if (key == keys::Backspace) return !text_.empty();
  if (key == ' ') return !text_.empty() && text_.size() < MaxLength;
  return key >= 33 && key <= 255 && text_.size() < MaxLength;
}

void FindText::apply(KeyCode key) {
  if (key == keys::Backspace) {
    if (!text_.empty()) text_.pop_back();
    return;
  }
  text_ += static_cast<char>(key);
}

}  // namespace talven
