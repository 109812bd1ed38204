/*
 * Gives the host's local time as "YYYY-MM-DD HH:MM:SS", or a fixed marker when the conversion to
 * local time fails.
 */
#include "platform/clock.h"

#include <ctime>

namespace talven {

std::string SystemClock::timestamp() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "(time unknown)";
  char text[32];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

}  // namespace talven
