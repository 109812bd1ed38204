/*
 * Feeds a queue of scripted keys and mouse events to the program under test and records the screen
 * text at each flush and each blocking wait. Polls take from the queue without snapshots. Waits
 * take a snapshot first and, once the queue is empty, fall to ranOut, which reports the first
 * overrun as a test failure, answers Esc, and aborts the process after 1000 overruns.
 */
#include "virtual_terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace talven::testing {

namespace {

// Waits answered with Esc after the script ran out before the process is
// stopped: far more than any screen of this program needs to end on Esc.
constexpr int EndlessWaits = 1000;

}  // namespace

void VirtualTerminal::type(std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys) keys_.push_back({key, {}});
}

void VirtualTerminal::typeText(const std::string& text) {
  // Casting through unsigned char turns bytes above 127 into codes 128 to 255 instead of negative
  // values.
  for (char c : text) keys_.push_back({static_cast<KeyCode>(static_cast<unsigned char>(c)), {}});
}

void VirtualTerminal::click(int row, int column, bool doubleClick) {
  keys_.push_back({doubleClick ? keys::MouseDoubleClick : keys::MouseClick, {row, column}});
}

void VirtualTerminal::wheel(bool up, int row, int column) {
  keys_.push_back({up ? keys::WheelUp : keys::WheelDown, {row, column}});
}

void VirtualTerminal::flush() {
  snapshot();
}

KeyCode VirtualTerminal::pollKey() {
  if (keys_.empty()) return keys::None;
  const Scripted next = keys_.front();
  keys_.pop_front();
  ++typed_;
  // The cell is kept so mouse() reports it until the next mouse key.
  if (keys::isMouse(next.key)) mouse_ = next.at;
  return next.key;
}

KeyCode VirtualTerminal::waitKey() {
  snapshot();
  if (keys_.empty()) return ranOut();
  return pollKey();
}

KeyCode VirtualTerminal::ranOut() {
  if (exhausted_++ == 0) {
    ADD_FAILURE() << "The program waited for a key after all " << typed_
                  << " scripted keys were used; the test answers Esc to end the run.\n"
                  << "The screen at that wait:\n"
                  << screen_.text();
  }
  if (exhausted_ > EndlessWaits) {
    std::fprintf(stderr,
                 "The program kept waiting for keys after the script ran out (%d waits answered "
                 "with Esc); stopping the test process instead of letting it hang.\n",
                 EndlessWaits);
    std::fflush(stderr);
    std::abort();
  }
  return keys::Esc;
}

void VirtualTerminal::snapshot() {
  std::string now = screen_.text();
  // Consecutive identical screens are stored once, so a flush right before a wait adds nothing.
  if (snapshots_.empty() || snapshots_.back() != now) snapshots_.push_back(std::move(now));
}

int VirtualTerminal::appearances(const std::string& text) const {
  int count = 0;
  bool shown = false;
  for (const auto& s : snapshots_) {
    bool has = s.find(text) != std::string::npos;
    // The count rises only on a change from absent to present: snapshots showing, not showing,
    // showing, showing the text give 2.
    if (has && !shown) ++count;
    shown = has;
  }
  return count;
}

}  // namespace talven::testing
