#include "platform/real_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
  termios settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  static bool same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
  }

  int master_ = -1, slave_ = -1, savedIn_ = -1, savedOut_ = -1;
};

TEST_F(PtyTest, RefusesWhatIsNotATerminalOrTooSmall) {
  struct Case {
    const char* what;
    unsigned short cols, rows;
    bool inIsPty, outIsPty;
    const char* whyNot;
  };
  const Case cases[] = {
      {"input not a terminal", 80, 25, false, true, "standard input is not a terminal"},
      {"output not a terminal", 80, 25, true, false, "standard output is not a terminal"},
      {"too narrow", 79, 30, true, true,
       "the terminal has 79 columns and 30 rows; at least 80 columns and 25 rows are needed"},
      {"too short", 132, 24, true, true,
       "the terminal has 132 columns and 24 rows; at least 80 columns and 25 rows are needed"},
  };
  const int devNull = ::open("/dev/null", O_RDWR);
  for (const auto& c : cases) {
    setSize(c.cols, c.rows);
    const termios before = settings();
    swapIn(c.inIsPty ? slave_ : devNull, c.outIsPty ? slave_ : devNull);
    std::string whyNot;
    const bool opened = RealTerminal::open(whyNot) != nullptr;
    swapBack();
    EXPECT_FALSE(opened) << c.what;
    EXPECT_EQ(whyNot, c.whyNot) << c.what;
    EXPECT_EQ(output(), "") << c.what << ": the terminal must be left untouched";
    EXPECT_TRUE(same(settings(), before)) << c.what;
  }
  ::close(devNull);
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
  const std::string bell = output();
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
  EXPECT_EQ(bell, "\a");
  EXPECT_EQ(restore, "\x1b[0m\x1b[?25h\x1b[0 q\x1b[25;1H\r\n");
  EXPECT_EQ(again, "") << "restore is done once";
  EXPECT_TRUE(same(settings(), before));
}

}  // namespace
}  // namespace talven
