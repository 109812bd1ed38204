/*
 * Reads the three database files whole into a DatabaseImage without writing, and counts the uses
 * of each name. loadDatabase opens the name, individual and marriage files in that order under the
 * chosen extension and stops at the first that cannot be opened or read. readRecords keeps reading
 * fixed-length records until one is short or missing, and it records content problems instead of
 * failing. useCounts then tallies how often the live records use each name number.
 */
#include "database_image.h"

#include <algorithm>

#include "platform/record_io.h"

namespace talven::db {

namespace {

std::string sizeProblem(const FileKind& kind, std::int64_t count, std::size_t present) {
  std::string announced =
      std::string(kind.name) + " announces " + std::to_string(count) + " " + kind.items;
  // present is compared with the count clamped at zero, so a negative count always gets the plain
  // wording; e.g. an announced 5 with 3 present reads "but holds only 3."
  if (present < static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0))) {
    return announced + " but holds only " + std::to_string(present) + ".";
  }
  return announced + " but holds " + std::to_string(present) + ".";
}

// Reads the header and every whole record after it.
template <std::size_t Length>
bool readRecords(File& file, const FileKind& kind, FileImage<Length>& image,
                 std::vector<std::string>& problems) {
  RecordReader reader(file, Length);
  std::array<std::uint8_t, Length> record;
  // Record 0 is the header; the bytes actually read are kept even when there are fewer than
  // Length.
  ReadStatus status = reader.read(0, record);
  if (status == ReadStatus::Error) return false;
  image.header.assign(record.begin(), record.begin() + reader.bytesRead());
  // Without CountWindow bytes no count is parsed, so the image keeps count 0 and no records, and
  // this is the only problem added.
  if (reader.bytesRead() < CountWindow) {
    problems.push_back(std::string(kind.name) + " has a header of " +
                       std::to_string(reader.bytesRead()) + " bytes, fewer than 21.");
    return true;
  }
  image.count = parseCount(image.header);
  if (status == ReadStatus::Short) {
    problems.push_back(std::string(kind.name) + " ends inside its header record.");
  }
  // Stops at the first read that is not Ok, so a Short read ends the loop just as the end of the
  // file does.
  for (std::uint64_t i = 1; status == ReadStatus::Ok; ++i) {
    status = reader.read(i, record);
    if (status == ReadStatus::Ok) image.records.push_back(record);
  }
  if (status == ReadStatus::Error) return false;
  if (status == ReadStatus::Short) {
    // Adds 2 because the header is record 1 in this numbering and the cut record follows the whole
    // ones; e.g. 3 whole records put the cut one at record 5.
    problems.push_back(std::string(kind.name) + " ends inside record " +
                       std::to_string(image.records.size() + 2) + ".");
  }
  if (image.count != static_cast<std::int64_t>(image.records.size())) {
    problems.push_back(sizeProblem(kind, image.count, image.records.size()));
  }
  return true;
}

template <std::size_t Length>
bool loadFile(FileSystem& fs, std::string_view dir, const FileKind& kind, FileImage<Length>& image,
              std::vector<std::string>& problems, std::string& error, std::string_view extension) {
  std::string name(kind.name);
  // The last four characters of the kind's name, ".DAT", are replaced by the extension, e.g.
  // NAME2.DAT becomes NAME2.OLD.
  name.replace(name.size() - 4, 4, extension);
  auto file = fs.open(joinPath(dir, name), OpenMode::Read, error);
  if (!file) return false;
  if (!readRecords(*file, kind, image, problems)) {
    // A read error takes its message from the file rather than from open's error out-parameter.
    error = file->error();
    return false;
  }
  closeAfterReading(*file);
  return true;
}

template <std::size_t Length, std::size_t Fields>
void countUses(const FileImage<Length>& image, const std::array<std::size_t, Fields>& fields,
               std::size_t status, std::vector<std::uint32_t>& uses) {
  for (const auto& record : image.records) {
    // Deleted records are skipped; numbers at or beyond uses.size() are ignored, so references
    // past the announced count go uncounted.
    if (record[status] == 'D') continue;
    for (std::size_t offset : fields) {
      std::uint16_t number = readNumber(record, offset);
      if (number < uses.size()) ++uses[number];
    }
  }
}

}  // namespace

bool loadDatabase(FileSystem& fs, std::string_view dir, DatabaseImage& image, std::string& error,
                  std::string_view extension) {
  return loadFile(fs, dir, NameFile, image.names, image.problems, error, extension) &&
         loadFile(fs, dir, IndividualFile, image.individuals, image.problems, error, extension) &&
         loadFile(fs, dir, MarriageFile, image.marriages, image.problems, error, extension);
}

std::vector<std::uint32_t> useCounts(const DatabaseImage& image) {
  // The announced count is clamped to 0..MaxNames before it sizes the vector; e.g. a count of -4
  // yields a vector of one entry.
  std::size_t count = static_cast<std::size_t>(
      std::clamp<std::int64_t>(image.names.count, 0, static_cast<std::int64_t>(MaxNames)));
  std::vector<std::uint32_t> uses(count + 1, 0);
  countUses(image.individuals, IndividualNameFields, IndividualStatus, uses);
  countUses(image.marriages, MarriageNameFields, MarriageStatus, uses);
  // Number 0 is cleared after counting, so it never shows uses.
  uses[0] = 0;
  return uses;
}

}  // namespace talven::db
