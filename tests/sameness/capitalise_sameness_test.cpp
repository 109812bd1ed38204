// The one-pass capitalisation held to the rules applied one after another
// (reference_capitalise.cpp): every name of a few alphabets rich in what
// the rules look at, and many random ones, in both settings.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference.h"
#include "tally/capitalise.h"

namespace talven {
namespace {

void expectSame(const std::string& text, bool capitaliseNames) {
  ASSERT_EQ(capitaliseName(text, capitaliseNames), reference::capitaliseName(text, capitaliseNames))
      << "\"" << text << "\" capitalised " << (capitaliseNames ? "first letter" : "as is");
}

// Every string of up to maxLength characters from alphabet.
void everyName(const std::string& alphabet, std::size_t maxLength) {
  std::string text;
  std::vector<std::size_t> digits;
  for (std::size_t length = 0; length <= maxLength; ++length) {
    digits.assign(length, 0);
    for (;;) {
      text.resize(length);
      for (std::size_t i = 0; i < length; ++i) text[i] = alphabet[digits[i]];
      expectSame(text, true);
      expectSame(text, false);
      if (::testing::Test::HasFatalFailure()) return;
      std::size_t i = 0;
      while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
      if (i == length) break;
    }
  }
}

TEST(CapitaliseSameness, EveryShortNameOfTheRulesCharacters) {
  // Blanks, marks, apostrophes and the letters of the rules' words.
  everyName(" oOrRfF'sS", 6);
  everyName(" mMaAcCdDeE", 5);
  everyName(" iIvVuUsS.-", 5);
  everyName(" a,()?][.\"-/'x", 4);
}

TEST(CapitaliseSameness, RandomNamesUpToSeventeenCharacters) {
  const std::string alphabet = " ' ,.-/()[]?\"oOrRfFsSmMaAcCdDeEiIvVuUxYz\x80\xE9\x01";
  std::mt19937 random(1729);
  for (int round = 0; round < 200000; ++round) {
    std::string text(random() % 18, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    expectSame(text, round % 2 == 0);
    if (HasFatalFailure()) return;
  }
}

TEST(CapitaliseSameness, NamesAsTheyComeInTheFiles) {
  const char* names[] = {"SMITH",
                         "smith",
                         "DE LA CRUZ",
                         "de la cruz",
                         "MCDONALD",
                         "macdonald",
                         "O'BRIEN",
                         "o'brien's son",
                         "HOUSE OF ORANGE",
                         "son or daughter",
                         "III",
                         "usa",
                         "iv",
                         "IVY",
                         "SMITH-JONES",
                         "(Unknown)",
                         "[living]",
                         "JOHN PAUL II",
                         "ST. JOHN",
                         "a",
                         "",
                         "   ",
                         "MARY ANN  ",
                         "ABCDEFGHIJKLMNOPQ"};
  for (const char* name : names) {
    expectSame(name, true);
    expectSame(name, false);
  }
}

}  // namespace
}  // namespace talven
