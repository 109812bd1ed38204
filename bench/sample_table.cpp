/*
 * Builds the sample name table once, on first call: generated names fill positions 1 to
 * SampleNames in order, each with a use count of 0 to 19 drawn from the same seeded generator.
 */
#include "sample_table.h"

#include <random>

#include "sample_names.h"

namespace talven::bench {

const NameTable& sampleNameTable() {
  static const NameTable table = [] {
    std::mt19937 random(1);
    const auto names = db::sampleNames(SampleNames, random);
    NameTable made;
    made.create(SampleNames);
    for (std::int32_t p = 1; p <= SampleNames; ++p) {
      NameRecord record = emptyNameRecord();
      setName(record, names[static_cast<std::size_t>(p - 1)].text);
      record.useCount = static_cast<std::int32_t>(random() % 20);
      made.put(p, record);
    }
    return made;
  }();
  return table;
}

}  // namespace talven::bench
