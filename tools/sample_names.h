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

// count distinct name texts (the root name not among them), the awkward
// ones first, then invented ones, for the sample database.
std::vector<SampleName> sampleNames(std::size_t count, std::mt19937& random);

}  // namespace talven::db
