/*
 * Reads and writes the on-disk pieces of database files: the item count in a file's header, and
 * 21-byte name records. A name record is a text field between two 16-bit little-endian links.
 * readItemCount opens a file, reads only its header, closes it and hands the bytes to
 * parseItemCount. decodeNameRecord gives back the text encodeNameRecord stored when that text has
 * at most 16 characters, no NUL and no trailing blanks. parseItemCount reads nameFileHeader's
 * output back to the same count.
 */
#include "tally/database_files.h"

#include <algorithm>
#include <climits>

namespace talven {

namespace {

// The count window: offsets 1 to 10 of the header. Offset 0 is the sign
// position of the number and offset 11 starts a second number.
constexpr std::size_t WindowStart = 1;
constexpr std::size_t WindowEnd = 11;
// The text sits between the left link at bytes 0-1 and the right link at bytes 19-20, since 2 + 17
// = 19.
constexpr std::size_t NameFieldOffset = 2;
constexpr std::size_t NameFieldLength = NameTextLength;
constexpr std::size_t RightLinkOffset = 19;

// Keeps the part after the last slash or backslash so messages name the file briefly; a path with
// neither is kept whole.
std::string fileNameOf(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Low byte first: 300 = 0x012C is stored as 0x2C, 0x01.
void putLink(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getLink(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

std::int32_t parseItemCount(std::span<const std::uint8_t> header) {
  std::string text;
  // Blanks anywhere in the window are dropped before parsing, so " 3 45" reads as 345. A header
  // shorter than 11 bytes gives a shorter window.
  for (std::size_t i = WindowStart; i < WindowEnd && i < header.size(); ++i) {
    if (header[i] != ' ') text.push_back(static_cast<char>(header[i]));
  }
  std::size_t i = 0;
  bool negative = false;
  // Takes at most one sign, and only at the front. Digits stop at the first other character, so
  // "12A34" gives 12, and no digits give 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Ten digits can pass the 32-bit range; such a count is held at the
    // range's end, far above anything the program accepts.
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  // The cap of INT32_MAX + 1 is the size of INT32_MIN, so a negated cap fits exactly; a positive
  // cap is clamped back to INT32_MAX.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string shortHeaderMessage(std::string_view path, std::int64_t present) {
  return fileNameOf(path) + " is too short to be a database file: its header needs " +
         std::to_string(HeaderCountLength) + " bytes but the file holds only " +
         std::to_string(present) + ".\nFile: " + std::string(path);
}

bool readItemCount(FileSystem& fs, std::string_view path, std::int32_t& count, std::string& error) {
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return false;
  std::array<std::uint8_t, HeaderCountLength> header{};
  std::int64_t got = file->readAt(0, header);
  // A negative result is a read failure. The error text is taken while the file is still open, and
  // the file is closed on both paths.
  if (got < 0) {
    error = file->error();
    closeAfterReading(*file);
    return false;
  }
  closeAfterReading(*file);
  // got is at most 21 here. Fewer bytes means the file ends inside its header, and the message
  // says how many bytes it holds.
  if (got < HeaderCountLength) {
    error = shortHeaderMessage(path, got);
    return false;
  }
  count = parseItemCount(header);
  return true;
}

std::string_view nameText(std::span<const std::uint8_t, NameRecordLength> bytes) {
  auto field = bytes.subspan(NameFieldOffset, NameFieldLength);
  // The text ends at the first NUL; a field of 17 non-NUL bytes is taken whole.
  auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return {reinterpret_cast<const char*>(field.data()),
          static_cast<std::size_t>(end - field.begin())};
}

DecodedName decodeNameRecord(std::span<const std::uint8_t, NameRecordLength> bytes) {
  return {getLink(bytes, 0), std::string(nameText(bytes)), getLink(bytes, RightLinkOffset)};
}

std::array<std::uint8_t, NameRecordLength> encodeNameRecord(std::uint16_t leftLink,
                                                            std::string_view text,
                                                            std::uint16_t rightLink) {
  std::array<std::uint8_t, NameRecordLength> bytes{};
  // Trailing blanks are dropped first, so "Smith           " is stored as five letters followed by
  // NULs. An empty or all-blank text leaves the field all NUL.
  std::size_t end = text.find_last_not_of(' ');
  std::string_view kept =
      end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
  // At most 16 characters, so that the field always ends in a NUL.
  kept = kept.substr(0, NameFieldLength - 1);
  std::copy(kept.begin(), kept.end(), bytes.begin() + NameFieldOffset);
  putLink(bytes, 0, leftLink);
  putLink(bytes, RightLinkOffset, rightLink);
  return bytes;
}

std::array<std::uint8_t, NameRecordLength> nameFileHeader(std::int32_t count) {
  std::array<std::uint8_t, NameRecordLength> header;
  header.fill(' ');
  // Built up rather than " " + digits, which GCC 12 at -O3 warns about
  // wrongly (-Wrestrict).
  std::string digits(1, ' ');
  digits += std::to_string(count);
  // At most ten bytes go in, the blank and up to nine characters of the count, so offset 10 stays
  // blank and offset 11 gets the '0'.
  std::copy_n(digits.begin(), std::min<std::size_t>(digits.size(), 10), header.begin());
  header[11] = '0';
  return header;
}

// Reads a 16-bit number at any byte offset of a record, such as the offsets listed in
// individualNameFields.
std::uint16_t readNameNumber(std::span<const std::uint8_t> record, int offset) {
  return getLink(record, static_cast<std::size_t>(offset));
}

void writeNameNumber(std::span<std::uint8_t> record, int offset, std::uint16_t value) {
  putLink(record, static_cast<std::size_t>(offset), value);
}

}  // namespace talven
