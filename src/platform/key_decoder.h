#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_code.h"

namespace talven {

// Turns the bytes a terminal sends for key presses into KeyCodes. The caller
// feeds bytes as they arrive, with the time in milliseconds, and takes keys
// out; the decoder reads no clock. Knows the xterm, tmux/screen and Linux
// console forms of the function, cursor and editing keys with their Shift,
// Alt and Ctrl variants; swallows any other escape sequence whole.
class KeyDecoder {
 public:
  // An ESC followed by this much silence is the Esc key itself.
  static constexpr std::int64_t EscTimeoutMs = 25;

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

 private:
  struct Step {
    std::size_t used = 0;  // bytes taken; 0: more bytes are needed
    KeyCode key = keys::None;
  };
  Step decode(std::string_view bytes, bool final) const;
  Step decodeEscape(std::string_view bytes, bool final) const;
  Step decodeText(std::string_view bytes, bool final) const;

  bool utf8_;
  std::string pending_;
  std::int64_t lastByteMs_ = 0;
};

}  // namespace talven
