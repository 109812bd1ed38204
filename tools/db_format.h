#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The three database files as talven-db reads and writes them. Kept apart
// from the program's own readers so that the checker is a second opinion
// on what the program writes.
namespace talven::db {

inline constexpr std::size_t NameLength = 21;
inline constexpr std::size_t IndividualLength = 92;
inline constexpr std::size_t MarriageLength = 28;
inline constexpr std::size_t CountWindow = 21;
inline constexpr std::uint32_t MaxNames = 65535;

inline constexpr std::array<std::size_t, 24> IndividualNameFields{
    0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
inline constexpr std::array<std::size_t, 5> MarriageNameFields{10, 12, 14, 16, 21};
inline constexpr std::size_t IndividualStatus = 10;
inline constexpr std::size_t MarriageStatus = 27;

// What a file holds: its name, record length and what its items are called.
struct FileKind {
  const char* name;
  std::size_t length;
  const char* items;
};
inline constexpr FileKind NameFile{"NAME2.DAT", NameLength, "names"};
inline constexpr FileKind IndividualFile{"INDIV2.DAT", IndividualLength, "individuals"};
inline constexpr FileKind MarriageFile{"MARR2.DAT", MarriageLength, "marriages"};

// The count of a header: the bytes at offsets 1-10 without their blanks,
// an optional sign and digits; 0 without digits.
std::int64_t parseCount(std::span<const std::uint8_t> header);
// " <digits>" padded with blanks to 21 bytes.
std::array<std::uint8_t, CountWindow> countHeader(std::uint32_t count);
// The name file header: the count padded to 10 bytes, then " 0" and blanks.
std::array<std::uint8_t, NameLength> nameFileHeader(std::uint32_t count);

std::uint16_t readNumber(std::span<const std::uint8_t> record, std::size_t offset);
void writeNumber(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value);

struct NameEntry {
  std::uint16_t left = 0;
  std::string text;  // cut at the first NUL, at most 17 bytes
  std::uint16_t right = 0;
};
NameEntry decodeName(std::span<const std::uint8_t> record);
std::array<std::uint8_t, NameLength> encodeName(const NameEntry& entry);

// The order of the name list: letters folded to lower case, bytes compared
// blank-padded to 16, except that names beginning with a character between
// 'Z' and 'a' ([ \ ] ^ _ `) come after all others, in their own order.
// Negative, 0 or positive like strcmp.
int compareNames(std::string_view a, std::string_view b);

// The text with bytes outside printable ASCII shown as \xHH.
std::string printable(std::string_view text);

std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace talven::db
