#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/outcome.h"
#include "platform/terminal.h"

namespace talven {

// The command-line directory: the tail without its leading blanks, the
// letters a-z made capitals, everything else (trailing blanks included) kept.
std::string commandLineDirectory(std::string_view tail);

// The whole run from the warning screen to the final screen (or another
// end). Returns how the program ends; the caller restores the terminal.
Outcome runMainSequence(Terminal& term, FileSystem& fs, std::string_view commandTail);

}  // namespace talven
