#include "virtual_terminal.h"

namespace talven::testing {

void VirtualTerminal::typeText(const std::string& text) {
  for (char c : text) keys_.push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
}

void VirtualTerminal::flush() {
  snapshot();
}

KeyCode VirtualTerminal::pollKey() {
  if (keys_.empty()) {
    ++exhausted_;
    return keys::Esc;
  }
  KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyCode VirtualTerminal::waitKey() {
  snapshot();
  return pollKey();
}

void VirtualTerminal::snapshot() {
  std::string now = screen_.text();
  if (snapshots_.empty() || snapshots_.back() != now) snapshots_.push_back(std::move(now));
}

int VirtualTerminal::appearances(const std::string& text) const {
  int count = 0;
  bool shown = false;
  for (const auto& s : snapshots_) {
    bool has = s.find(text) != std::string::npos;
    if (has && !shown) ++count;
    shown = has;
  }
  return count;
}

}  // namespace talven::testing
