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
class RealTerminal : public Terminal {
 public:
  static constexpr int MinRows = 25;
  static constexpr int MinCols = 80;

  // Checks standard input and output and takes over the terminal. Returns
  // nullptr with whyNot set, the terminal untouched, when either is not a
  // terminal or the window is smaller than 80 columns by 25 rows.
  static std::unique_ptr<RealTerminal> open(std::string& whyNot);
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  void present() override;
  void flush() override;
  KeyCode pollKey() override;
  KeyCode waitKey() override;
  void beep() override;

  // Sends what is pending, then puts the terminal back as it was: default
  // colours and cursor, the prompt below the last screen, the saved
  // settings. Safe to call more than once.
  void restore();

 private:
  RealTerminal(TerminalCaps caps, const termios& saved);
  bool enter();
  void sendFrame();
  void readInput();
  void waitInput(std::int64_t timeoutMs);

  AnsiRenderer renderer_;
  KeyDecoder decoder_;
  termios saved_;
  termios raw_{};
  bool active_ = false;
  std::uint64_t sentVersion_ = 0;
  std::int64_t lastFrameMs_ = 0;
};

}  // namespace talven
