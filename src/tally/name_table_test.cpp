/*
 * Exercises NameTable over its RecordArray. It checks that create adds an all-zero element 0 and
 * that names are blank-padded or cut to 16 bytes. It checks that findName ignores letter case and
 * returns the lowest matching index. It also checks that the old-number and name keys reorder
 * records.
 */
#include "tally/name_table.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

// Builds a record holding only a name and an old number; every other field is zero.
NameRecord named(const char* text, std::int32_t oldNumber) {
  NameRecord record = emptyNameRecord();
  setName(record, text);
  record.oldNumber = oldNumber;
  return record;
}

TEST(NameTableTest, ElementZeroAndBounds) {
  NameTable table;
  ASSERT_EQ(table.create(3), 1);
  // Three names make four elements, counting element 0.
  EXPECT_EQ(table.store().elements(), 4);
  table.put(3, named("Smith", 3));

  const NameRecord zero = emptyNameRecord();
  NameRecord record = table.get(0);
  EXPECT_EQ(record, zero) << "element 0 is all zero";

  NameRecord buffer = named("Kept", 9);
  // Index 4 equals the element count, so get refuses it with -2 and leaves the buffer untouched.
  EXPECT_EQ(table.store().get(4, &buffer), -2);
  EXPECT_EQ(nameField(buffer), "Kept            ") << "buffer left as it was";
  EXPECT_EQ(buffer.oldNumber, 9);
}

TEST(NameTableTest, NamesArePaddedOrCut) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {
      {"Smith", "Smith           "},
      {"", "                "},
      {"Abcdefghijklmnopq", "Abcdefghijklmnop"},
      {"Smith  ", "Smith           "},
  };
  for (const Case& c : cases) {
    NameRecord record = emptyNameRecord();
    setName(record, c.text);
    EXPECT_EQ(nameField(record), c.field) << c.text;
  }
}

TEST(NameTableTest, FindNameGivesTheLowestEqualIndex) {
  NameTable table;
  ASSERT_EQ(table.create(5), 1);
  const char* names[] = {"Jones", "SMITH", "smith", "Smithson", "Smith"};
  for (std::int32_t i = 1; i <= 5; ++i) table.put(i, named(names[i - 1], i));

  struct Case {
    std::int32_t first, last;
    const char* text;
    std::int32_t found;
  };
  // "Smith" over 1..5 first matches SMITH at 2, and starting at 3 finds smith. "Smiths" pads to a
  // field no name equals, giving -2. The range 5..4 settles to last below first, giving -4.
  const Case cases[] = {
      {1, 5, "Smith", 2},    {3, 5, "SMITH", 3},  {1, 5, "Smiths", -2},
      {4, 4, "smithson", 4}, {5, 4, "Smith", -4}, {1, 5, "", -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.findName(c.first, c.last, c.text), c.found)
        << c.text << " in " << c.first << ".." << c.last;
  }
}

TEST(NameTableTest, SortByOldNumberKey) {
  NameTable table;
  ASSERT_EQ(table.create(3), 1);
  table.put(1, named("B", 3));
  table.put(2, named("C", 1));
  table.put(3, named("A", 2));
  // Old numbers 3, 1, 2 sort to C, A, B. Sorting by name then puts A first, whose old number is 2.
  ASSERT_EQ(table.store().sort(1, 3, OldNumberKey), 0);
  EXPECT_EQ(nameField(table.get(1)), "C               ");
  EXPECT_EQ(nameField(table.get(3)), "B               ");
  ASSERT_EQ(table.store().sort(1, 3, NameKey), 0);
  EXPECT_EQ(table.get(1).oldNumber, 2);
}

}  // namespace
}  // namespace talven
