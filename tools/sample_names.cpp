/*
 * Builds the name texts for a sample database from a seeded std::mt19937, so the same seed and
 * count give the same list. sampleNames takes the awkward, variants and plain tables in that
 * order, then invents names from syllable parts with inventedText, and after about a quarter of
 * them adds a second spelling from variantOf, which changes the letter case, calls respelled or
 * calls mistyped. Every candidate passes one filter in the add lambda. Every random choice goes
 * through below, so the order of draws fixes the whole output.
 */
#include "sample_names.h"

#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "db_format.h"
#include "platform/ascii_case.h"

namespace talven::db {

namespace {

using enum NameRole;

// Invented for this tool; each line shows a kind of name the list must cope
// with.
const std::vector<SampleName> awkward = {
    {"McALLISTER", Surname},
    {"MacKinnon", Surname},
    {"O'HARA", Surname},
    {"O'Donnell", Surname},
    {"de la Cruz", Surname},
    {"VAN DER BERG", Surname},
    {"van Houten", Surname},
    {"De Souza", Surname},
    {"Ashby-Cole", Surname},
    {"SMYTHE-JONES", Surname},
    {"Quarrington-Ashe", Surname},
    {"JR.", Suffix},
    {"III", Suffix},
    {"Sr.", Suffix},
    {"Calloway", Surname},
    {"CALLOWAY", Surname},
    {"calloway", Surname},
    {"Mary", Given},
    {"MARY", Given},
    {"John", Given},
    {"JOHN", Given},
    {"[unknown]", Given},
    {"[Living]", Surname},
    {"_Infant", Given},
    {"_TEMP", Surname},
    {"2nd Wife", Given},
    {"1st Cousin", Given},
    {"^Caret", Given},
    {"`Backtick", Surname},
};

// Spellings of one name that a real list holds side by side, and names
// that only look alike (Mary, Mark; Ann, Anne), for talven-db similar.
const std::vector<SampleName> variants = {
    {"Smith", Surname},
    {"Smyth", Surname},
    {"SMITH", Surname},
    {"Smythe", Surname},
    {"Catherine", Given},
    {"Katherine", Given},
    {"Katharine", Given},
    {"O'Brien", Surname},
    {"OBrien", Surname},
    {"O BRIEN", Surname},
    {"MacDonald", Surname},
    {"McDonald", Surname},
    {"Macdonald", Surname},
    {"De La Cruz", Surname},
    {"Delacruz", Surname},
    {"Jonh", Given},
    {"Jhon", Given},
    {"Thompson", Surname},
    {"Thomson", Surname},
    {"Johnson", Surname},
    {"Johnston", Surname},
    {"Phillips", Surname},
    {"Philips", Surname},
    {"Clark", Surname},
    {"Clarke", Surname},
    {"Jeffrey", Given},
    {"Jeffery", Given},
    {"M\x81ller", Surname},
    {"M\x9ALLER", Surname},
    {"Muller", Surname},
    {"Pe\xA4"
     "a",
     Surname},
    {"PE\xA5"
     "A",
     Surname},
    {"Ann", Given},
    {"Anne", Given},
    {"Mark", Given},
    {"Hansen", Surname},
    {"Hanson", Surname},
    {"Willaim", Given},
    {"Elisabeth", Given},
    {"Margret", Given},
};

// Ordinary names, some in capitals, added after the awkward and variant tables and before any
// invented name.
const std::vector<SampleName> plain = {
    {"ALDERWICK", Surname},    {"BRANNOCK", Surname},    {"DUNMORE", Surname},
    {"ELSWORTH", Surname},     {"FAIRBANK", Surname},    {"GARROWAY", Surname},
    {"HALLORAN", Surname},     {"Brightwater", Surname}, {"Colquhoun", Surname},
    {"Featherstone", Surname}, {"Greenhalgh", Surname},  {"Honeysett", Surname},
    {"Abigail", Given},        {"Bartholomew", Given},   {"Cordelia", Given},
    {"Desmond", Given},        {"Eleanor", Given},       {"Fergus", Given},
    {"Georgiana", Given},      {"Horatio", Given},       {"Imogen", Given},
    {"Jasper", Given},         {"Keziah", Given},        {"ELIZABETH", Given},
    {"WILLIAM", Given},        {"MARGARET", Given},      {"THOMAS", Given},
};

// Parts of invented English-looking names: a syllable (onset, vowel,
// coda), then an ending of a surname or of a given name, often none.
constexpr std::array<const char*, 44> onsets{
    "",  "",   "B",  "Bl", "Br", "C",  "Ch", "Cl", "Cr", "D",  "Dr", "Dw", "F",  "Fl", "Fr",
    "G", "Gl", "Gr", "Gw", "H",  "J",  "K",  "Kn", "L",  "M",  "N",  "P",  "Pl", "Pr", "Qu",
    "R", "S",  "Sc", "Sh", "Sl", "Sp", "St", "Sw", "T",  "Th", "Tr", "V",  "W",  "Wh"};
constexpr std::array<const char*, 14> vowels{"a",  "e",  "i",  "o", "u",  "ai", "ea",
                                             "ee", "oo", "ou", "y", "au", "ie", "oa"};
constexpr std::array<const char*, 24> codas{"",   "l",  "n",  "r",  "s",  "t",  "d",  "m",
                                            "ck", "ng", "nd", "rd", "rn", "rt", "st", "lt",
                                            "nt", "ll", "ss", "tt", "b",  "g",  "p",  "v"};
// A second syllable in the middle of some names, so that the invented
// names lie about as far apart as real ones do rather than filling every
// combination of a few parts.
constexpr std::array<const char*, 24> middles{"ab", "ad", "al", "am", "an", "ar", "eb", "ed",
                                              "el", "em", "en", "er", "ib", "id", "il", "im",
                                              "in", "ob", "od", "ol", "om", "on", "ub", "ul"};
// Sixteen of the 48 entries are empty, so about one surname in three gets no ending; repeating an
// entry is how these tables weight a draw.
constexpr std::array<const char*, 48> surnameEnds{
    "",     "",   "",    "",    "",    "",    "",     "",    "",     "",     "",    "",
    "",     "",   "",    "",    "s",   "e",   "y",    "er",  "en",   "ey",   "ie",  "in",
    "on",   "an", "et",  "el",  "es",  "ar",  "or",   "is",  "ford", "ley",  "ton", "well",
    "wood", "by", "man", "son", "sen", "ham", "more", "ing", "dale", "wick", "ell", "ock"};
// Six empty entries out of 32 leave about one given name in five with no ending.
constexpr std::array<const char*, 32> givenEnds{
    "",     "",    "",     "",    "",    "",    "a",    "ia",  "ina",  "ette", "ine",
    "elle", "ald", "bert", "win", "ric", "ard", "ence", "wyn", "ian",  "is",   "as",
    "ey",   "ie",  "o",    "an",  "na",  "ora", "ilda", "old", "mund", "y"};
constexpr std::array<const char*, 6> prefixes{"Mc", "Mac", "O'", "De ", "Van ", "Fitz"};

// One engine call per draw, reduced modulo n, so n must be above zero; the count and order of
// calls fix every later name for a given seed.
std::size_t below(std::mt19937& random, std::size_t n) {
  return random() % n;
}

// Lowers each capital that follows a letter, keeping the first letter and any capital after a
// blank, hyphen or apostrophe: O'HARA becomes O'Hara and VAN DER BERG becomes Van Der Berg.
std::string titleCase(std::string text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (isAsciiUpper(text[i]) && isAsciiLetter(text[i - 1])) text[i] = asciiLower(text[i]);
  }
  return text;
}

// Spellings that writers of the same name really chose between; a name in
// capitals keeps them.
std::string respelled(const std::string& text, std::mt19937& random) {
  static const std::pair<const char*, const char*> rules[] = {
      {"y", "i"},     {"i", "y"},   {"ph", "f"},    {"ck", "k"},    {"son", "sen"},
      {"sen", "son"}, {"ey", "ie"}, {"ie", "y"},    {"ll", "l"},    {"l", "ll"},
      {"tt", "t"},    {"t", "tt"},  {"ow", "ough"}, {"er", "ar"},   {"Mc", "Mac"},
      {"Mac", "Mc"},  {"O'", "O"},  {"De ", "De"},  {"De ", "de "}, {"Van ", "van "},
      {"C", "K"},     {"K", "C"}};
  // A name in capitals is title-cased so the mixed-case rules can match, and is put back into
  // capitals at the end.
  const bool capitals = text == asciiUpper(text);
  std::string spelled = capitals ? titleCase(text) : text;
  // Rules are tried in a circle from a random start, and only the first one that matches is
  // applied, at its first place in the text. Example: Smith with the start at y -> i finds no y,
  // moves on to i -> y and gives Smyth.
  const std::size_t first = below(random, std::size(rules));
  bool changed = false;
  for (std::size_t k = 0; k < std::size(rules) && !changed; ++k) {
    auto [from, to] = rules[(first + k) % std::size(rules)];
    const auto at = spelled.find(from);
    if (at == std::string::npos) continue;
    spelled.replace(at, std::string_view(from).size(), to);
    changed = true;
  }
  // No rule matched, so an e is added to still change the text: Hob becomes Hobe.
  if (!changed) spelled += 'e';
  return capitals ? asciiUpper(spelled) : spelled;
}

// Slips of the pen or of the keyboard.
std::string mistyped(std::string text, std::mt19937& random) {
  if (text.size() < 4) return text + text.back();
  // Positions run from 1 to size - 2, so the first letter is never touched and at + 1 stays in
  // range for a swap; for Thomas, at is 1 to 4.
  const std::size_t at = 1 + below(random, text.size() - 2);
  switch (below(random, 3)) {
    case 0:
      // Only two letters are swapped; next to a blank or apostrophe the text comes back unchanged,
      // and add drops it as already taken.
      if (isAsciiLetter(text[at]) && isAsciiLetter(text[at + 1])) std::swap(text[at], text[at + 1]);
      return text;
    case 1:
      return text.erase(at, 1);
    default:
      return text.insert(at, 1, text[at]);
  }
}

// Example: Br + ea + d with the surname ending ley gives Breadley; with an empty onset the vowel
// takes the capital, as in Ain.
std::string inventedText(std::mt19937& random, NameRole role) {
  std::string text = onsets[below(random, onsets.size())];
  text += vowels[below(random, vowels.size())];
  text += codas[below(random, codas.size())];
  text[0] = asciiUpper(text[0]);
  if (below(random, 6) == 0) text += middles[below(random, middles.size())];
  text += role == Surname ? surnameEnds[below(random, surnameEnds.size())]
                          : givenEnds[below(random, givenEnds.size())];
  // About six surnames in a hundred are lowered behind their first capital and given a prefix, so
  // Breadford becomes McBreadford or Van Breadford.
  if (role == Surname && below(random, 100) < 6) {
    text = asciiLower(text);
    text[0] = asciiUpper(text[0]);
    text = prefixes[below(random, prefixes.size())] + text;
  }
  return below(random, 100) < 20 ? asciiUpper(text) : text;
}

// A second spelling of text, as a database gathers them from different
// sources: another letter case, another spelling or a slip.
std::string variantOf(const std::string& text, std::mt19937& random) {
  // Draws 0 to 99. Under 35 flips the case: mixed becomes capitals, and capitals become title
  // case, so CALLOWAY becomes Calloway. 35 to 74 respells, and 75 and above mistypes.
  const std::size_t kind = below(random, 100);
  if (kind < 35) {
    return text != asciiUpper(text) ? asciiUpper(text) : titleCase(text);
  }
  return kind < 75 ? respelled(text, random) : mistyped(text, random);
}

}  // namespace

std::vector<SampleName> sampleNames(std::size_t count, std::mt19937& random) {
  std::vector<SampleName> names;
  // NAME starts out taken, so no entry copies the root text byte for byte; the compareNames test
  // also turns away every text it ranks equal to NAME.
  std::unordered_set<std::string> taken{"NAME"};
  auto add = [&](const SampleName& name) {
    // Texts over 16 bytes are dropped rather than cut. Once count is reached nothing more is
    // added, so a small count keeps only the first entries of awkward.
    if (names.size() < count && !name.text.empty() && name.text.size() <= 16 &&
        compareNames(name.text, "NAME") != 0 && taken.insert(name.text).second) {
      names.push_back(name);
    }
  };
  for (const auto& name : awkward) add(name);
  for (const auto& name : variants) add(name);
  for (const auto& name : plain) add(name);
  while (names.size() < count) {
    // Each round draws the role first, then a text; a rejected or repeated text only costs another
    // round.
    const NameRole role = below(random, 2) == 0 ? Given : Surname;
    const std::string text = inventedText(random, role);
    add({text, role});
    // About one name in four comes with a second spelling.
    if (below(random, 100) < 25) add({variantOf(text, random), role});
  }
  return names;
}

}  // namespace talven::db
