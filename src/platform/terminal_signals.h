#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace talven::terminal_signals {

// The signal side of the real terminal. A signal that ends the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the fatal ones and every other whose
// default action ends a process) writes the prepared restore bytes, puts
// back the saved termios settings and re-raises itself with the default
// action, so the exit status stays 128 + N. SIGTSTP puts the terminal back
// before the stop and takes it again after it; SIGCONT re-enters raw mode
// and SIGWINCH asks for a full redraw, both through a wake-up pipe that a
// waiting poll() sees. SIGXFSZ is ignored, so an oversized file is a failed
// write.
// One terminal at a time: the state lives in this module.

// Writes all of bytes to fd. Standard output may have been left
// non-blocking by another program on the same terminal: a frame cut short
// would leave the terminal inside an escape sequence, so it waits until the
// terminal takes the rest. Only write() and poll(): a handler may call it.
void writeAll(int fd, std::string_view bytes);

// Installs the handlers. restoreBytes is copied (at most 256 bytes). False
// with errno set when the wake-up pipe cannot be made.
bool install(const termios& saved, const termios& raw, std::string_view restoreBytes);
// Puts back the previous handlers and closes the pipe.
void uninstall();
// Replaces the prepared restore bytes (at most 256), as the picture they put
// the prompt under changes. The handled signals are blocked while they are
// copied, so a handler writes either the old bytes or the new ones whole.
void setRestoreBytes(std::string_view restoreBytes);

// The read end of the wake-up pipe, -1 when not installed.
int wakeFd();
// A SIGCONT or SIGWINCH came since the last takeRedrawRequest(); cheap
// enough to ask at every progress step.
bool redrawPending();
// True once after a SIGCONT or SIGWINCH: the screen must be redrawn whole.
// Empties the wake-up pipe.
bool takeRedrawRequest();

// Blocks every handled signal for its lifetime, so a frame and the restore
// bytes never interleave.
class Blocker {
 public:
  Blocker();
  ~Blocker();
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;

 private:
  sigset_t old_;
};

}  // namespace talven::terminal_signals
