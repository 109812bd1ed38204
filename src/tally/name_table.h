#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tally/record_array.h"

namespace talven {

// One name of the table, 36 bytes in this order.
struct NameRecord {
  char name[16];  // blank-filled
  std::int32_t useCount;
  std::int32_t oldNumber;
  std::int32_t leftLink;
  std::int32_t rightLink;
  std::int32_t newNumber;
  bool operator==(const NameRecord&) const = default;
};
static_assert(sizeof(NameRecord) == 36);
// How a test failure shows a record: the name field with bytes outside
// printable ASCII as \xNN, then the numbers.
void PrintTo(const NameRecord& record, std::ostream* out);

// The 16 bytes of the name field as a string (trailing blanks kept).
std::string nameField(const NameRecord& record);
// Stores text cut to 16 bytes or padded with blanks to 16.
void setName(NameRecord& record, std::string_view text);
// Whether the name, trimmed of its trailing blanks, is NAME in any letter
// case: the root name of the database.
bool isRootName(const NameRecord& record);
// An all-zero record.
NameRecord emptyNameRecord();

// The name key (the 16-byte name, letters A-Z folded) and the old-number key.
inline constexpr SortKey NameKey{0, 16, KeyType::Text, false, false};
inline constexpr SortKey OldNumberKey{21, 4, KeyType::Integer, false, false};

// The RecordArray of N + 1 NameRecords; element 0 stays all zero.
class NameTable {
 public:
  // The result of RecordArray::create.
  std::int16_t create(std::int32_t names);

  // Indices within the table only (the program relies on its own bounds).
  NameRecord get(std::int32_t index) const {
    NameRecord record{};
    store_.getAs(index, record);
    return record;
  }
  void put(std::int32_t index, const NameRecord& record) { store_.putAs(index, record); }
  // The first index in first..last whose name equals text (folded A-Z, text
  // blank-filled to 16), or a negative code when there is none.
  std::int32_t findName(std::int32_t first, std::int32_t last, std::string_view text) const;

  RecordArray& store() { return store_; }
  const RecordArray& store() const { return store_; }

 private:
  RecordArray store_;
};

}  // namespace talven
