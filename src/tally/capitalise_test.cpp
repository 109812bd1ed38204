/*
 * Checks capitaliseName against a table of inputs, each paired with the result wanted when the
 * first letter is forced to upper case and the result wanted when it is not. Only two rows,
 * "smith" and "mcdonald", expect different strings for the two answers, and there only the first
 * letter's case differs.
 */
#include "tally/capitalise.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

TEST(CapitaliseTest, NamesForBothAnswers) {
  struct Case {
    const char* text;
    const char* capitalised;  // CapitaliseNames true
    const char* asIs;         // CapitaliseNames false
  };
  // The rows pin the rules by example: trailing blanks go, so all blanks give the empty string;
  // "OR" stays lower inside a name but not at its end; "MCDONALD" gets its Mc prefix alone but not
  // after "JOHN".
  const Case cases[] = {
      {"SMITH", "Smith", "Smith"},
      {"smith", "Smith", "smith"},
      {"SMITH   ", "Smith", "Smith"},
      {"JOHN OR MARY", "John or Mary", "John or Mary"},
      {"ISLE OF MAN", "Isle of Man", "Isle of Man"},
      {"JOHN OR", "John Or", "John Or"},
      {"iii", "III", "III"},
      {"usa", "USA", "USA"},
      {"iv", "IV", "IV"},
      {"USA INC", "Usa Inc", "Usa Inc"},
      {"AL", "AL", "AL"},
      {"al", "al", "al"},
      {"MCDONALD", "McDonald", "McDonald"},
      {"MACDONALD", "MacDonald", "MacDonald"},
      {"MACK", "MacK", "MacK"},
      {"JOHN MCDONALD", "John Mcdonald", "John Mcdonald"},
      {"DE LA CRUZ", "de La Cruz", "de La Cruz"},
      {"DELACRUZ", "Delacruz", "Delacruz"},
      {"SMITH-JONES", "Smith-Jones", "Smith-Jones"},
      {"(SMITH)", "(Smith)", "(Smith)"},
      {"JR.", "Jr.", "Jr."},
      {"O'BRIEN", "O'Brien", "O'Brien"},
      {"O'B", "O'b", "O'b"},
      {"JONES'S", "Jones's", "Jones's"},
      {"JOHN'S FARM", "John's Farm", "John's Farm"},
      {"", "", ""},
      // Only a-z and A-Z change case; other bytes pass through.
      {"\x8FSTR\x99M", "\x8Fstr\x99m", "\x8Fstr\x99m"},
      {"mcdonald", "McDonald", "mcDonald"},
      {"ABCDEFGHIJKLMNOPQ", "Abcdefghijklmnopq", "Abcdefghijklmnopq"},
      {"   ", "", ""},
  };
  // Each input is run with both answers, and the input is streamed into the message so a failure
  // names its row.
  for (const Case& c : cases) {
    EXPECT_EQ(capitaliseName(c.text, true), c.capitalised) << c.text;
    EXPECT_EQ(capitaliseName(c.text, false), c.asIs) << c.text;
  }
}

}  // namespace
}  // namespace talven
