#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/outcome.h"
#include "platform/terminal.h"
#include "review/change_list.h"
#include "screen/screen_settings.h"
#include "tally/name_table.h"

namespace talven {

// The banner, the "Alphabetizing the names" title and the sort of elements
// 1..names by name; on failure the report, a key, and Outcome::commonExit().
Outcome sortNamesAlphabetically(Terminal& term, ScreenSettings& settings, NameTable& table,
                                std::int32_t names);

// A dictionary line that changed a name: the name's table position and the
// line's number (from 1).
struct DictionaryUse {
  std::int32_t position = 0;
  int line = 0;
};

// Gives the names listed in databaseDir + "TALVEN.DCT" their letter case.
// uses, when given, receives every line that changed a name; found whether
// there was a dictionary.
Outcome applyDictionary(FileSystem& fs, const std::string& databaseDir, NameTable& table,
                        std::int32_t names, std::vector<DictionaryUse>* uses = nullptr,
                        bool* found = nullptr);

// The name browser; returns when Esc is pressed.
Outcome browseNames(Terminal& term, const ScreenSettings& settings, NameTable& table,
                    std::int32_t names, ChangeList& changes);

// Enter and Ctrl-F10 on the name at table position highlighted, of the
// names in elements 1..names.
Outcome replaceName(Terminal& term, ScreenSettings& settings, NameTable& table, std::int32_t names,
                    ChangeList& changes, std::int32_t highlighted);
Outcome deleteName(Terminal& term, ScreenSettings& settings, NameTable& table, ChangeList& changes,
                   std::int32_t highlighted);

// The change-list browser; returns proceed on Esc (or at once when nothing
// was recorded), Outcome::commonExit() after Ctrl-F10 has deleted the list.
Outcome browseChanges(Terminal& term, const ScreenSettings& settings, NameTable& table,
                      ChangeList& changes);

}  // namespace talven
