#pragma once

#include <string>
#include <string_view>

#include "flow/change_history.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/outcome.h"
#include "platform/terminal.h"

namespace talven {

// The command-line directory: the tail without its leading blanks, the
// letters a-z made capitals, everything else (trailing blanks included) kept.
std::string commandLineDirectory(std::string_view tail);
// The same tail as typed, letter case kept: directories are looked up by
// this spelling first, so that of Paf and paf side by side the one typed is
// the one used.
std::string commandLineSpelling(std::string_view tail);

// The names as a run would have them when its name browser opens: loaded,
// capitalised (or not), counted, sorted and given the dictionary's letter
// case, with the history of each. For a preview that writes nothing; the
// terminal only receives the pictures of the phases.
struct LoadedNames {
  NameTable table;
  std::int32_t names = 0;
  ChangeHistory history;
};
Outcome loadAsTheRunWould(Terminal& term, FileSystem& fs, const std::string& hostDir,
                          bool capitalise, LoadedNames& loaded);

// The whole run from the warning screen to the final screen (or another
// end). Returns how the program ends; the caller restores the terminal.
// failureReason, when given, receives the message of a failed file
// operation (empty when there was none), for standard error. clock, when
// given, dates the change log entry; otherwise the host's.
Outcome runMainSequence(Terminal& term, FileSystem& fs, std::string_view commandTail,
                        std::string* failureReason = nullptr, const Clock* clock = nullptr);

}  // namespace talven
