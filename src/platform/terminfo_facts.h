#pragma once

namespace talven {

// What the terminal description of $TERM says about colours and blinking.
struct TerminfoFacts {
  bool found = false;  // false: no TERM or no description; the defaults stand
  int colours = 8;
  bool blink = false;
};

// Reads the description without printing anything and without keeping it.
TerminfoFacts readTerminfo();

}  // namespace talven
