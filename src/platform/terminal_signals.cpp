#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace talven::terminal_signals {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return;
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

namespace {

// Every signal whose default action ends the process: whichever comes, the
// terminal must not be left raw.
constexpr std::array<int, 19> EndingSignals = {
    SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,   SIGTRAP,
    SIGSYS, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGPOLL, SIGPROF, SIGVTALRM};
// SIGXFSZ is ignored: a file that outgrows the size limit is then a write
// that fails with its reason, reported like any other file error.
constexpr std::array<int, 4> OtherSignals = {SIGTSTP, SIGCONT, SIGWINCH, SIGXFSZ};

// Everything a handler touches, prepared before any handler can run.
struct State {
  termios saved{};
  termios raw{};
  char restore[256] = {};
  std::size_t restoreSize = 0;
  int pipe[2] = {-1, -1};
  // Lock-free, so a handler may set it; exchanged, so a request that comes
  // while it is being taken is not lost.
  std::atomic<int> redraw = 0;
  struct sigaction previous[NSIG] = {};
};
State state;
static_assert(std::atomic<int>::is_always_lock_free);

void putTerminalBack() {
  writeAll(STDOUT_FILENO, std::string_view(state.restore, state.restoreSize));
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
}

void wake() {
  const int savedErrno = errno;
  state.redraw = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(state.pipe[1], &byte, 1);
  errno = savedErrno;
}

void onStop(int);

// Raw mode again after a stop, the stop handler back and a full redraw asked.
// Not while continued in the background ("bg"): the shell owns the terminal
// then, and the continue that comes with "fg" takes it back.
void takeTerminalBack() {
  struct sigaction sa = {};
  sa.sa_handler = onStop;
  sigfillset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  if (foreground != -1 && foreground != ::getpgrp()) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.raw);
  wake();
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
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  // Without a job-control shell (the program started straight in a pane or
  // an ssh session) the system drops the stop and no SIGCONT follows: the
  // terminal is taken back here either way.
  takeTerminalBack();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  takeTerminalBack();
  errno = savedErrno;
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

void copyRestoreBytes(std::string_view bytes) {
  state.restoreSize = std::min(bytes.size(), sizeof state.restore);
  std::memcpy(state.restore, bytes.data(), state.restoreSize);
}

}  // namespace

bool install(const termios& saved, const termios& raw, std::string_view restoreBytes) {
  if (::pipe2(state.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  state.saved = saved;
  state.raw = raw;
  copyRestoreBytes(restoreBytes);
  state.redraw = 0;
  for (int sig : EndingSignals) handle(sig, onEnd);
  handle(SIGTSTP, onStop);
  handle(SIGCONT, onContinue);
  handle(SIGWINCH, onResize);
  handle(SIGXFSZ, SIG_IGN);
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

void setRestoreBytes(std::string_view restoreBytes) {
  // The handlers run on this thread (the program has no other), so with
  // them blocked none can see the bytes half copied.
  Blocker blocked;
  copyRestoreBytes(restoreBytes);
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
  return state.redraw.exchange(0) != 0;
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
