/*
 * Hashes file contents into a size and a 64-bit value, and converts that pair to and from
 * "size:hash" text. FingerprintHasher mixes bytes in 32-byte stripes over four lanes, holding an
 * unfinished stripe in pending_ between add() calls; finish() folds lanes, length and leftover
 * bytes into the value without changing the hasher. fingerprintFile has a fresh RecordReader take
 * the fingerprint over the whole file.
 */
#include "platform/fingerprint.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/record_io.h"

namespace talven {

namespace {

constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;

// bits must be 1 to 63, since a shift by 64 is undefined in C++; the only caller passes 31.
std::uint64_t rotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

std::uint64_t mixRound(std::uint64_t lane, std::uint64_t word) {
  return rotateLeft(lane + word * Prime2, 31) * Prime1;
}

// Eight bytes as a little-endian number, whatever the host: a journal's
// fingerprints must mean the same on any machine that settles it.
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

// Lane k takes bytes 8k to 8k+7 of every stripe, one word per lane.
void FingerprintHasher::mixStripe(const std::uint8_t* stripe) {
  for (std::size_t lane = 0; lane < 4; ++lane) {
    lanes_[lane] = mixRound(lanes_[lane], load64(stripe + 8 * lane));
  }
}

void FingerprintHasher::add(const std::uint8_t* data, std::size_t length) {
  // size_ counts all bytes fed; the mixed stripes plus pending_ always hold exactly those bytes.
  size_ += static_cast<std::int64_t>(length);
  std::size_t i = 0;
  // Fill the partial stripe first. With 20 pending and 50 new, 12 complete it and it is mixed, the
  // loop mixes one more stripe from the remaining 38, and 6 bytes wait.
  if (pendingBytes_ > 0) {
    i = std::min(length, Stripe - pendingBytes_);
    std::memcpy(pending_ + pendingBytes_, data, i);
    pendingBytes_ += i;
    if (pendingBytes_ < Stripe) return;
    mixStripe(pending_);
    pendingBytes_ = 0;
  }
  for (; i + Stripe <= length; i += Stripe) mixStripe(data + i);
  std::memcpy(pending_, data + i, length - i);
  pendingBytes_ = length - i;
}

// Const, so more bytes can still be added after a fingerprint is read off.
FileFingerprint FingerprintHasher::finish() const {
  // The last bytes, fewer than a stripe, one at a time.
  std::uint64_t tail = 0x27D4EB2F165667C5ull;
  for (std::size_t i = 0; i < pendingBytes_; ++i) tail = (tail ^ pending_[i]) * Prime1;
  std::uint64_t hash = static_cast<std::uint64_t>(size_) * Prime2;
  for (std::uint64_t lane : lanes_) hash = mixRound(hash ^ lane, static_cast<std::uint64_t>(size_));
  hash ^= tail;
  hash ^= hash >> 33;
  hash *= Prime2;
  hash ^= hash >> 29;
  return {size_, hash};
}

bool fingerprintFile(FileSystem& fs, std::string_view path, FileFingerprint& fingerprint,
                     std::string& error) {
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return false;
  // A reader that has read nothing reads the whole file for its fingerprint.
  RecordReader reader(*file, 1, std::size_t{1} << 20);
  reader.takeFingerprint();
  // The reader only reports false, so the reason comes from the file.
  if (!reader.finishFingerprint(fingerprint)) {
    error = file->error();
    return false;
  }
  closeAfterReading(*file);
  return true;
}

std::string formatFingerprint(const FileFingerprint& fingerprint) {
  char hex[17];
  static constexpr char Digits[] = "0123456789abcdef";
  // Sixteen digits, most significant first, leading zeros kept: size 5 and hash 0xAB give
  // "5:00000000000000ab".
  for (int i = 0; i < 16; ++i) hex[i] = Digits[(fingerprint.hash >> (60 - 4 * i)) & 0xF];
  hex[16] = 0;
  return std::to_string(fingerprint.size) + ":" + hex;
}

bool parseFingerprint(std::string_view text, FileFingerprint& fingerprint) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view size = text.substr(0, colon), hash = text.substr(colon + 1);
  FileFingerprint parsed;
  auto [sizeEnd, sizeError] = std::from_chars(size.data(), size.data() + size.size(), parsed.size);
  auto [hashEnd, hashError] =
      std::from_chars(hash.data(), hash.data() + hash.size(), parsed.hash, 16);
  // Both fields must be used to their ends, the size not negative and the hash exactly 16 digits,
  // so "-1:…" and "5:ab" fail and fingerprint stays untouched.
  if (sizeError != std::errc() || sizeEnd != size.data() + size.size() || parsed.size < 0 ||
      hashError != std::errc() || hashEnd != hash.data() + hash.size() || hash.size() != 16) {
    return false;
  }
  fingerprint = parsed;
  return true;
}

}  // namespace talven
