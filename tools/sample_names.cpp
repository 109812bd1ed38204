#include "sample_names.h"

#include <array>
#include <unordered_set>

#include "db_format.h"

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

constexpr std::array<const char*, 24> syllables{
    "al",  "bern", "cas", "dor", "el",   "fen", "gar", "hol", "is", "jor", "kel",  "lan",
    "mor", "nes",  "or",  "pen", "quil", "ros", "sel", "tor", "ul", "ven", "wick", "yar"};

std::string inventedText(std::mt19937& random) {
  std::string text;
  auto parts = 2 + random() % 3;
  for (std::size_t i = 0; i < parts; ++i) text += syllables[random() % syllables.size()];
  bool upper = random() % 2 == 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper || i == 0) text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::vector<SampleName> sampleNames(std::size_t count, std::mt19937& random) {
  std::vector<SampleName> names;
  std::unordered_set<std::string> taken{"NAME"};
  auto add = [&](const SampleName& name) {
    if (names.size() < count && compareNames(name.text, "NAME") != 0 &&
        taken.insert(name.text).second) {
      names.push_back(name);
    }
  };
  for (const auto& name : awkward) add(name);
  for (const auto& name : plain) add(name);
  while (names.size() < count) {
    add({inventedText(random), random() % 2 == 0 ? Given : Surname});
  }
  return names;
}

}  // namespace talven::db
