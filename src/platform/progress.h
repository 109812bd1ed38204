#pragma once

#include <cstdint>

namespace talven {

// A pass over a file reports its progress here. The tally's passes are
// handed one without knowing how (or whether) it is drawn; the screen's
// progress meter is the one the program uses.
class Progress {
 public:
  virtual ~Progress() = default;
  // A pass of total steps begins; then each step tells how many are done,
  // 1 to total.
  virtual void begin(std::int32_t total) = 0;
  virtual void step(std::int32_t done) = 0;
};

}  // namespace talven
