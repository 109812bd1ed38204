#include "similar_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "database_image.h"
#include "review/similar_names.h"

namespace talven::db {

namespace {

// What code page 437 shows for bytes 1-31 and 127 (its pictures) and for
// 128-255. talven-db does not link the terminal's own table, which lives
// with the terminal code.
constexpr std::array<char16_t, 32> Low = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};
constexpr std::array<char16_t, 128> High = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

char16_t unicodeOf(std::uint8_t byte) {
  if (byte < Low.size()) return Low[byte];
  if (byte == 127) return u'\u2302';
  return byte < 128 ? byte : High[byte - 128u];
}

void appendUtf8(std::string& out, char16_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

struct Listed {
  std::string text;  // as stored, trailing blanks dropped
  std::uint32_t uses;
};

// Names 2.. of the image in a table at positions 1.., each with its uses.
std::int32_t fillTable(const DatabaseImage& image, NameTable& table) {
  const auto uses = useCounts(image);
  // Record 1 is the root name; a count above the format's limit was
  // reported as damage before this.
  const std::size_t records = std::min<std::size_t>(image.names.records.size(), MaxNames + 1);
  const auto names = static_cast<std::int32_t>(records > 0 ? records - 1 : 0);
  table.create(names);
  for (std::int32_t p = 1; p <= names; ++p) {
    const auto number = static_cast<std::size_t>(p) + 1;
    NameRecord record = emptyNameRecord();
    setName(record, decodeName(image.names.records[number - 1]).text);
    record.useCount = number < uses.size() ? static_cast<std::int32_t>(uses[number]) : 0;
    table.put(p, record);
  }
  return names;
}

std::vector<std::vector<Listed>> findGroups(const DatabaseImage& image) {
  NameTable table;
  const std::int32_t names = fillTable(image, table);
  SimilarNames similar;
  similar.build(table, names);
  std::vector<std::vector<Listed>> groups;
  for (const SimilarGroup& group : similar.groups(table)) {
    auto& listed = groups.emplace_back();
    for (std::int32_t p : group.positions) {
      const NameRecord record = table.get(p);
      std::string text = nameField(record);
      text.erase(text.find_last_not_of(' ') + 1);
      listed.push_back({text, static_cast<std::uint32_t>(record.useCount)});
    }
  }
  return groups;
}

void printText(const std::vector<std::vector<Listed>>& groups, std::ostream& out) {
  std::size_t width = 1;
  for (const auto& group : groups) {
    for (const auto& name : group) width = std::max(width, std::to_string(name.uses).size());
  }
  std::size_t names = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) out << '\n';
    for (const auto& name : groups[g]) {
      // Every byte shows as one character, so the column pads by bytes of
      // the stored text, not of its UTF-8 form.
      const std::string uses = std::to_string(name.uses);
      out << utf8Text(name.text)
          << std::string(16 - std::min<std::size_t>(name.text.size(), 16), ' ') << "  "
          << std::string(width - uses.size(), ' ') << uses << '\n';
      ++names;
    }
  }
  if (groups.empty()) {
    out << "No likely spellings of one name found.\n";
  } else {
    out << '\n' << groups.size() << " groups, " << names << " names\n";
  }
}

void printCsv(const std::vector<std::vector<Listed>>& groups, std::ostream& out) {
  out << "group,name,uses\r\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const auto& name : groups[g]) {
      out << g + 1 << ',' << csvField(utf8Text(name.text)) << ',' << name.uses << "\r\n";
    }
  }
}

}  // namespace

std::string utf8Text(std::string_view text) {
  std::string out;
  for (char c : text) appendUtf8(out, unicodeOf(static_cast<std::uint8_t>(c)));
  return out;
}

std::string csvField(std::string_view text) {
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

int reportSimilar(FileSystem& fs, std::string_view dir, SimilarFormat format, std::ostream& out,
                  std::ostream& err) {
  DatabaseImage image;
  std::string error;
  if (!loadDatabase(fs, dir, image, error)) {
    err << error << '\n';
    return SimilarUnreadable;
  }
  if (!image.problems.empty()) {
    // Counts and names read from damaged files would mislead; check says more.
    for (const auto& problem : image.problems) err << problem << '\n';
    err << "The database is damaged; talven-db check " << dir << " tells more.\n";
    return SimilarDamaged;
  }
  const auto groups = findGroups(image);
  if (format == SimilarFormat::Csv) {
    printCsv(groups, out);
  } else {
    printText(groups, out);
  }
  return SimilarDone;
}

}  // namespace talven::db
