#pragma once

namespace talven {

// What the terminal description of $TERM says about colours, blinking and
// moving the cursor.
struct TerminfoFacts {
  bool found = false;  // false: no TERM or no description; the defaults stand
  int colours = 8;
  bool blink = false;
  // The description has `cup`, so the cursor can be sent to any cell. Without
  // a description the xterm-style sequences are used, so true by default.
  bool cursorAddressing = true;
};

// Reads the description without printing anything and without keeping it.
TerminfoFacts readTerminfo();

}  // namespace talven
