#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace talven::db {

enum class NameRole { Given, Surname, Suffix };

struct SampleName {
  std::string text;
  NameRole role;
};

// count distinct name texts (the root name not among them), for the sample
// database: the awkward ones and the variant spellings first, then invented
// English-looking ones, about one in four with a second spelling beside it
// (another letter case, a spelling such as -son/-sen or Mc/Mac, or a slip).
std::vector<SampleName> sampleNames(std::size_t count, std::mt19937& random);

}  // namespace talven::db
