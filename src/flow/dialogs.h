#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/outcome.h"
#include "platform/terminal.h"
#include "screen/screen_settings.h"

namespace talven {

enum class LocationAnswer {
  Chosen,    // databaseDir is set: an existing directory holding NAME2.DAT
  TryAgain,  // a check failed and its message has been acknowledged
  End,       // line 0 or Esc in the location menu
};

// One pass of the location dialog. The command-line directory is taken
// instead of the menu on the first pass only (commandLineTried records
// that it has had its turn, whether or not it was empty). The path gains a
// trailing separator when it has none. databaseDir is written only for
// Chosen. A window refusal ends with End and failure holding the silent
// end; otherwise failure is left untouched.
// commandLineSpelling, when given, is the command-line directory as typed:
// the files are looked up by it, while databaseDir keeps the upper-cased
// form the screens show. hostDir, when given, receives the host's own path
// of the chosen directory (ending in '/'), by which every file of the run
// is then opened. When several entries match a part of the path without
// regard to case and none exactly, the check fails and says which.
LocationAnswer runLocationDialog(Terminal& term, ScreenSettings& settings, FileSystem& fs,
                                 const std::string& commandLineDir, bool& commandLineTried,
                                 std::string& databaseDir, Outcome& failure,
                                 const std::string* commandLineSpelling = nullptr,
                                 std::string* hostDir = nullptr);

enum class CapitaliseAnswer { Yes, No, AskAgain, ChangeDirectory, End };

// One pass of the capitalisation question, on a fresh banner with the
// highlight on line 1. A window refusal ends with End and failure holding
// the silent end; otherwise failure is left untouched.
CapitaliseAnswer askCapitalisation(Terminal& term, ScreenSettings& settings, Outcome& failure);

}  // namespace talven
