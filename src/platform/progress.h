#pragma once

#include <cstdint>

namespace talven {

// A pass over a file reports its progress here. The tally's passes are
// handed one without knowing how (or whether) it is drawn; the screen's
// progress meter is the one the program uses.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void begin(std::int32_t total) = 0;
  virtual void step(std::int32_t i) = 0;
};

}  // namespace talven
