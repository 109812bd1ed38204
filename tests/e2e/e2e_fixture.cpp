// Writes the database of the end-to-end session into a directory:
// 126 names (NAME, JONES, SMITH, SMYTH, ZIMMER, BROWN and PERSON001 to
// PERSON120). Individual k uses name k + 1, so every name but NAME is used
// once; three marriages use SMITH as well.
//
//   e2e_fixture DIR

#include <cstdio>
#include <string>

#include "database_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace talven::testing;
  FixtureDatabase db;
  db.names = {"NAME", "JONES", "SMITH", "SMYTH", "ZIMMER", "BROWN"};
  for (int i = 1; i <= 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PERSON%03d", i);
    db.names.emplace_back(name);
  }
  for (std::uint16_t k = 1; k <= 125; ++k) {
    db.individuals.push_back(makeIndividual({static_cast<std::uint16_t>(k + 1)}));
  }
  db.marriages = {makeMarriage({3}), makeMarriage({0, 3}), makeMarriage({0, 0, 0, 0, 3})};
  db.write(argv[1]);
  return 0;
}
