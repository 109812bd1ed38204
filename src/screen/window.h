#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "platform/terminal.h"
#include "screen/screen_settings.h"

namespace talven {

// Draws a framed window sized to its longest text and, by window.mode,
// returns at once, waits for a key or runs a menu; window.result is written.
// On return the cursor is back where it was and hidden, and the colours are
// those last drawn. Returns Outcome::silent() after writing one of the four
// "Error: Windows - ..." messages; proceed otherwise.
Outcome showWindow(Terminal& term, WindowSpec& window, const std::vector<std::string>& lines,
                   std::string_view title, std::string_view footer);

// Waits for the key that goes on from a message: any key, or a click. The
// wheel does not, nor does a double click, whose first press already went
// to the screen before: it must not also dismiss the message unread.
KeyCode anyKey(Terminal& term);

}  // namespace talven
