/*
 * Tests applyDictionary by writing TALVEN.DCT into a temporary directory, applying it to a table
 * built from name entries, and comparing the table's names afterwards. A last test checks that
 * dictionaryKey and accentFoldedKey agree with what applying a line actually changes.
 */
#include "review/dictionary.h"

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "review/review.h"
#include "review/review_test_util.h"
#include "temp_dir.h"

namespace talven {
namespace {

using testing::contents;
using testing::makeTable;
using testing::NameEntry;
using testing::TempDir;

using Names = std::vector<std::pair<std::string, std::int32_t>>;

// Each case lists a table's names in position order and the names expected afterwards. In the
// out-of-order case, " SMITH" has a lower key than "SMITH" because the blank precedes every
// letter. The table therefore fails the sorted check and is searched from its start.
TEST(ApplyDictionary, ChangesOnlyTheLetterCaseOfTheFirstMatchingName) {
  struct Case {
    const char* what;
    std::vector<NameEntry> table;
    std::string dictionary;
    Names expected;
  };
  // In the 16-character case, fifteen ü take 30 bytes in UTF-8 but become fifteen 0x81 bytes, so
  // after aBC is converted the cut falls just after a. In the last case, the first line lowers the
  // initial letter by the first try. The second line's capital Ü finds nothing by that key and
  // meets the name through the accented key, giving M\x9Aller.
  const Case cases[] = {
      {"one line", {{"Adams", 1}, {"SMITH", 4}}, "Smith\r\n", {{"Adams", 1}, {"Smith", 4}}},
      {"first of two equal names",
       {{"SMITH", 2}, {"Smith", 3}},
       "smith\r\n",
       {{"smith", 2}, {"Smith", 3}}},
      {"19-character line uses its first 16",
       {{"MCDONALD-SMITHFI", 5}},
       "McDonald-Smithfield\r\n",
       {{"McDonald-Smithfi", 5}}},
      {"no match", {{"Smith", 1}}, "Smyth\r\n", {{"Smith", 1}}},
      {"leading blank matches only a leading blank",
       {{" SMITH", 2}, {"SMITH", 1}},
       " Smith\r\n",
       {{" Smith", 2}, {"SMITH", 1}}},
      {"a table out of order is searched from its start",
       {{"SMITH", 1}, {" SMITH", 2}},
       " Smith\r\n",
       {{"SMITH", 1}, {" Smith", 2}}},
      {"empty lines skipped",
       {{"ADAMS", 1}, {"BAKER", 1}},
       "\r\n\r\nAdams\r\n\r\nBaker\r\n",
       {{"Adams", 1}, {"Baker", 1}}},
      {"LF-only lines and a last line without an end",
       {{"ADAMS", 1}, {"BAKER", 1}},
       "Adams\n\nBaker",
       {{"Adams", 1}, {"Baker", 1}}},
      {"any byte in a line",
       {{"O\x8E"
         "BRIEN",
         1}},
       "O\x8E"
       "brien\r\n",
       {{"O\x8E"
         "brien",
         1}}},
      // Saved as UTF-8: converted to code page 437 (\x81 is u with diaeresis).
      {"a UTF-8 line meets the code page 437 name",
       {{"M\x81LLER", 2}},
       "M\xC3\xBCller\n",
       {{"M\x81ller", 2}}},
      {"a byte-order mark is skipped",
       {{"ADAMS", 1}},
       "\xEF\xBB\xBF"
       "Adams\n",
       {{"Adams", 1}}},
      {"a line with a character code page 437 lacks is skipped whole",
       {{"DVORAK", 1}, {"SMITH", 1}},
       "Dvo\xC5\x99"
       "ak\nSmith\n",
       {{"DVORAK", 1}, {"Smith", 1}}},
      {"16 characters counted after conversion",
       {{"\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81"
         "A",
         1}},
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
       "aBC\n",
       {{"\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81"
         "a",
         1}}},
      {"not UTF-8: byte for byte", {{"M\x81LLER", 1}}, "M\x81ller\r\n", {{"M\x81ller", 1}}},
      // Accented capitals: tried once more with the eight code page 437
      // pairs folded, when the sort's folding finds nothing.
      {"an accented capital after the first letter",
       {{"M\x9Aller", 3}},
       "M\xC3\xBCller\n",
       {{"M\x81ller", 3}}},
      {"a match by the sort's folding comes first",
       {{"M\x81LLER", 1}, {"M\x9Aller", 2}},
       "M\x81ller\n",
       {{"M\x81ller", 1}, {"M\x9Aller", 2}}},
      {"an accented letter is not its plain letter",
       {{"M\x9Aller", 1}},
       "Muller\n",
       {{"M\x9Aller", 1}}},
      {"the second try takes the first accented name in table order",
       {{"ZZZ", 1}, {"M\x9ALLER", 2}, {"M\x9Aller", 3}},
       "M\xC3\xBCller\n",
       {{"ZZZ", 1}, {"M\x81ller", 2}, {"M\x9Aller", 3}}},
      {"a name the second try changed is met by the next line's first try",
       {{"M\x9Aller", 1}},
       "M\xC3\xBCller\nM\xC3\xBCLLER\n",
       {{"M\x81LLER", 1}}},
      {"a name met by its first try is still met by the second",
       {{"M\x81ller", 1}},
       "m\xC3\xBCller\nM\xC3\x9Cller\n",
       {{"M\x9Aller", 1}}},
  };
  // Each case gets its own directory and table, so no dictionary or change carries over.
  for (const Case& c : cases) {
    TempDir dir;
    testing::writeBytes(dir / "TALVEN.DCT",
                        std::vector<std::uint8_t>(c.dictionary.begin(), c.dictionary.end()));
    NameTable table = makeTable(c.table);
    const auto n = static_cast<std::int32_t>(c.table.size());
    PosixFileSystem fs;
    // The call passes no list of uses and no found flag; only the table is checked.
    EXPECT_TRUE(applyDictionary(fs, dir.dosPath(), table, n).proceeds()) << c.what;
    EXPECT_EQ(contents(table, n), c.expected) << c.what;
    for (std::int32_t i = 1; i <= n; ++i) {
      // Applying changes only the name fields: each record keeps the old number makeTable gave it,
      // 100 plus its position.
      EXPECT_EQ(table.get(i).oldNumber, 100 + i) << c.what;
    }
  }
}

// With no TALVEN.DCT the call proceeds and leaves the table as loaded.
TEST(ApplyDictionary, MissingDictionaryIsNoError) {
  TempDir dir;
  NameTable table = makeTable({{"SMITH", 1}});
  PosixFileSystem fs;
  EXPECT_TRUE(applyDictionary(fs, dir.dosPath(), table, 1).proceeds());
  EXPECT_EQ(contents(table, 1), (Names{{"SMITH", 1}}));
}

// The keys that talven-db's checks use meet a line with a name exactly
// when applying the dictionary gives that name the line's form.
TEST(DictionaryKeys, MeetANameExactlyWhenApplyingTheLineChangesIt) {
  struct Case {
    const char* line;  // code page 437 bytes
    const char* name;
    bool meets;
  };
  // " Smith" fails against SMITH because the leading blank shifts every byte. MCDONALD-SMITH is
  // blank-filled to 16, while the line's first 16 end in "fi". \x80ELINE meets \x87eline only
  // because 128 and 135 form one of the accented pairs.
  const Case cases[] = {
      {"Smith", "SMITH", true},
      {"Smith   ", "SMITH", true},
      {"Smith", "SMYTH", false},
      {" Smith", "SMITH", false},
      {"McDonald-Smithfield", "MCDONALD-SMITHFI", true},
      {"McDonald-Smithfield", "MCDONALD-SMITH", false},
      {"M\x81ller", "M\x9Aller", true},  // by the accented pairs
      {"M\x9ALLER", "M\x81ller", true},
      {"Muller", "M\x9Aller", false},
      {"M\x81ller", "MULLER", false},
      {"\x80"
       "ELINE",
       "\x87"
       "eline",
       true},
  };
  for (const Case& c : cases) {
    // Mirrors applyLine's two tries: the sort's key first, then the accent-folded key only for a
    // line holding an accented letter.
    const bool byKeys =
        dictionaryKey(c.line) == dictionaryKey(c.name) ||
        (hasAccentedLetter(c.line) && accentFoldedKey(c.line) == accentFoldedKey(c.name));
    EXPECT_EQ(byKeys, c.meets) << c.line << " / " << c.name;
    TempDir dir;
    const std::string text = std::string(c.line) + "\r\n";
    testing::writeBytes(dir / "TALVEN.DCT", std::vector<std::uint8_t>(text.begin(), text.end()));
    // A one-name table, so the accented index holds this name whenever the name has an accented
    // letter.
    NameTable table = makeTable({{c.name, 1}});
    PosixFileSystem fs;
    std::vector<DictionaryUse> uses;
    ASSERT_TRUE(applyDictionary(fs, dir.dosPath(), table, 1, &uses).proceeds());
    // uses gets one entry for each line that changed a name, so its size shows whether the line
    // met the name.
    EXPECT_EQ(uses.size(), c.meets ? 1u : 0u) << c.line << " / " << c.name;
  }
}

}  // namespace
}  // namespace talven
