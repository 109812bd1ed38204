#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/key_code.h"
#include "platform/terminal.h"

namespace talven {

// Turns the bytes a terminal sends for key presses into KeyCodes. The caller
// feeds bytes as they arrive, with the time in milliseconds, and takes keys
// out; the decoder reads no clock. Knows the xterm, tmux/screen and Linux
// console forms of the function, cursor and editing keys with their Shift,
// Alt and Ctrl variants, and xterm's SGR mouse reports (ESC [ < b ; x ; y M,
// m for a release); swallows any other escape sequence whole.
class KeyDecoder {
 public:
  // An ESC followed by this much silence is the Esc key itself.
  static constexpr std::int64_t EscTimeoutMs = 25;
  // A left press on the cell of the previous press, sooner than this after
  // it, is a double click. Each press counts from the time it was fed.
  static constexpr std::int64_t DoubleClickMs = 400;

  // utf8: typed characters arrive as UTF-8; otherwise as Latin-1 bytes.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void feed(std::string_view bytes, std::int64_t nowMs);
  // The next complete key press, or keys::None when there is none yet. An
  // unfinished sequence is taken as complete once EscTimeoutMs have passed
  // since the last byte arrived.
  KeyCode next(std::int64_t nowMs);
  // Milliseconds until an unfinished sequence times out (0 when it already
  // has), or -1 when no byte is waiting.
  std::int64_t msUntilTimeout(std::int64_t nowMs) const;
  // The cell of the last mouse key next() returned. Only left presses (a
  // click, or a double click) and the wheel come out as keys, and only in
  // the 25x80 picture; releases, motion, other buttons, presses with Shift,
  // Alt or Ctrl, and presses outside the picture are swallowed.
  const MousePosition& mouse() const { return mouse_; }

 private:
  struct Step {
    Step(std::size_t u = 0, KeyCode k = keys::None, bool press = false, MousePosition a = {})
        : used(u), key(k), mousePress(press), at(a) {}
    std::size_t used;  // bytes taken; 0: more bytes are needed
    // For a mouse report, MouseClick stands for any left press in the
    // picture until next() tells a double click from it.
    KeyCode key;
    bool mousePress;  // a press or wheel turn, whether swallowed or not
    MousePosition at;
  };
  // The bytes of one feed, for the time a press arrived.
  struct Arrival {
    std::size_t bytes;
    std::int64_t ms;
  };
  Step decode(std::string_view bytes, bool final) const;
  Step decodeEscape(std::string_view bytes, bool final) const;
  Step decodeText(std::string_view bytes, bool final) const;
  std::int64_t consume(std::size_t used);
  KeyCode mouseKey(const Step& step, std::int64_t ms);

  bool utf8_;
  std::string pending_;
  std::deque<Arrival> arrivals_;
  std::int64_t lastByteMs_ = 0;
  MousePosition mouse_;
  // The last press, while a left press on its cell would be a double click.
  bool pressPending_ = false;
  MousePosition pressAt_;
  std::int64_t pressMs_ = 0;
};

}  // namespace talven
