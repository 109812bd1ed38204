#include "tally/name_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "platform/ascii_case.h"

namespace talven {

// The integer keys read the records' bytes as little-endian numbers, which
// is how NameRecord's fields lie in memory only on such a host.
static_assert(std::endian::native == std::endian::little);

void PrintTo(const NameRecord& record, std::ostream* out) {
  constexpr char Hex[] = "0123456789ABCDEF";
  *out << "{\"";
  for (char c : record.name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      *out << c;
    } else {
      *out << "\\x" << Hex[byte >> 4] << Hex[byte & 0xF];
    }
  }
  *out << "\", use " << record.useCount << ", old " << record.oldNumber << ", left "
       << record.leftLink << ", right " << record.rightLink << ", new " << record.newNumber << '}';
}

bool isRootName(const NameRecord& record) {
  std::string_view text(record.name, sizeof record.name);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return equalsFolded(text, "NAME");
}

std::string nameField(const NameRecord& record) {
  return std::string(record.name, sizeof record.name);
}

void setName(NameRecord& record, std::string_view text) {
  std::size_t n = std::min(text.size(), sizeof record.name);
  std::memset(record.name, ' ', sizeof record.name);
  std::memcpy(record.name, text.data(), n);
}

NameRecord emptyNameRecord() {
  NameRecord record;
  std::memset(&record, 0, sizeof record);
  return record;
}

std::int16_t NameTable::create(std::int32_t names) {
  // Element 0 comes on top of the names; a count that leaves no room for
  // it is memory that cannot be had.
  if (names < 0 || names == INT32_MAX) return -1;
  NameRecord empty = emptyNameRecord();
  return store_.create(names + 1, static_cast<std::int32_t>(sizeof(NameRecord)), &empty);
}

std::int32_t NameTable::findName(std::int32_t first, std::int32_t last,
                                 std::string_view text) const {
  NameRecord probe = emptyNameRecord();
  setName(probe, text);
  return store_.findFirst(first, last, NameKey, &probe);
}

}  // namespace talven
