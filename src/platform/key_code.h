#pragma once

#include <cstdint>

namespace talven {

// One key press: the character code (1-255) for a plain key, the scan code
// times 256 for an extended key (taken as signed 16-bit, so scan codes of 128
// and above are negative), 0 for "no key waiting".
using KeyCode = std::int16_t;

namespace keys {
constexpr KeyCode None = 0;
constexpr KeyCode Backspace = 8;
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;
constexpr KeyCode F1 = 0x3B00;
constexpr KeyCode Home = 0x4700;
constexpr KeyCode Up = 0x4800;
constexpr KeyCode PageUp = 0x4900;
constexpr KeyCode Left = 0x4B00;
constexpr KeyCode Right = 0x4D00;
constexpr KeyCode End = 0x4F00;
constexpr KeyCode Down = 0x5000;
constexpr KeyCode PageDown = 0x5100;
constexpr KeyCode Insert = 0x5200;
constexpr KeyCode Delete = 0x5300;
constexpr KeyCode CtrlF10 = 0x6700;
constexpr KeyCode CtrlLeft = 0x7300;
constexpr KeyCode CtrlRight = 0x7400;

// Extended key from its scan code, wrapping to a negative value from 0x80 on.
constexpr KeyCode extended(int scanCode) {
  return static_cast<KeyCode>(static_cast<std::uint16_t>(scanCode << 8));
}
constexpr KeyCode F2 = extended(0x3C);
constexpr KeyCode F10 = extended(0x44);
constexpr KeyCode F11 = extended(0x85);
constexpr KeyCode F12 = extended(0x86);

// Mouse events, as keys no keyboard sends; Terminal::mouse() says where they
// happened. A double click is a second left press on the same cell soon after
// the first, which came as a MouseClick before it.
constexpr KeyCode MouseClick = extended(0xF0);
constexpr KeyCode MouseDoubleClick = extended(0xF1);
constexpr KeyCode WheelUp = extended(0xF2);
constexpr KeyCode WheelDown = extended(0xF3);

constexpr bool isMouse(KeyCode key) {
  return key == MouseClick || key == MouseDoubleClick || key == WheelUp || key == WheelDown;
}
}  // namespace keys

}  // namespace talven
