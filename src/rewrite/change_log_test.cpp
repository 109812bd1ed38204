// The change log's entry text: counts grouped by thousands, and names in
// UTF-8 whether or not they hold characters beyond ASCII.

#include "rewrite/change_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace talven {
namespace {

TEST(ChangeLogEntry, CountsAreGroupedByThousands) {
  struct Case {
    std::int32_t before;
    std::int32_t after;
    std::int64_t references;
    const char* totals;
  };
  const Case cases[] = {
      {0, 0, 0, "Totals: 0 names before, 0 after; 0 references rewritten\n"},
      {1, 1, 1, "Totals: 1 names before, 1 after; 1 reference rewritten\n"},
      {999, 100, 999, "Totals: 999 names before, 100 after; 999 references rewritten\n"},
      {1000, 9999, 10000, "Totals: 1,000 names before, 9,999 after; 10,000 references rewritten\n"},
      {65535, 65534, 1572840,
       "Totals: 65,535 names before, 65,534 after; 1,572,840 references rewritten\n"},
      {123456, 0, 1000000000,
       "Totals: 123,456 names before, 0 after; 1,000,000,000 references rewritten\n"},
  };
  for (const Case& c : cases) {
    CommitRecord record;
    record.namesBefore = c.before;
    record.namesAfter = c.after;
    record.referencesRewritten = c.references;
    const std::string entry = formatCommitEntry(record);
    const std::size_t totals = entry.rfind("Totals: ");
    ASSERT_NE(totals, std::string::npos) << entry;
    EXPECT_EQ(entry.substr(totals), c.totals);
  }
}

TEST(ChangeLogEntry, NamesAreUtf8WithoutTrailingBlanks) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  const Case cases[] = {
      {"Smith           ", "Smith"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"M\x81ller          ", "M\xC3\xBCller"},  // u with diaeresis
      {"\x8E"
       "berg",
       "\xC3\x84"
       "berg"},                    // A with diaeresis first
      {"Caf\x82", "Caf\xC3\xA9"},  // e acute last
      {"A\x7F"
       "B",
       "A\xE2\x8C\x82"
       "B"},                       // the house sign at 127
      {"X\x01", "X\xE2\x98\xBA"},  // a picture below 32
      {"", ""},
      {"    ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(logName(c.cp437), c.utf8) << c.cp437;
}

}  // namespace
}  // namespace talven
