#pragma once

#include <cstdint>

#include "tally/name_table.h"

namespace talven::bench {

inline constexpr std::int32_t SampleNames = 65535;

// The sample generator's 65,535 names, with their variant spellings, in
// the order it makes them and with use counts 0 to 19: the largest name
// list the format allows. Made once; the same seed gives the same table.
const NameTable& sampleNameTable();

}  // namespace talven::bench
