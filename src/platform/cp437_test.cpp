/*
 * Checks the code page 437 mapping three ways: chosen bytes against their UTF-8 glyph and ASCII
 * look-alike, a sweep over all 256 bytes showing none reaches the terminal as a control, and typed
 * characters mapping back to their byte or to -1.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace talven {
namespace {

TEST(Cp437, GlyphsInUtf8AndAscii) {
  struct Case {
    int byte;
    const char* utf8;
    char ascii;
  };
  const Case cases[] = {
      // control bytes: their picture symbols, byte 0 a blank
      {0, " ", ' '},
      {1, "\u263A", 'o'},
      {7, "\u2022", '.'},
      {8, "\u25D8", '#'},
      {10, "\u25D9", '#'},
      {13, "\u266A", 'd'},
      {17, "\u25C4", '<'},
      {24, "\u2191", '^'},
      {25, "\u2193", 'v'},
      {26, "\u2192", '>'},
      {27, "\u2190", '<'},
      {31, "\u25BC", 'v'},
      {127, "\u2302", '^'},
      {255, "\u00A0", ' '},
      // letters and signs
      {'A', "A", 'A'},
      {'~', "~", '~'},
      {130, "\u00E9", 'e'},
      {154, "\u00DC", 'U'},
      {158, "\u20A7", 'P'},
      {225, "\u00DF", 'B'},
      // shades, lines, corners and blocks
      {176, "\u2591", '#'},
      {177, "\u2592", '#'},
      {178, "\u2593", '#'},
      {179, "\u2502", '|'},
      {186, "\u2551", '|'},
      {187, "\u2557", '+'},
      {188, "\u255D", '+'},
      {191, "\u2510", '+'},
      {192, "\u2514", '+'},
      {196, "\u2500", '-'},
      {197, "\u253C", '+'},
      {200, "\u255A", '+'},
      {201, "\u2554", '+'},
      {205, "\u2550", '='},
      {217, "\u2518", '+'},
      {218, "\u250C", '+'},
      {219, "\u2588", '#'},
      {223, "\u2580", '#'},
  };
  // Each failure names the byte, so one wrong entry among the many is easy to find.
  for (const auto& c : cases) {
    const auto b = static_cast<std::uint8_t>(c.byte);
    EXPECT_EQ(cp437::utf8(b), c.utf8) << "byte " << c.byte;
    EXPECT_EQ(cp437::ascii(b), c.ascii) << "byte " << c.byte;
  }
}

// A name may hold any byte: none may reach the terminal as a control.
TEST(Cp437, NoByteBecomesAControl) {
  // All 256 bytes are swept, so a later table change cannot let a control through unnoticed.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string text(cp437::utf8(byte));
    // Every byte needs some text, byte 0 included, which maps to a blank.
    ASSERT_FALSE(text.empty()) << b;
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      // Every byte of the UTF-8 text is checked, lead and continuation alike, against C0 controls
      // and DEL.
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << b;
    }
    if (text.size() > 1) {  // a C1 control (U+0080-U+009F) would start C2 80-9F
      EXPECT_FALSE(static_cast<unsigned char>(text[0]) == 0xC2 &&
                   static_cast<unsigned char>(text[1]) < 0xA0)
          << "byte " << b;
    }
    // The ASCII fallback must stay printable, 32 to 126, for the same reason.
    const char a = cp437::ascii(byte);
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
  }
}

TEST(Cp437, TypedCharactersFindTheirByte) {
  // Every byte from 128 up comes back from its own character.
  for (int b = 128; b < 256; ++b) {
    // The round trip covers only 128-255: below that are ASCII and the symbols fromUnicode
    // refuses.
    EXPECT_EQ(cp437::fromUnicode(cp437::toUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  struct Case {
    char32_t ch;
    int byte;
  };
  // Mapped characters come first; then tab and DEL, the C1 control U+0085, the symbols of bytes 1
  // and 127, and characters the code page lacks, all giving -1.
  const Case cases[] = {
      {U'a', 'a'},     {U' ', ' '},     {U'\u00E9', 130},    {U'\u2593', 178},
      {U'\t', -1},     {U'\x7f', -1},   {U'\u0085', -1},     {U'\u263A', -1},  // controls, symbol 1
      {U'\u2302', -1}, {U'\u20AC', -1}, {U'\U0001F600', -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437::fromUnicode(c.ch), c.byte) << "U+" << std::hex << static_cast<int>(c.ch);
  }
}

}  // namespace
}  // namespace talven
