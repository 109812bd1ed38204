#include "platform/real_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace talven {
namespace {

// A pseudo-terminal standing in for the user's: while a test runs the
// program's standard input and output are its slave side, and the test
// plays the user at the master side. Nothing may be asserted while the
// swap is in force (gtest's own output would go into the pty), so checks
// come after swapBack().
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm-256color", 1);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    savedIn_ = ::dup(STDIN_FILENO);
    savedOut_ = ::dup(STDOUT_FILENO);
  }
  void TearDown() override {
    swapBack();
    ::close(savedIn_);
    ::close(savedOut_);
    ::close(slave_);
    ::close(master_);
  }

  void setSize(unsigned short cols, unsigned short rows) {
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ::ioctl(slave_, TIOCSWINSZ, &ws);
  }
  void swapIn(int in, int out) {
    std::fflush(stdout);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
  }
  void swapBack() {
    ::dup2(savedIn_, STDIN_FILENO);
    ::dup2(savedOut_, STDOUT_FILENO);
  }
  // Everything written to the terminal since the last call.
  std::string output() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
      all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  void type(const std::string& bytes) {
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }
  // Types bytes and waits until the program's side can read all of them, so
  // that one read takes them together, as a fast terminal delivers them.
  void typeArrived(const std::string& bytes) {
    type(bytes);
    int waiting = 0;
    for (int tries = 0; tries < 5000; ++tries) {
      if (::ioctl(slave_, FIONREAD, &waiting) != 0 || waiting >= static_cast<int>(bytes.size()))
        return;
      ::usleep(1000);
    }
  }
  termios settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  static bool same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
  }

  // Runs body in a child process whose standard input and output are the
  // pty, with the terminal open; the body's result is the child's exit
  // status. Collects what the child writes while it runs. Returns the
  // child's wait status; onStop, when given, runs each time the child stops.
  int runChild(const std::function<int(RealTerminal&)>& body, bool ownSession, std::string& written,
               const std::function<void(pid_t)>& onStop = {}) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child's own group, in this session or (ownSession) in a new one
      // where no shell could continue it after a stop.
      if (ownSession)
        ::setsid();
      else
        ::setpgid(0, 0);
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      std::string whyNot;
      auto terminal = RealTerminal::open(whyNot);
      if (!terminal) ::_exit(100);
      const int result = body(*terminal);
      terminal->restore();
      ::_exit(result);
    }
    int status = 0;
    for (;;) {
      written += output();
      const pid_t got = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
      if (got == pid && WIFSTOPPED(status)) {
        written += output();
        if (onStop) onStop(pid);
        ::kill(pid, SIGCONT);
        continue;
      }
      if (got == pid) break;
      ::usleep(2000);
    }
    written += output();
    return status;
  }

  int master_ = -1, slave_ = -1, savedIn_ = -1, savedOut_ = -1;
};

const std::string MouseOn = "\x1b[?1000h\x1b[?1006h";
const std::string MouseOff = "\x1b[?1006l\x1b[?1000l";

// What every end sends: mouse reports off (unless TALVEN_MOUSE=off kept
// them off from the start), default colours, the cursor shown in its
// default shape, and the prompt's place under the last row that holds text
// (a line feed on row 25 when that is the last one).
std::string restoreBytesUnder(int lastTextRow, bool mouse = true) {
  const std::string reset = (mouse ? MouseOff : "") + "\x1b[0m\x1b[?25h\x1b[0 q";
  if (lastTextRow == 25) return reset + "\x1b[25;1H\r\n";
  return reset + "\x1b[" + std::to_string(lastTextRow + 1) + ";1H";
}
// The tests below draw their last text on row 1.
const std::string RestoreBytes = restoreBytesUnder(1);

bool rawNow() {
  termios t{};
  return ::tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

// Where the picture cannot be shown the terminal is refused before anything
// is sent to it: not a terminal, too small, or a terminal type whose
// description cannot position the cursor. A terminal type without a
// description is taken for an xterm-like one, as before.
TEST_F(PtyTest, OpensOnlyWhereThePictureCanBeShown) {
  testing::TempDir terminfo;
  {
    std::ofstream source(terminfo / "nocup.ti");
    source << "talven-nocup|a terminal without cursor addressing,\n"
              "\tam, cols#80, lines#25,\n"
              "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n, clear=\\E[H\\E[2J,\n";
  }
  const std::string tic =
      "tic -o '" + terminfo.path().string() + "' '" + (terminfo / "nocup.ti").string() + "'";
  ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
  ::setenv("TERMINFO", terminfo.path().c_str(), 1);

  struct Case {
    const char* what;
    unsigned short cols, rows;
    bool inIsPty, outIsPty;
    const char* term;    // nullptr: not set
    const char* whyNot;  // empty: opens
  };
  const Case cases[] = {
      {"input not a terminal", 80, 25, false, true, "xterm-256color",
       "standard input is not a terminal"},
      {"output not a terminal", 80, 25, true, false, "xterm-256color",
       "standard output is not a terminal"},
      {"too narrow", 79, 30, true, true, "xterm-256color",
       "the terminal has 79 columns and 30 rows; at least 80 columns and 25 rows are needed"},
      {"too short", 132, 24, true, true, "xterm-256color",
       "the terminal has 132 columns and 24 rows; at least 80 columns and 25 rows are needed"},
      {"dumb", 80, 25, true, true, "dumb", "the terminal (TERM=dumb) cannot position the cursor"},
      {"a description without cup", 132, 43, true, true, "talven-nocup",
       "the terminal (TERM=talven-nocup) cannot position the cursor"},
      {"xterm", 80, 25, true, true, "xterm-256color", ""},
      {"TERM not set", 80, 25, true, true, nullptr, ""},
      {"TERM without a description", 80, 25, true, true, "no-such-terminal-anywhere", ""},
  };
  const int devNull = ::open("/dev/null", O_RDWR);
  for (const auto& c : cases) {
    setSize(c.cols, c.rows);
    if (c.term != nullptr) {
      ::setenv("TERM", c.term, 1);
    } else {
      ::unsetenv("TERM");
    }
    const termios before = settings();
    swapIn(c.inIsPty ? slave_ : devNull, c.outIsPty ? slave_ : devNull);
    std::string whyNot;
    auto terminal = RealTerminal::open(whyNot);
    const bool opened = terminal != nullptr;
    terminal.reset();  // puts back what it opened
    swapBack();
    const std::string written = output();
    const bool shouldOpen = std::string(c.whyNot).empty();
    EXPECT_EQ(opened, shouldOpen) << c.what << ": " << whyNot;
    EXPECT_TRUE(same(settings(), before)) << c.what;
    if (shouldOpen) {
      EXPECT_NE(written.find("\x1b[H\x1b[2J"), std::string::npos)
          << c.what << ": drawn with xterm-style sequences";
    } else {
      EXPECT_EQ(whyNot, c.whyNot) << c.what;
      EXPECT_EQ(written, "") << c.what << ": the terminal must be left untouched";
    }
  }
  ::close(devNull);
  ::unsetenv("TERMINFO");
}

TEST_F(PtyTest, SessionFromOpenToRestore) {
  setSize(80, 25);
  const termios before = settings();
  swapIn(slave_, slave_);
  std::string whyNot;
  auto terminal = RealTerminal::open(whyNot);
  if (!terminal) {
    swapBack();
    FAIL() << whyNot;
  }
  const std::string first = output();
  const termios raw = settings();
  const KeyCode none = terminal->pollKey();
  type("\x1b[21;5~x");
  const KeyCode ctrlF10 = terminal->waitKey();
  const KeyCode x = terminal->waitKey();
  type("\x1b");
  const KeyCode esc = terminal->waitKey();
  terminal->screen().writeAt(2, 3, "Hi");
  terminal->flush();
  const std::string frame = output();
  terminal->beep();
  terminal->beep();
  terminal->beep();
  const std::string beforeFrame = output();
  terminal->flush();
  const std::string bell = output();
  terminal->flush();
  const std::string nextFrame = output();
  terminal->restore();
  const std::string restore = output();
  terminal->restore();
  const std::string again = output();
  terminal.reset();
  swapBack();

  EXPECT_NE(first.find("\x1b[2J"), std::string::npos) << "the screen is cleared once";
  EXPECT_EQ(first.find("\x1b[?1049"), std::string::npos) << "never the alternate screen";
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl-C and Ctrl-Z stay signals";
  EXPECT_EQ(none, keys::None);
  EXPECT_EQ(ctrlF10, keys::CtrlF10);
  EXPECT_EQ(x, 'x');
  EXPECT_EQ(esc, keys::Esc);
  EXPECT_NE(frame.find("Hi"), std::string::npos);
  EXPECT_EQ(beforeFrame, "") << "a beep waits for the next frame";
  EXPECT_EQ(bell, "\a") << "three beeps, one bell";
  EXPECT_EQ(nextFrame, "") << "the bell rang once";
  EXPECT_EQ(restore, restoreBytesUnder(2)) << "the prompt under \"Hi\"";
  EXPECT_EQ(again, "") << "restore is done once";
  EXPECT_TRUE(same(settings(), before));
}

// A signal that ends the program, whichever it is, puts the terminal back
// before the program dies of it.
TEST_F(PtyTest, EverySignalThatEndsTheProgramRestoresTheTerminal) {
  setSize(80, 25);
  const termios before = settings();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                  SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF}) {
    std::string written;
    const int status = runChild(
        [sig](RealTerminal& t) {
          t.screen().writeAt(1, 1, "LAST");
          t.flush();
          ::raise(sig);
          return 0;
        },
        false, written);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
    EXPECT_TRUE(written.ends_with(RestoreBytes)) << strsignal(sig);
    EXPECT_NE(written.find("LAST"), std::string::npos) << strsignal(sig);
    EXPECT_TRUE(same(settings(), before)) << strsignal(sig);
    ::tcsetattr(slave_, TCSANOW, &before);  // one failure does not spoil the next case
  }
}

// A file that outgrows the size limit is a write that fails with its reason,
// not an end by signal with the terminal left raw.
TEST_F(PtyTest, FileSizeLimitIsAFailedWrite) {
  setSize(80, 25);
  testing::TempDir dir;
  const std::string path = dir.dosPath() + "BIG.DAT";
  std::string written;
  const int status = runChild(
      [&path](RealTerminal&) {
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
        PosixFileSystem files;
        std::string error;
        auto file = files.open(path, OpenMode::Truncate, error);
        if (!file) return 1;
        const std::uint8_t bytes[32] = {};
        if (file->writeAt(0, bytes)) return 2;
        return file->error() == "Cannot write " + path + ": File too large" ? 0 : 3;
      },
      false, written);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "status")
      << (WIFEXITED(status) ? WEXITSTATUS(status) : 0);
}

// Ctrl-Z: the terminal is put back while the program is stopped, and raw
// mode and the whole picture come back after it. Where nobody can continue
// a stopped program (no job-control shell: a program started straight in a
// tmux pane or an ssh session) the system drops the stop; the program must
// then go on in raw mode all the same.
TEST_F(PtyTest, StopAndContinueComeBackRaw) {
  setSize(80, 25);
  const termios before = settings();
  for (bool ownSession : {false, true}) {
    const char* what = ownSession ? "dropped stop" : "stop and continue";
    std::string written;
    bool restoredWhileStopped = false;
    int stops = 0;
    const int status = runChild(
        [](RealTerminal& t) {
          t.screen().writeAt(1, 1, "PICTURE");
          t.flush();
          ::raise(SIGTSTP);
          if (!rawNow()) return 1;
          (void)t.pollKey();
          return 0;
        },
        ownSession, written,
        [&](pid_t) {
          ++stops;
          restoredWhileStopped = same(settings(), before) && written.ends_with(RestoreBytes);
        });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    EXPECT_EQ(stops, ownSession ? 0 : 1) << what;
    if (!ownSession) {
      EXPECT_TRUE(restoredWhileStopped) << what;
    }
    const std::size_t putBack = written.find(RestoreBytes);
    ASSERT_NE(putBack, std::string::npos) << what;
    const std::size_t redraw = written.find("\x1b[2J", putBack);
    EXPECT_NE(redraw, std::string::npos) << what << ": the picture is drawn again";
    EXPECT_NE(written.find("PICTURE", redraw == std::string::npos ? 0 : redraw), std::string::npos)
        << what;
    EXPECT_NE(written.find(MouseOn, putBack), std::string::npos) << what << ": mouse reports again";
    EXPECT_TRUE(same(settings(), before)) << what;
    ::tcsetattr(slave_, TCSANOW, &before);
  }
}

// After "bg" the shell owns the terminal: a continue in the background must
// leave its settings alone, and "fg" takes the terminal back.
TEST_F(PtyTest, ContinueInTheBackgroundLeavesTheTerminalAlone) {
  setSize(80, 25);
  const termios before = settings();
  std::string written;
  const int status = runChild(
      [this, before](RealTerminal& t) {
        // The pty becomes this session's terminal, with a second group (a
        // stand-in for the shell) to hand the foreground to.
        if (::ioctl(slave_, TIOCSCTTY, 0) != 0) return 10;
        const pid_t shell = ::fork();
        if (shell == 0) {
          ::setpgid(0, 0);
          ::pause();
          ::_exit(0);
        }
        ::setpgid(shell, shell);
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
        t.flush();
        int result = 0;
        // Stopped (the settings put back), then continued in the background.
        ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
        ::tcsetpgrp(STDIN_FILENO, shell);
        ::raise(SIGCONT);
        if (rawNow()) result = 1;
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        ::raise(SIGCONT);
        if (!rawNow()) result = 2;
        ::kill(shell, SIGKILL);
        ::waitpid(shell, nullptr, 0);
        return result;
      },
      true, written);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_TRUE(same(settings(), before));
  ::tcsetattr(slave_, TCSANOW, &before);
}

// Standard output may have been left non-blocking by another program on the
// same terminal: a frame that does not fit at once is finished when the
// terminal takes more, never cut off inside an escape sequence.
TEST_F(PtyTest, FramesAreWrittenWholeWhenTheTerminalIsSlow) {
  setSize(80, 25);
  ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
  swapIn(slave_, slave_);
  std::string whyNot;
  auto terminal = RealTerminal::open(whyNot);
  std::string written;
  std::atomic<bool> stop = false;
  std::thread reader;
  if (terminal) {
    // Nobody reads the terminal for a while: its buffer fills up.
    reader = std::thread([this, &written, &stop] {
      ::usleep(200 * 1000);
      for (;;) {
        pollfd fd{master_, POLLIN, 0};
        const bool last = stop;
        if (::poll(&fd, 1, 20) > 0)
          written += output();
        else if (last)
          return;
      }
    });
    // Frames that change every cell, in many colours and 3-byte glyphs.
    auto& s = terminal->screen();
    for (int frame = 0; frame < 12; ++frame) {
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
          s.setColours((r + c + frame) % 16, (r * c + frame) % 8);
          s.writeAt(r, c, std::string(1, static_cast<char>(0xB0 + (r + c + frame) % 3)));
        }
      }
      s.writeAt(25, 70, "FRAME" + std::to_string(frame));
      terminal->flush();
    }
    terminal->restore();
    stop = true;
    reader.join();
  }
  swapBack();
  ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) & ~O_NONBLOCK);
  ASSERT_TRUE(terminal != nullptr) << whyNot;
  for (int frame = 0; frame < 12; ++frame) {
    EXPECT_NE(written.find("FRAME" + std::to_string(frame)), std::string::npos) << frame;
  }
  EXPECT_TRUE(written.ends_with(restoreBytesUnder(25)));
}

// The prepared bytes a signal handler writes follow the frames: the prompt
// comes under the last text the terminal shows, however the frames before
// left the screen.
TEST_F(PtyTest, SignalEndPutsThePromptUnderTheLastFrame) {
  struct Frame {
    int row;  // 0: the screen cleared
    const char* text;
  };
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    int lastTextRow;
  };
  const Case cases[] = {
      {"nothing drawn", {}, 0},
      {"a message at the top", {{1, "TALVEN stopped: Cannot read NAME2.DAT"}}, 1},
      {"text further down in a later frame", {{1, "first"}, {9, "ninth"}}, 9},
      {"the bottom row", {{3, "third"}, {25, "bottom"}}, 25},
      {"the bottom row cleared again", {{25, "bottom"}, {0, ""}, {2, "second"}}, 2},
  };
  setSize(80, 25);
  const termios before = settings();
  for (const auto& c : cases) {
    std::string written;
    const int status = runChild(
        [&c](RealTerminal& t) {
          for (const Frame& f : c.frames) {
            if (f.row == 0) {
              t.screen().clear();
            } else {
              t.screen().writeAt(f.row, 1, f.text);
            }
            t.flush();
          }
          ::raise(SIGTERM);
          return 0;
        },
        false, written);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.what;
    EXPECT_TRUE(written.ends_with(restoreBytesUnder(c.lastTextRow))) << c.what;
    EXPECT_TRUE(same(settings(), before)) << c.what;
    ::tcsetattr(slave_, TCSANOW, &before);
  }
}

// 500 characters pasted into a 16-character field: the 484 that do not fit
// each beep, and the terminal rings once, with the frame that shows the
// field, not 484 times.
TEST_F(PtyTest, APasteOfRefusedKeysRingsOnce) {
  setSize(80, 25);
  swapIn(slave_, slave_);
  std::string whyNot;
  auto terminal = RealTerminal::open(whyNot);
  std::string paste;
  for (int i = 0; i < 500; ++i) paste += static_cast<char>('a' + i % 26);
  std::string written;
  std::string field;
  if (terminal) {
    (void)output();
    type(paste);
    // All of it waiting before the first key is read, as a paste arrives.
    int waiting = 0;
    for (int tries = 0; tries < 5000 && waiting < 500; ++tries) {
      if (::ioctl(slave_, FIONREAD, &waiting) != 0) break;
      if (waiting < 500) ::usleep(1000);
    }
    for (std::size_t i = 0; i < paste.size(); ++i) {
      const KeyCode key = terminal->waitKey();
      if (field.size() < 16) {
        field += static_cast<char>(key);
        terminal->screen().writeAt(5, 10, field);
      } else {
        terminal->beep();
      }
    }
    terminal->flush();
    written = output();
    terminal->restore();
  }
  swapBack();
  ASSERT_TRUE(terminal != nullptr) << whyNot;
  EXPECT_EQ(field, paste.substr(0, 16));
  EXPECT_NE(written.find(field), std::string::npos);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\a'), 1);
}

// Made smaller than 80x25 while running, the terminal shows a notice with
// the size it has and the size needed instead of a garbled picture; keys
// still arrive; once it is large enough again the picture comes back whole,
// with what changed meanwhile.
TEST_F(PtyTest, ResizeBelowTheMinimumShowsANoticeUntilThereIsRoom) {
  struct Step {
    unsigned short cols, rows;
    const char* notice;  // nullptr: the picture
  };
  const Step steps[] = {
      {60, 20, "Terminal too small: 60x20, TALVEN needs at least 80x25"},
      {79, 25, "Terminal too small: 79x25, TALVEN needs at least 80x25"},
      {80, 25, nullptr},
      {132, 24, "Terminal too small: 132x24, TALVEN needs at least 80x25"},
      {132, 43, nullptr},
  };
  setSize(80, 25);
  swapIn(slave_, slave_);
  std::string whyNot;
  auto terminal = RealTerminal::open(whyNot);
  std::vector<std::string> frames;
  std::vector<KeyCode> keysRead;
  if (terminal) {
    auto& s = terminal->screen();
    s.writeAt(1, 1, "PICTURE TOP");
    s.writeAt(25, 1, "PICTURE BOTTOM");
    terminal->flush();
    (void)output();
    int step = 0;
    for (const auto& st : steps) {
      setSize(st.cols, st.rows);
      ::raise(SIGWINCH);  // what the terminal sends its foreground program
      s.writeAt(12, 1, "step " + std::to_string(++step));
      type("k");
      keysRead.push_back(terminal->waitKey());
      terminal->flush();
      frames.push_back(output());
    }
    terminal->restore();
  }
  swapBack();
  ASSERT_TRUE(terminal != nullptr) << whyNot;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& st = steps[i];
    const std::string& frame = frames[i];
    SCOPED_TRACE(::testing::Message() << st.cols << "x" << st.rows);
    EXPECT_EQ(keysRead[i], 'k');
    if (st.notice != nullptr) {
      EXPECT_NE(frame.find(st.notice), std::string::npos);
      EXPECT_EQ(frame.find("PICTURE"), std::string::npos) << "nothing of the picture";
      EXPECT_EQ(frame.find("step"), std::string::npos);
    } else {
      EXPECT_NE(frame.find("\x1b[2J"), std::string::npos) << "drawn whole";
      EXPECT_NE(frame.find("PICTURE TOP"), std::string::npos);
      EXPECT_NE(frame.find("PICTURE BOTTOM"), std::string::npos);
      EXPECT_NE(frame.find("step " + std::to_string(i + 1)), std::string::npos);
      EXPECT_EQ(frame.find("too small"), std::string::npos);
    }
  }
}

// Mouse reports are on from the first frame to the end unless
// TALVEN_MOUSE=off (in any letter case) says otherwise; then no mouse mode
// is sent at all, on or off.
TEST_F(PtyTest, MouseReportsOnUnlessSwitchedOff) {
  struct Case {
    const char* setting;  // nullptr: not set
    bool on;
  };
  const Case cases[] = {{nullptr, true}, {"", true}, {"on", true}, {"off", false}, {"OFF", false}};
  setSize(80, 25);
  for (const Case& c : cases) {
    const std::string what =
        c.setting == nullptr ? "not set" : std::string("\"") + c.setting + "\"";
    if (c.setting != nullptr) {
      ::setenv("TALVEN_MOUSE", c.setting, 1);
    } else {
      ::unsetenv("TALVEN_MOUSE");
    }
    swapIn(slave_, slave_);
    std::string whyNot;
    auto terminal = RealTerminal::open(whyNot);
    std::string first, last;
    if (terminal) {
      first = output();
      terminal->screen().writeAt(3, 1, "TEXT");
      terminal->restore();
      last = output();
    }
    swapBack();
    ASSERT_TRUE(terminal != nullptr) << what << ": " << whyNot;
    EXPECT_EQ(first.starts_with(MouseOn), c.on) << what;
    EXPECT_TRUE(last.ends_with(restoreBytesUnder(3, c.on))) << what;
    if (!c.on) {
      EXPECT_EQ((first + last).find("\x1b[?100"), std::string::npos) << what;
    }
  }
  ::unsetenv("TALVEN_MOUSE");
}

// Mouse reports through the terminal: a click and the wheel with their
// cells, and the clicks that must not count: one that waited while the
// picture changed (it was aimed at the picture before), and any mouse key
// while the terminal is too small to show the picture.
TEST_F(PtyTest, MouseKeysAimAtThePictureShown) {
  auto press = [](int button, int column, int row) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + "M";
  };
  struct Step {
    const char* what;
    const char* draw;           // written before the keys, not yet sent
    unsigned short cols, rows;  // a resize before the keys; 0: none
    std::string typed;
    KeyCode key;
    MousePosition at;  // of the last mouse key returned
  };
  const Step steps[] = {
      {"a click", nullptr, 0, 0, press(0, 12, 5) + "\x1b[<0;12;5m", keys::MouseClick, {5, 12}},
      {"the wheel", nullptr, 0, 0, press(65, 80, 25), keys::WheelDown, {25, 80}},
      {"a click on a changed picture", "CHANGED", 0, 0, press(0, 1, 3) + "x", 'x', {25, 80}},
      {"the wheel on a changed picture", "AGAIN", 0, 0, press(64, 2, 3), keys::WheelUp, {3, 2}},
      {"too small", nullptr, 60, 20, press(0, 3, 3) + press(64, 3, 3) + "y", 'y', {3, 2}},
      {"large again", nullptr, 80, 25, press(0, 4, 3), keys::MouseClick, {3, 4}},
  };
  setSize(80, 25);
  swapIn(slave_, slave_);
  std::string whyNot;
  auto terminal = RealTerminal::open(whyNot);
  std::vector<KeyCode> got;
  std::vector<MousePosition> at;
  if (terminal) {
    for (const Step& st : steps) {
      if (st.cols != 0) {
        setSize(st.cols, st.rows);
        ::raise(SIGWINCH);
        terminal->flush();
      }
      if (st.draw != nullptr) terminal->screen().writeAt(3, 1, st.draw);
      typeArrived(st.typed);
      got.push_back(terminal->waitKey());
      at.push_back(terminal->mouse());
    }
    terminal->restore();
  }
  swapBack();
  ASSERT_TRUE(terminal != nullptr) << whyNot;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(got[i], steps[i].key) << steps[i].what;
    EXPECT_EQ(at[i], steps[i].at) << steps[i].what;
  }
}

}  // namespace
}  // namespace talven
