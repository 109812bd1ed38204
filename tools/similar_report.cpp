/*
 * Loads a database image, refuses when the loader reported problems, and otherwise prints the
 * groups of names that SimilarNames finds, as aligned text or as CSV. fillTable copies names 2
 * onward into a NameTable at positions 1 onward with their use counts. findGroups runs
 * SimilarNames over that table and turns each group back into trimmed texts with counts. The two
 * printers only format those lists, writing every text through utf8Text.
 */
#include "similar_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "database_image.h"
#include "platform/cp437.h"
#include "review/similar_names.h"

namespace talven::db {

namespace {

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
  // Example: 301 records give 300 positions, holding names 2 to 301; zero records give an empty
  // table instead of wrapping below zero.
  const auto names = static_cast<std::int32_t>(records > 0 ? records - 1 : 0);
  table.create(names);
  for (std::int32_t p = 1; p <= names; ++p) {
    const auto number = static_cast<std::size_t>(p) + 1;
    NameRecord record = emptyNameRecord();
    setName(record, decodeName(image.names.records[number - 1]).text);
    // useCounts is indexed by name number, so position p reads uses[p + 1]; a number past its end
    // counts as unused.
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
      // Drops the blanks that pad the field; an all-blank field becomes empty, because npos + 1
      // wraps to zero.
      text.erase(text.find_last_not_of(' ') + 1);
      listed.push_back({text, static_cast<std::uint32_t>(record.useCount)});
    }
  }
  return groups;
}

void printText(const std::vector<std::vector<Listed>>& groups, std::ostream& out) {
  // The uses column is as wide as the longest count in any group, and at least one digit, so the
  // counts line up right-aligned across the whole report.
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
      // Texts of 16 bytes or more get no padding; the two blanks still keep them apart from the
      // count.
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
  // Every line, the header included, ends in CRLF, and group numbers start at 1.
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
  for (char c : text) out += cp437::utf8(static_cast<std::uint8_t>(c));
  return out;
}

std::string csvField(std::string_view text) {
  // Example: Smith stays bare, while a text with a comma, or with a blank at either end, becomes a
  // quoted field with any quote inside doubled.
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
