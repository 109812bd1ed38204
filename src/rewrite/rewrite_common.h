#pragma once

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace talven {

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
