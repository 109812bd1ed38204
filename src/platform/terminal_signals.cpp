#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace talven::terminal_signals {
namespace {

constexpr std::array<int, 9> EndingSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                              SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr std::array<int, 3> OtherSignals = {SIGTSTP, SIGCONT, SIGWINCH};

// Everything a handler touches, prepared before any handler can run.
struct State {
  termios saved{};
  termios raw{};
  char restore[256] = {};
  std::size_t restoreSize = 0;
  int pipe[2] = {-1, -1};
  volatile sig_atomic_t redraw = 0;
  struct sigaction previous[NSIG] = {};
};
State state;

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void putTerminalBack() {
  writeAll(STDOUT_FILENO, state.restore, state.restoreSize);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
}

void wake() {
  const int savedErrno = errno;
  state.redraw = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(state.pipe[1], &byte, 1);
  errno = savedErrno;
}

void onEnd(int sig) {
  putTerminalBack();
  ::signal(sig, SIG_DFL);
  // Blocked while its handler runs, so the default action comes as the
  // handler returns (or, for a fault, as the instruction runs again).
  ::raise(sig);
}

void onStop(int) {
  const int savedErrno = errno;
  putTerminalBack();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until SIGCONT
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.raw);
  struct sigaction sa = {};
  sa.sa_handler = onStop;
  sigfillset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
  errno = savedErrno;
  wake();
}

void onResize(int) {
  wake();
}

void handle(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  // No handler runs inside another: the restore bytes go out once, whole.
  sigfillset(&sa.sa_mask);
  ::sigaction(sig, &sa, &state.previous[sig]);
}

void fillHandled(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : EndingSignals) sigaddset(&set, sig);
  for (int sig : OtherSignals) sigaddset(&set, sig);
}

}  // namespace

bool install(const termios& saved, const termios& raw, std::string_view restoreBytes) {
  if (::pipe2(state.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  state.saved = saved;
  state.raw = raw;
  state.restoreSize = std::min(restoreBytes.size(), sizeof state.restore);
  std::memcpy(state.restore, restoreBytes.data(), state.restoreSize);
  state.redraw = 0;
  for (int sig : EndingSignals) handle(sig, onEnd);
  handle(SIGTSTP, onStop);
  handle(SIGCONT, onContinue);
  handle(SIGWINCH, onResize);
  return true;
}

void uninstall() {
  if (state.pipe[0] < 0) return;
  for (int sig : EndingSignals) ::sigaction(sig, &state.previous[sig], nullptr);
  for (int sig : OtherSignals) ::sigaction(sig, &state.previous[sig], nullptr);
  ::close(state.pipe[0]);
  ::close(state.pipe[1]);
  state.pipe[0] = state.pipe[1] = -1;
}

int wakeFd() {
  return state.pipe[0];
}

bool redrawPending() {
  return state.redraw != 0;
}

bool takeRedrawRequest() {
  if (state.pipe[0] < 0) return false;
  char buffer[64];
  while (::read(state.pipe[0], buffer, sizeof buffer) > 0) {
  }
  const bool redraw = state.redraw != 0;
  state.redraw = 0;
  return redraw;
}

Blocker::Blocker() {
  sigset_t set;
  fillHandled(set);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

Blocker::~Blocker() {
  ::sigprocmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace talven::terminal_signals
