#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tally/record_array.h"

// The program's sort and capitalisation exactly as they were before they
// were made faster, kept here to hold the faster ones to the same results.
namespace talven::reference {

// Told every comparison the sort asks for (in the order asked, with the
// answer) and every swap; both the reference and the store report in the
// same terms, so that their runs can be compared step by step.
using talven::SortStepObserver;

// Records of recordLength bytes, back to back, sorted in place over
// first..last by key; the store's codes (0, -1, -4).
std::int16_t sortRecords(std::vector<std::uint8_t>& records, std::int32_t recordLength,
                         std::int32_t first, std::int32_t last, const SortKey& key,
                         std::int32_t stackCapOverride = 0, SortStepObserver* observer = nullptr);

std::string capitaliseName(std::string_view text, bool capitaliseNames);

}  // namespace talven::reference
