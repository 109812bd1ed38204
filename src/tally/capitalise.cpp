#include "tally/capitalise.h"

#include <array>
#include <cstdint>

#include "platform/ascii_case.h"

namespace talven {

namespace {

// Whether the name of length n spells word (capitals and blanks) from
// 0-based position at, letters in either case.
bool spells(const char* s, std::size_t n, std::size_t at, std::string_view word) {
  if (at + word.size() > n) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (asciiUpper(s[at + i]) != word[i]) return false;
  }
  return true;
}

// What a character is to the rules that look at the character before.
enum class Kind : std::uint8_t { Other, Blank, Mark, Apostrophe };

// A letter right after a mark , ( ) ? ] [ . " - / starts with a capital.
constexpr std::array<Kind, 256> kinds() {
  std::array<Kind, 256> table{};
  table[' '] = Kind::Blank;
  table['\''] = Kind::Apostrophe;
  for (char mark : {',', '(', ')', '?', ']', '[', '.', '"', '-', '/'}) {
    table[static_cast<unsigned char>(mark)] = Kind::Mark;
  }
  return table;
}
constexpr std::array<Kind, 256> KindOf = kinds();

Kind kindOf(char c) {
  return KindOf[static_cast<unsigned char>(c)];
}

}  // namespace

// The rules, in the order in which each overrides the ones before it:
//  1. a name of more than two characters in small letters after its first
//     (which becomes a capital when capitaliseNames);
//  2. the whole names III, USA and IV in capitals;
//  3. after a blank, a capital, except the particles "or" and "of" when
//     another word follows them;
//  4. a capital after , ( ) ? ] [ . " - /;
//  5. a capital after an apostrophe, but a possessive "'s " stays small
//     (neither applies to the last character of the name);
//  6. Mc and Mac followed by a capital; a leading "De " becomes "de ".
// Every rule changes only the case of letters, and every condition a rule
// tests (blanks, marks, apostrophes, words matched without regard to case,
// the length) stays as it is under such changes. So each character's final
// form follows from the name as it came, and one pass, applying the rules
// in order to each character, gives what the rules give one after another.
std::size_t capitaliseInPlace(char* s, std::size_t n, bool capitaliseNames) {
  while (n > 0 && s[n - 1] == ' ') --n;
  const bool wholeNameCase = n > 2;
  const bool allCapitals = (n == 3 && (spells(s, n, 0, "III") || spells(s, n, 0, "USA"))) ||
                           (n == 2 && spells(s, n, 0, "IV"));
  const bool mc = n > 2 && spells(s, n, 0, "MC");
  const bool mac = n > 3 && spells(s, n, 0, "MAC");
  bool plain = true;
  for (std::size_t q = 0; q < n; ++q) plain = plain && kindOf(s[q]) == Kind::Other;
  if (plain) {
    // Most names: one word, no marks. Rules 3 to 5 and "de " need a blank,
    // a mark or an apostrophe, so only rules 1, 2 and Mc / Mac apply.
    if (wholeNameCase) {
      if (capitaliseNames) s[0] = asciiUpper(s[0]);
      for (std::size_t q = 1; q < n; ++q) s[q] = asciiLower(s[q]);
    }
    if (allCapitals) {
      for (std::size_t q = 0; q < n; ++q) s[q] = asciiUpper(s[q]);
    }
    if (mc) s[2] = asciiUpper(s[2]);
    if (mac) s[3] = asciiUpper(s[3]);
    return n;
  }
  const bool de = n > 3 && spells(s, n, 0, "DE ");
  for (std::size_t q = 0; q < n; ++q) {
    char c = s[q];
    // The character before keeps its kind (blank, mark, apostrophe, letter
    // of a word) whatever case this pass has given it.
    const Kind before = q > 0 ? kindOf(s[q - 1]) : Kind::Other;
    if (wholeNameCase) {
      if (q > 0) {
        c = asciiLower(c);
      } else if (capitaliseNames) {
        c = asciiUpper(c);
      }
    }
    if (allCapitals) c = asciiUpper(c);
    if (before == Kind::Blank) {
      c = (spells(s, n, q, "OR ") || spells(s, n, q, "OF ")) ? 'o' : asciiUpper(c);
    } else if (q > 1 && s[q - 2] == ' ' && spells(s, n, q - 1, "OR ")) {
      c = 'r';
    } else if (q > 1 && s[q - 2] == ' ' && spells(s, n, q - 1, "OF ")) {
      c = 'f';
    }
    if (before == Kind::Mark) c = asciiUpper(c);
    if (before == Kind::Apostrophe && q + 1 < n) c = spells(s, n, q, "S ") ? 's' : asciiUpper(c);
    if ((mc && q == 2) || (mac && q == 3)) c = asciiUpper(c);
    if (de && q < 3) c = "de "[q];
    s[q] = c;
  }
  return n;
}

std::string capitaliseName(std::string_view text, bool capitaliseNames) {
  std::string s(text);
  s.resize(capitaliseInPlace(s.data(), s.size(), capitaliseNames));
  return s;
}

}  // namespace talven
