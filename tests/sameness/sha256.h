#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talven::testing {

// The SHA-256 digest of bytes in lower-case hex, as sha256sum prints it.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace talven::testing
