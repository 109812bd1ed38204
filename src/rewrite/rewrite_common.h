#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "tally/name_table.h"

namespace talven {

// The name trimmed of its trailing blanks and turned into capitals equals
// NAME: the root name of the database, whatever its letter case.
inline bool isRootName(const NameRecord& record) {
  std::string_view text(record.name, sizeof record.name);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() != 4) return false;
  const char* root = "NAME";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != root[i]) return false;
  }
  return true;
}

// One line at the cursor, then the cursor to the start of the next row.
inline void printLine(Terminal& term, std::string_view text) {
  term.screen().write(text);
  term.screen().newLine();
}

// The file name appended to the database directory, which ends in its
// separator.
inline std::string databasePath(const std::string& databaseDir, std::string_view name) {
  return databaseDir + std::string(name);
}

}  // namespace talven
