/*
 * Loads the database once, prints any content problems on err without stopping, and writes the one
 * table chosen by DumpWhat: names with their use counts from useCounts, or records with their
 * status and raw name numbers.
 */
#include "database_dump.h"

#include <string>

#include "database_image.h"

namespace talven::db {

namespace {

void dumpNames(const DatabaseImage& image, std::ostream& out) {
  auto uses = useCounts(image);
  out << "# number left right uses name\n";
  for (std::size_t i = 0; i < image.names.records.size(); ++i) {
    NameEntry name = decodeName(image.names.records[i]);
    // Record i of the file is name number i+1, the number records use to refer to it.
    std::size_t number = i + 1;
    out << number << ' ' << name.left << ' ' << name.right << ' '
        << (number < uses.size() ? uses[number] : 0) << ' ' << printable(name.text) << '\n';
  }
}

template <std::size_t Length, std::size_t Fields>
void dumpRecords(const FileImage<Length>& image, const std::array<std::size_t, Fields>& fields,
                 std::size_t status, std::ostream& out) {
  out << "# number status";
  for (std::size_t f = 1; f <= Fields; ++f) out << " n" << f;
  out << '\n';
  for (std::size_t i = 0; i < image.records.size(); ++i) {
    const auto& record = image.records[i];
    // Any status byte other than 'D' prints as '-'.
    out << i + 1 << ' ' << (record[status] == 'D' ? 'D' : '-');
    for (std::size_t offset : fields) out << ' ' << readNumber(record, offset);
    out << '\n';
  }
}

}  // namespace

int dumpDatabase(FileSystem& fs, std::string_view dir, DumpWhat what, std::ostream& out,
                 std::ostream& err) {
  DatabaseImage image;
  std::string error;
  if (!loadDatabase(fs, dir, image, error)) {
    err << error << '\n';
    return 2;
  }
  // Problems are reported, but the dump still runs and returns 0, so a damaged database can be
  // inspected.
  for (const auto& problem : image.problems) err << problem << '\n';
  switch (what) {
    case DumpWhat::Names:
      dumpNames(image, out);
      break;
    case DumpWhat::Individuals:
      dumpRecords(image.individuals, IndividualNameFields, IndividualStatus, out);
      break;
    case DumpWhat::Marriages:
      dumpRecords(image.marriages, MarriageNameFields, MarriageStatus, out);
      break;
  }
  return 0;
}

}  // namespace talven::db
