#include "platform/real_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal_signals.h"
#include "platform/terminfo_facts.h"

namespace talven {
namespace {

// About 60 frames a second.
constexpr std::int64_t FrameIntervalMs = 16;

// Button presses and the wheel reported (1000) in the SGR form (1006), which
// has no limit on the column and tells a release from a press.
constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view MouseOff = "\x1b[?1006l\x1b[?1000l";

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The locale the user set, looked at without changing the program's own.
bool localeIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const std::string_view codeset = nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf8";
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

TerminalCaps capsFrom(const TerminfoFacts& facts) {
  TerminalCaps caps;
  caps.colours = facts.colours;
  caps.blink = facts.blink;
  const char* term = std::getenv("TERM");
  caps.linuxConsole = term != nullptr && std::string_view(term).starts_with("linux");
  caps.utf8 = localeIsUtf8();
  return caps;
}

// Raw input, no echo, no output processing. ISIG stays on: Ctrl-C and
// Ctrl-\ end the program through the signal handlers, as users expect of a
// terminal program (nothing reaches the database before the final commit,
// so an abort leaves it as it was), and Ctrl-Z suspends it.
termios rawFrom(const termios& saved) {
  termios t = saved;
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // read() never blocks; poll() does the waiting.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

// TALVEN_MOUSE=off leaves the mouse to the terminal (selecting text, its
// own wheel scrolling) and sends none of the mouse modes.
bool mouseWanted() {
  const char* setting = std::getenv("TALVEN_MOUSE");
  return setting == nullptr || ::strcasecmp(setting, "off") != 0;
}

std::string sizeProblem(int cols, int rows) {
  return "the terminal has " + std::to_string(cols) + " columns and " + std::to_string(rows) +
         " rows; at least " + std::to_string(RealTerminal::MinCols) + " columns and " +
         std::to_string(RealTerminal::MinRows) + " rows are needed";
}

}  // namespace

std::unique_ptr<RealTerminal> RealTerminal::open(std::string& whyNot) {
  if (::isatty(STDIN_FILENO) == 0) {
    whyNot = "standard input is not a terminal";
    return nullptr;
  }
  if (::isatty(STDOUT_FILENO) == 0) {
    whyNot = "standard output is not a terminal";
    return nullptr;
  }
  winsize size{};
  termios saved{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || ::tcgetattr(STDIN_FILENO, &saved) != 0) {
    whyNot = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return nullptr;
  }
  if (size.ws_col < MinCols || size.ws_row < MinRows) {
    whyNot = sizeProblem(size.ws_col, size.ws_row);
    return nullptr;
  }
  // Every frame is drawn with absolute cursor moves. A terminal type that is
  // unknown here is taken for the xterm-like one it most likely is; one whose
  // description has no cursor addressing (dumb, a printing terminal) would
  // show the picture as one long run of characters.
  const TerminfoFacts facts = readTerminfo();
  if (!facts.cursorAddressing) {
    const char* term = std::getenv("TERM");
    whyNot = std::string("the terminal (TERM=") + (term != nullptr ? term : "") +
             ") cannot position the cursor";
    return nullptr;
  }
  std::unique_ptr<RealTerminal> terminal(
      new RealTerminal(capsFrom(facts), mouseWanted(), saved, size.ws_col, size.ws_row));
  if (!terminal->enter()) {
    whyNot = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return nullptr;
  }
  return terminal;
}

RealTerminal::RealTerminal(TerminalCaps caps, bool mouse, const termios& saved, int cols, int rows)
    : renderer_(caps), decoder_(caps.utf8), saved_(saved), mouseReports_(mouse) {
  renderer_.setTerminalSize(cols, rows);
}

RealTerminal::~RealTerminal() {
  restore();
}

bool RealTerminal::enter() {
  raw_ = rawFrom(saved_);
  preparedRestore_ = restoreBytes();
  if (!terminal_signals::install(saved_, raw_, preparedRestore_)) return false;
  // TCSANOW keeps the keys typed before the start: they were meant for this
  // program, as a DOS keyboard buffer would have kept them.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_) != 0) {
    const int error = errno;
    terminal_signals::uninstall();
    errno = error;
    return false;
  }
  active_ = true;
  sendFrame();  // clears the screen once and shows the empty model
  return true;
}

// What every end sends; the mouse modes go off first, so no report comes
// in while the shell has the terminal.
std::string RealTerminal::restoreBytes() const {
  return (mouseReports_ ? std::string(MouseOff) : std::string()) + renderer_.restoreBytes();
}

void RealTerminal::restore() {
  if (!active_) return;
  sendFrame();
  {
    terminal_signals::Blocker blocked;
    terminal_signals::writeAll(STDOUT_FILENO, restoreBytes());
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    active_ = false;
  }
  terminal_signals::uninstall();
}

// A redraw request may come from a resize: the renderer shows the notice
// while the terminal is too small and the whole picture once it fits again.
void RealTerminal::takeNewSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    renderer_.setTerminalSize(size.ws_col, size.ws_row);
  }
}

// Returns whether the picture on the terminal changed.
bool RealTerminal::sendFrame() {
  if (!active_) return false;
  if (terminal_signals::takeRedrawRequest()) {
    // After a stop (or a resize, where it does no harm) the modes go on
    // again, as the stop put them back.
    modesPending_ = true;
    renderer_.invalidate();
    takeNewSize();
  }
  std::string bytes = renderer_.render(screen_);
  const bool changed = !bytes.empty();
  if (modesPending_ && mouseReports_) bytes.insert(0, MouseOn);
  modesPending_ = false;
  if (bellPending_) bytes += '\a';
  bellPending_ = false;
  sentVersion_ = screen_.version();
  lastFrameMs_ = nowMs();
  if (bytes.empty()) return false;
  terminal_signals::Blocker blocked;
  terminal_signals::writeAll(STDOUT_FILENO, bytes);
  // The signal handlers put the prompt under what this frame left on the
  // screen; blocked as they are, none can come between the two.
  std::string restore = restoreBytes();
  if (restore != preparedRestore_) {
    terminal_signals::setRestoreBytes(restore);
    preparedRestore_ = std::move(restore);
  }
  return changed;
}

void RealTerminal::present() {
  if (screen_.version() == sentVersion_ && !terminal_signals::redrawPending() && !bellPending_) {
    return;
  }
  if (nowMs() - lastFrameMs_ < FrameIntervalMs) return;
  sendFrame();
}

void RealTerminal::flush() {
  sendFrame();
}

void RealTerminal::readInput() {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMs());
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

// The next decoded key. A click is aimed at the picture the user saw: one
// that waited while the program changed the model (a click made during a
// long phase, the second press of a double click that chose a menu line)
// is dropped once the new picture is out, as is every mouse key while the
// too-small notice hides the picture. The wheel aims at no cell.
KeyCode RealTerminal::nextKey() {
  for (;;) {
    const KeyCode key = decoder_.next(nowMs());
    if (!keys::isMouse(key)) return key;
    const bool wheel = key == keys::WheelUp || key == keys::WheelDown;
    // A new picture goes out before the click is judged against it.
    const bool stale = !wheel && screen_.version() != sentVersion_ && sendFrame();
    if (stale || renderer_.terminalTooSmall()) continue;
    mouse_ = decoder_.mouse();
    return key;
  }
}

KeyCode RealTerminal::pollKey() {
  if (terminal_signals::redrawPending()) sendFrame();
  readInput();
  return nextKey();
}

KeyCode RealTerminal::waitKey() {
  for (;;) {
    readInput();
    const KeyCode key = nextKey();
    if (key != keys::None) return key;
    flush();
    waitInput(decoder_.msUntilTimeout(nowMs()));
  }
}

// Sleeps in poll() until a key, a redraw request or the end of an
// unfinished escape sequence's timeout.
void RealTerminal::waitInput(std::int64_t timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_signals::wakeFd(), POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(timeoutMs)) <= 0) return;
  if ((fds[1].revents & POLLIN) != 0) sendFrame();
  // A terminal that went away without a SIGHUP (the pty closed) would leave
  // poll() returning at once for ever: end as a hangup would.
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) {
    ::raise(SIGHUP);
  }
}

void RealTerminal::beep() {
  bellPending_ = true;
}

}  // namespace talven
