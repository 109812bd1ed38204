/*
 * Checks the byte layouts of database files against literal bytes: the header's count window,
 * decoding and encoding of 21-byte name records, and the name file header. It also checks the
 * 16-bit numbers and the deleted mark read from other records. The header cases pin how malformed
 * and out-of-range counts come out.
 */
#include "tally/database_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talven {
namespace {

// Test inputs are written as strings and compared as bytes.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(DatabaseFilesTest, ItemCountWindow) {
  struct Case {
    std::string header;  // the first 21 bytes
    std::int32_t count;
  };
  // In "-9999999999" the minus is at offset 0, outside the window, so ten nines overflow to
  // INT32_MAX. Shifted one byte right, the window takes the minus and only nine nines.
  const Case cases[] = {
      {" 345       0         ", 345},  // the 0 at offset 11 is not read
      {" 3 45                ", 345},  // blanks inside the window are ignored
      {"                     ", 0},
      {" NONE                ", 0},
      {"9 12                 ", 12},  // offset 0 is outside the window
      {" -12                 ", -12},
      {" +7                  ", 7},
      {" 12A34               ", 12},
      {" 1234567890          ", 1234567890},
      {" 9999999999          ", INT32_MAX},
      {"-9999999999          ", INT32_MAX},
      {" -9999999999         ", -999999999},  // the window holds ten bytes
      {"      65535          ", 65535},
      {" 1234567891234       ", 1234567891},  // offset 11 starts another number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseItemCount(bytesOf(c.header)), c.count) << '"' << c.header << '"';
  }
}

TEST(DatabaseFilesTest, NameRecordsDecode) {
  // Left link 0x1234 stored as 0x34, 0x12; the text SMITH at offset 2 followed by NULs; right link
  // 0xFFFF.
  std::vector<std::uint8_t> smith(21, 0);
  smith[0] = 0x34;
  smith[1] = 0x12;
  std::string text = "SMITH";
  std::copy(text.begin(), text.end(), smith.begin() + 2);
  smith[19] = 0xFF;
  smith[20] = 0xFF;
  DecodedName decoded = decodeNameRecord(std::span<const std::uint8_t, 21>(smith.data(), 21));
  EXPECT_EQ(decoded.text, "SMITH");
  EXPECT_EQ(decoded.leftLink, 0x1234);
  EXPECT_EQ(decoded.rightLink, 0xFFFF);

  // There is no NUL, so the text runs from offset 2 to 18. The B at offset 10 appears ninth, which
  // shows the text starts at offset 2.
  std::vector<std::uint8_t> full(21, 'A');
  full[10] = 'B';
  decoded = decodeNameRecord(std::span<const std::uint8_t, 21>(full.data(), 21));
  EXPECT_EQ(decoded.text, "AAAAAAAABAAAAAAAA") << "17 characters without a NUL";

  // A NUL at offset 2 gives empty text whatever bytes follow.
  std::vector<std::uint8_t> empty(21, 'X');
  empty[2] = 0;
  decoded = decodeNameRecord(std::span<const std::uint8_t, 21>(empty.data(), 21));
  EXPECT_EQ(decoded.text, "");
}

TEST(DatabaseFilesTest, NameRecordsEncode) {
  struct Case {
    std::uint16_t left;
    std::string text;
    std::uint16_t right;
    std::vector<std::uint8_t> bytes;
  };
  // Links 300 and 0x100 come out low byte first. The 17-letter text keeps 16 letters, so byte 18
  // stays NUL. Inner blanks of "de La Cruz" survive while trailing ones do not.
  const Case cases[] = {
      {5, "Smith           ", 300, {0x05, 0x00, 'S', 'm', 'i', 't', 'h', 0, 0,    0,   0,
                                    0,    0,    0,   0,   0,   0,   0,   0, 0x2C, 0x01}},
      {0, "", 0xFFFF, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {0x100, "ABCDEFGHIJKLMNOPQ", 1, {0x00, 0x01, 'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H', 'I',
                                       'J',  'K',  'L', 'M', 'N', 'O', 'P', 0,   0x01, 0x00}},
      {0, "de La Cruz", 0, {0,   0, 'd', 'e', ' ', 'L', 'a', ' ', 'C', 'r', 'u',
                            'z', 0, 0,   0,   0,   0,   0,   0,   0,   0}},
  };
  for (const Case& c : cases) {
    auto bytes = encodeNameRecord(c.left, c.text, c.right);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), c.bytes) << c.text;
  }
}

TEST(DatabaseFilesTest, NameFileHeader) {
  struct Case {
    std::int32_t count;
    std::string header;
  };
  // Each header is also parsed back, so writer and reader agree on the window.
  const Case cases[] = {
      {345, " 345       0         "},
      {0, " 0         0         "},
      {65535, " 65535     0         "},
  };
  for (const Case& c : cases) {
    auto header = nameFileHeader(c.count);
    EXPECT_EQ(std::string(header.begin(), header.end()), c.header) << c.count;
    EXPECT_EQ(parseItemCount(header), c.count) << c.count;
  }
}

TEST(DatabaseFilesTest, NameNumbersAndStatus) {
  // Bytes 0-1 read as 0x7FFF = 32767 and bytes 2-3 as 0x8000 = 32768, so numbers are unsigned.
  // Offset 1 reads the pair 0x7F, 0x00 = 0x007F.
  std::vector<std::uint8_t> record = {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 'D', 'd'};
  EXPECT_EQ(readNameNumber(record, 0), 32767);
  EXPECT_EQ(readNameNumber(record, 2), 32768);
  EXPECT_EQ(readNameNumber(record, 1), 0x007F);
  // 0xABCD is written low byte first: 0xCD at offset 4, 0xAB at 5.
  writeNameNumber(record, 4, 0xABCD);
  EXPECT_EQ(record[4], 0xCD);
  EXPECT_EQ(record[5], 0xAB);
  EXPECT_TRUE(isDeleted(record, 6));
  EXPECT_FALSE(isDeleted(record, 7)) << "a lower-case d marks a live record";
  EXPECT_FALSE(isDeleted(record, 5));
}

}  // namespace
}  // namespace talven
