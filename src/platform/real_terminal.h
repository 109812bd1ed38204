#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ansi_renderer.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

namespace talven {

// The user's terminal: raw keyboard input through termios and the screen
// model copied out as ANSI sequences. Draws at the top left of the normal
// screen (never the alternate one), so the last picture stays visible after
// the end. Only one may be open at a time.
//
// Mouse reports (xterm's button tracking, mode 1000, in the SGR form, 1006)
// are switched on at the start unless the environment variable TALVEN_MOUSE
// is "off", and off again at every end: restore(), a signal that ends the
// program, and a stop (on again after it).
class RealTerminal : public Terminal {
 public:
  static constexpr int MinRows = 25;
  static constexpr int MinCols = 80;

  // Checks standard input and output and takes over the terminal. Returns
  // nullptr with whyNot set, the terminal untouched, when either is not a
  // terminal, the window is smaller than 80 columns by 25 rows, or its
  // terminal description says it cannot move the cursor to a given place.
  // Made smaller while open, the terminal shows a notice saying so until it
  // is large enough again; keys are read as usual meanwhile.
  static std::unique_ptr<RealTerminal> open(std::string& whyNot);
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  void present() override;
  void flush() override;
  KeyCode pollKey() override;
  // Returns a key that is already waiting without drawing anything: the
  // frame would be out of date at once. Flushes before it has to wait.
  // A click that was waiting while the picture changed is dropped: it was
  // aimed at a picture that is no longer there.
  KeyCode waitKey() override;
  // Rings the bell with the next frame; any number of beeps before it ring
  // once, so a burst of refused keys does not become a burst of bells.
  void beep() override;

  // Sends what is pending, then puts the terminal back as it was: default
  // colours and cursor, the prompt right under the last screen's text, the
  // saved settings. Safe to call more than once.
  void restore();

 private:
  RealTerminal(TerminalCaps caps, bool mouse, const termios& saved, int cols, int rows);
  bool enter();
  void takeNewSize();
  bool sendFrame();
  std::string restoreBytes() const;
  KeyCode nextKey();
  void readInput();
  void waitInput(std::int64_t timeoutMs);

  AnsiRenderer renderer_;
  KeyDecoder decoder_;
  termios saved_;
  termios raw_{};
  bool active_ = false;
  bool mouseReports_;
  // The mouse modes go out with the next frame: at the start, and after a
  // stop, which switched them off with the rest of the terminal.
  bool modesPending_ = true;
  bool bellPending_ = false;
  std::uint64_t sentVersion_ = 0;
  std::int64_t lastFrameMs_ = 0;
  // What the signal handlers will write at an end, as last handed to them.
  std::string preparedRestore_;
};

}  // namespace talven
