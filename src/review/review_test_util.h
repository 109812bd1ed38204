#pragma once

// Small helpers shared by the review tests.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "tally/name_table.h"

namespace talven::testing {

// A key pressed some number of times, for the browsers' tables of cases.
struct Press {
  KeyCode key;
  int times = 1;
};

struct NameEntry {
  std::string name;
  std::int32_t count = 0;
};

// A table holding the entries at positions 1, 2, ..., old numbers 101, 102, ...
// so that a position is never mistaken for an old number.
inline NameTable makeTable(const std::vector<NameEntry>& entries) {
  NameTable table;
  table.create(static_cast<std::int32_t>(entries.size()));
  std::int32_t position = 0;
  for (const NameEntry& entry : entries) {
    NameRecord record = emptyNameRecord();
    setName(record, entry.name);
    record.useCount = entry.count;
    ++position;
    record.oldNumber = 100 + position;
    table.put(position, record);
  }
  return table;
}

// That many names, "N0001", "N0002", ..., each with count 1.
inline NameTable makeNumberedTable(std::int32_t names) {
  std::vector<NameEntry> entries;
  for (std::int32_t i = 1; i <= names; ++i) {
    std::string digits = std::to_string(i);
    entries.push_back({"N" + std::string(4 - digits.size(), '0') + digits, 1});
  }
  return makeTable(entries);
}

// Positions 1..names as {name without trailing blanks, count}.
inline std::vector<std::pair<std::string, std::int32_t>> contents(const NameTable& table,
                                                                  std::int32_t names) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (std::int32_t i = 1; i <= names; ++i) {
    const NameRecord record = table.get(i);
    out.emplace_back(trimRight(nameField(record)), record.useCount);
  }
  return out;
}

}  // namespace talven::testing
