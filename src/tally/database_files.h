#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven {

inline constexpr int NameRecordLength = 21;
inline constexpr int IndividualRecordLength = 92;
inline constexpr int MarriageRecordLength = 28;
inline constexpr int HeaderCountLength = 21;
inline constexpr std::int32_t MaxNames = 65535;

inline constexpr std::array<int, 24> individualNameFields{
    0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
inline constexpr std::array<int, 5> marriageNameFields{10, 12, 14, 16, 21};
inline constexpr int IndividualStatusOffset = 10;
inline constexpr int MarriageStatusOffset = 27;

// The item count of a header: the ten bytes at offsets 1-10 without their
// blanks, read as an optionally signed decimal; 0 when there are no digits.
std::int32_t parseItemCount(std::span<const std::uint8_t> header);

// Opens path, reads its first 21 bytes and returns the count. False with a
// message naming the file when it cannot be opened or is shorter than 21
// bytes. Never creates the file.
bool readItemCount(FileSystem& fs, std::string_view path, std::int32_t& count, std::string& error);

// The message for a file that ends inside its 21-byte header after present
// bytes: the file's name, then a second line "File: " and the path.
std::string shortHeaderMessage(std::string_view path, std::int64_t present);

// The name field of a name record: up to 17 bytes, cut at the first NUL.
inline constexpr std::size_t NameTextLength = 17;
std::string_view nameText(std::span<const std::uint8_t, NameRecordLength> bytes);

struct DecodedName {
  std::uint16_t leftLink;
  std::string text;  // up to 17 bytes, cut at the first NUL
  std::uint16_t rightLink;
};
DecodedName decodeNameRecord(std::span<const std::uint8_t, NameRecordLength> bytes);
// The text without trailing blanks, NUL-padded to 17 bytes (at most 16 kept).
std::array<std::uint8_t, NameRecordLength> encodeNameRecord(std::uint16_t leftLink,
                                                            std::string_view text,
                                                            std::uint16_t rightLink);
// The 21-byte header of a name file for count names.
std::array<std::uint8_t, NameRecordLength> nameFileHeader(std::int32_t count);

std::uint16_t readNameNumber(std::span<const std::uint8_t> record, int offset);
void writeNameNumber(std::span<std::uint8_t> record, int offset, std::uint16_t value);
// A record whose status byte is "D" refers to no name.
// Inline: the counting and rewriting passes ask it of every record.
inline bool isDeleted(std::span<const std::uint8_t> record, int statusOffset) {
  return record[static_cast<std::size_t>(statusOffset)] == 'D';
}

}  // namespace talven
