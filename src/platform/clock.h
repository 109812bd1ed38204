#pragma once

#include <string>

namespace talven {

// The wall clock, for the dates the program writes into its change log.
// Passed in, so that a test can fix the time.
class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time as "YYYY-MM-DD HH:MM:SS".
  virtual std::string timestamp() const = 0;
};

// The host's clock in the local time zone.
class SystemClock final : public Clock {
 public:
  std::string timestamp() const override;
};

}  // namespace talven
