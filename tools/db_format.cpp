/*
 * Encodes and decodes the fixed-length records of the database files. Header counts are decimal
 * text with blank padding, name numbers are two-byte little-endian values, and a name record holds
 * a number at offset 0, text from offset 2 and a number at offset 19. compareNames gives the order
 * of the name list, and printable and joinPath shape text and paths for messages. No function here
 * opens a file.
 */
#include "db_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/ascii_case.h"

namespace talven::db {

namespace {

// A position beyond the text's end reads as a blank, so "AB" and "AB " compare equal.
std::uint8_t paddedAt(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
}

// True when the first byte lies strictly between 'Z' and 'a' in ASCII; false for an empty name.
bool sortsLast(std::string_view text) {
  return !text.empty() && text[0] > 'Z' && text[0] < 'a';
}

}  // namespace

std::int64_t parseCount(std::span<const std::uint8_t> header) {
  std::string window;
  // Offset 0 is never read, and blanks anywhere in offsets 1-10 are dropped first, so " 1 2" reads
  // as 12. At most ten characters are kept, so the value cannot overflow.
  for (std::size_t i = 1; i <= 10 && i < header.size(); ++i) {
    if (header[i] != ' ') window.push_back(static_cast<char>(header[i]));
  }
  std::size_t at = 0;
  bool negative = false;
  if (at < window.size() && (window[at] == '-' || window[at] == '+')) {
    negative = window[at++] == '-';
  }
  std::int64_t value = 0;
  // Parsing stops at the first non-digit, so "12x3" gives 12, and a lone sign gives 0.
  for (; at < window.size() && window[at] >= '0' && window[at] <= '9'; ++at) {
    value = value * 10 + (window[at] - '0');
  }
  return negative ? -value : value;
}

std::array<std::uint8_t, CountWindow> countHeader(std::uint32_t count) {
  std::array<std::uint8_t, CountWindow> header;
  header.fill(' ');
  // The leading blank puts the first digit at offset 1, inside the window parseCount reads; e.g.
  // 42 gives " 42" then 18 blanks.
  std::string digits = " " + std::to_string(count);
  std::copy(digits.begin(), digits.end(), header.begin());
  return header;
}

std::array<std::uint8_t, NameLength> nameFileHeader(std::uint32_t count) {
  auto header = countHeader(count);
  // Offset 11, just past the ten bytes the count can fill, becomes '0'.
  header[11] = '0';
  return header;
}

std::uint16_t readNumber(std::span<const std::uint8_t> record, std::size_t offset) {
  // Low byte first; e.g. bytes 0x34 then 0x12 give 0x1234.
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

void writeNumber(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

NameEntry decodeName(std::span<const std::uint8_t> record) {
  NameEntry entry;
  entry.left = readNumber(record, 0);
  entry.right = readNumber(record, 19);
  // Text runs from offset 2 to the first NUL or up to offset 18, so it holds at most 17 bytes.
  for (std::size_t i = 2; i < 19 && record[i] != 0; ++i) {
    entry.text.push_back(static_cast<char>(record[i]));
  }
  return entry;
}

std::array<std::uint8_t, NameLength> encodeName(const NameEntry& entry) {
  std::array<std::uint8_t, NameLength> record{};
  writeNumber(record, 0, entry.left);
  std::string_view text = entry.text;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), record.begin() + 2);
  writeNumber(record, 19, entry.right);
  return record;
}

int compareNames(std::string_view a, std::string_view b) {
  // A sorts-last name goes after any other name whatever its letters; two names of the same kind
  // fall through to the byte comparison.
  if (sortsLast(a) != sortsLast(b)) return sortsLast(a) ? 1 : -1;
  // Only the first 16 bytes count, so names that differ only later compare equal.
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint8_t x = asciiLower(paddedAt(a, i));
    std::uint8_t y = asciiLower(paddedAt(b, i));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Backslash is escaped too, so any backslash in the output starts an escape; e.g. a tab prints
    // as \x09 and a backslash as \x5C.
    if (byte >= 32 && byte < 127 && byte != '\\') {
      out.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // No separator is added after an existing one or after a drive colon; a path with '/' and no
  // '\\' gets '/', any other path gets '\\'.
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
    // Host paths keep their own separator, so messages read naturally.
    bool host = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    path += host ? '/' : '\\';
  }
  return path + std::string(name);
}

}  // namespace talven::db
