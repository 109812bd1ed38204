#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ascii_case.h"

namespace talven {
namespace {

TEST(DosPathTest, SplitsDriveRootAndComponents) {
  struct Case {
    std::string path;
    char drive;
    bool rooted;
    bool trailing;
    std::vector<std::string> components;
  };
  const Case cases[] = {
      // Both separators, doubled ones dropped.
      {"C:\\PAF\\DATA\\", 'C', true, true, {"PAF", "DATA"}},
      {"/home/x//db", 0, true, false, {"home", "x", "db"}},
      {"a\\b/c", 0, false, false, {"a", "b", "c"}},
      // The root alone, and drives in either case.
      {"\\", 0, true, true, {}},
      {"c:", 'C', true, false, {}},
      {"a:\\", 'A', true, true, {}},
      // A drive without a separator still counts from the drive's root.
      {"D:FOO.DAT", 'D', true, false, {"FOO.DAT"}},
      // Only a letter before the colon names a drive.
      {"1:X", 0, false, false, {"1:X"}},
      {"", 0, false, false, {}},
      {"NAME2.DAT", 0, false, false, {"NAME2.DAT"}},
  };
  for (const auto& c : cases) {
    DosPath parsed = parseDosPath(c.path);
    EXPECT_EQ(parsed.drive, c.drive) << c.path;
    EXPECT_EQ(parsed.rooted, c.rooted) << c.path;
    EXPECT_EQ(parsed.trailingSeparator, c.trailing) << c.path;
    EXPECT_EQ(parsed.components, c.components) << c.path;
  }
}

TEST(DosPathTest, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equalsFolded("Name2.Dat", "NAME2.DAT"));
  EXPECT_FALSE(equalsFolded("NAME2.DAT", "NAME2.DA"));
  // '[' and '{' sit 32 apart like letters but are not letters.
  EXPECT_FALSE(equalsFolded("[", "{"));
  EXPECT_FALSE(equalsFolded("\x81", "\xA1"));
  EXPECT_EQ(asciiLower("CHANGES.LST_[Z]\x8E"), "changes.lst_[z]\x8E");
  EXPECT_EQ(asciiUpper("name2.dat_{z}\x84"), "NAME2.DAT_{Z}\x84");
  EXPECT_TRUE(hasUpperCaseLetter("name2.Dat"));
  EXPECT_FALSE(hasUpperCaseLetter("name2.dat_[]"));
}

}  // namespace
}  // namespace talven
