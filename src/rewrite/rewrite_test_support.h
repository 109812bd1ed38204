#pragma once

// Small tables and screens for the rewrite tests.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen_settings.h"
#include "tally/name_table.h"

namespace talven::testing {

struct TableName {
  std::string text;
  std::int32_t useCount = 0;
  std::int32_t oldNumber = 0;  // 0: the element's index
  std::int32_t newNumber = 0;
};

// A table of names.size() names; element i holds names[i - 1].
inline NameTable makeTable(const std::vector<TableName>& names, std::int32_t extra = 0) {
  NameTable table;
  table.create(static_cast<std::int32_t>(names.size()) + extra);
  for (std::size_t i = 0; i < names.size(); ++i) {
    NameRecord record = emptyNameRecord();
    setName(record, names[i].text);
    record.useCount = names[i].useCount;
    auto index = static_cast<std::int32_t>(i + 1);
    record.oldNumber = names[i].oldNumber == 0 ? index : names[i].oldNumber;
    record.newNumber = names[i].newNumber;
    table.put(index, record);
  }
  return table;
}

// The names of elements 1..namesLeft without their trailing blanks, joined by '|'.
inline std::string tableNames(const NameTable& table, std::int32_t namesLeft) {
  std::string out;
  for (std::int32_t i = 1; i <= namesLeft; ++i) {
    std::string name = nameField(table.get(i));
    name.erase(name.find_last_not_of(' ') + 1);
    out += (i > 1 ? "|" : "") + name;
  }
  return out;
}

}  // namespace talven::testing
