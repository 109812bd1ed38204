#pragma once

#include <cstdint>
#include <string_view>

namespace talven::cp437 {

// The Unicode character a code page 437 byte stands for. Byte 0 is a blank,
// bytes 1-31 and 127 are their picture symbols, 255 the no-break space.
char32_t toUnicode(std::uint8_t byte);

// The byte as UTF-8 text for the terminal. Never a control character.
std::string_view utf8(std::uint8_t byte);

// A printable ASCII look-alike (32-126) for terminals without UTF-8: boxes
// as + - | =, shades and blocks as #, arrows as ^ v > <, accented letters as
// their plain letter.
char ascii(std::uint8_t byte);

// The code page 437 byte (32-255) for a typed Unicode character, or -1 when
// the code page has none. Control characters and the symbols of bytes 1-31
// and 127 give -1: typed, they would read as control keys.
int fromUnicode(char32_t ch);

}  // namespace talven::cp437
