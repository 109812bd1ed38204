#pragma once

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace talven {

// The text without its trailing blanks (character 32 only).
std::string trimRight(std::string_view text);

// The one-line editor: edits text in place at the cursor, in the colours
// current at the call, until Enter; the text then has lost its trailing
// blanks. maxLength is the longest text allowed.
void editLine(Terminal& term, std::string& text, int maxLength);

// The console's plain line input: echoes what is typed at the cursor in the
// current colours, Backspace removes the last character, Enter ends it.
// Returns the text exactly as typed.
std::string readLine(Terminal& term);

}  // namespace talven
