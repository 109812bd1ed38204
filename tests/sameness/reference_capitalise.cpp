// The capitalisation as it was: the name copied into a string and brought
// into shape by one pass per rule. Copied unchanged.
#include <array>

#include "reference.h"

namespace talven::reference {

namespace {

// ASCII only: bytes outside a–z, such as 0xE9, pass through unchanged.
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The word must be given in capitals because each byte of s is raised before comparing. A word
// running past the end never matches.
bool startsWord(const std::string& s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(s[at + i]) != word[i]) return false;
  }
  return true;
}

void wholeNameCase(std::string& s, bool capitaliseNames) {
  // Names of one or two characters keep their case entirely. When capitaliseNames is false, the
  // first character keeps whatever case it had.
  if (s.size() <= 2) return;
  if (capitaliseNames) s[0] = upper(s[0]);
  for (std::size_t i = 1; i < s.size(); ++i) s[i] = lower(s[i]);
}

// Restores capitals that wholeNameCase lowered, e.g. "iv" or "IV" ends as "IV". Only exact whole
// names qualify, so "IVY" stays "Ivy".
void wholeNameWords(std::string& s) {
  if ((s.size() == 3 && (startsWord(s, 0, "III") || startsWord(s, 0, "USA"))) ||
      (s.size() == 2 && startsWord(s, 0, "IV"))) {
    for (char& c : s) c = upper(c);
  }
}

void wordsAfterBlanks(std::string& s) {
  for (std::size_t b = 0; b < s.size(); ++b) {
    if (s[b] != ' ' || b + 1 >= s.size()) continue;
    std::size_t c = b + 1;
    // "HOUSE OF ORANGE" becomes "House of orange" and then "House of Orange": "of" followed by a
    // blank stays small, and any other word is raised.
    if (startsWord(s, c, "OR ")) {
      s.replace(c, 2, "or");
    } else if (startsWord(s, c, "OF ")) {
      s.replace(c, 2, "of");
    } else {
      s[c] = upper(s[c]);
    }
  }
}

void lettersAfterPunctuation(std::string& s) {
  // One full pass per mark, in this order, so a character is raised after any of the marks.
  constexpr std::array<char, 10> marks{',', '(', ')', '?', ']', '[', '.', '"', '-', '/'};
  for (char mark : marks) {
    for (std::size_t p = 0; p + 1 < s.size(); ++p) {
      if (s[p] == mark) s[p + 1] = upper(s[p + 1]);
    }
  }
}

void lettersAfterApostrophes(std::string& s) {
  // Only apostrophes with at least two characters after them are looked at. "o'brien's son" ends
  // as "O'Brien's Son".
  for (std::size_t p = 0; p + 2 < s.size(); ++p) {
    if (s[p] != '\'') continue;
    if (startsWord(s, p + 1, "S ")) {
      s[p + 1] = 's';
    } else {
      s[p + 1] = upper(s[p + 1]);
    }
  }
}

void prefixes(std::string& s) {
  // "MCDONALD" becomes "Mcdonald" and then "McDonald". "DE LA CRUZ" becomes "De La Cruz" and then
  // "de La Cruz", undoing the capital the earlier passes gave it.
  if (s.size() > 2 && startsWord(s, 0, "MC")) s[2] = upper(s[2]);
  if (s.size() > 3 && startsWord(s, 0, "MAC")) s[3] = upper(s[3]);
  if (s.size() > 3 && startsWord(s, 0, "DE ")) s.replace(0, 3, "de ");
}

}  // namespace

std::string capitaliseName(std::string_view text, bool capitaliseNames) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  wholeNameCase(s, capitaliseNames);
  wholeNameWords(s);
  wordsAfterBlanks(s);
  lettersAfterPunctuation(s);
  lettersAfterApostrophes(s);
  prefixes(s);
  return s;
}

}  // namespace talven::reference
