#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven {

// A file's size and a fast 64-bit hash of all its bytes: enough to tell
// whether anything else changed the file, and which of several copies holds
// which data. Not a defence against anyone forging a file.
struct FileFingerprint {
  std::int64_t size = -1;  // -1: not taken
  std::uint64_t hash = 0;

  bool taken() const { return size >= 0; }
  friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

// Hashes bytes fed in order, in pieces of any length; the same bytes always
// give the same value, however they were cut.
class FingerprintHasher {
 public:
  void add(const std::uint8_t* data, std::size_t length);
  FileFingerprint finish() const;

 private:
  static constexpr std::size_t Stripe = 32;
  void mixStripe(const std::uint8_t* stripe);

  std::uint64_t lanes_[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                             0x85EBCA77C2B2AE63ull};
  // The bytes after the last whole stripe: a stripe in the making, or at
  // the finish the file's last few bytes.
  std::uint8_t pending_[Stripe] = {};
  std::size_t pendingBytes_ = 0;
  std::int64_t size_ = 0;
};

// Reads the whole file at path. False with error set when it cannot be
// opened or read.
[[nodiscard]] bool fingerprintFile(FileSystem& fs, std::string_view path,
                                   FileFingerprint& fingerprint, std::string& error);

// "size:hash" in decimal and hex, and back; parse gives false on junk.
std::string formatFingerprint(const FileFingerprint& fingerprint);
bool parseFingerprint(std::string_view text, FileFingerprint& fingerprint);

}  // namespace talven
