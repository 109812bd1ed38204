#include "tally/tally.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/record_io.h"
#include "tally/capitalise.h"
#include "tally/database_files.h"

namespace talven {

namespace {

std::string fileLine(const std::string& path) {
  return "\nFile: " + path;
}

std::string counted(std::int64_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// A header with a minus sign announces no items: the passes then read
// nothing, exactly as for the count 0.
std::int32_t announced(std::int32_t count) {
  return count < 0 ? 0 : count;
}

std::string truncatedMessage(const char* file, const std::string& path, std::int64_t items,
                             std::int64_t present, const char* singular, const char* plural) {
  return std::string(file) + " announces " + counted(items, singular, plural) + " but holds only " +
         std::to_string(present) + "." + fileLine(path);
}

Outcome readFailure(const File& file) {
  return Outcome::failure(file.error());
}

// Opens path and reads its 21-byte header into count; the file stays open
// in file for the pass that follows.
Outcome openWithHeader(FileSystem& fs, const std::string& path, std::unique_ptr<File>& file,
                       std::int32_t& count) {
  std::string error;
  file = fs.open(path, OpenMode::Read, error);
  if (!file) return Outcome::failure(error);
  std::array<std::uint8_t, HeaderCountLength> header{};
  std::int64_t got = file->readAt(0, header);
  if (got < 0) return readFailure(*file);
  if (got < HeaderCountLength) return Outcome::failure(shortHeaderMessage(path, got));
  count = announced(parseItemCount(header));
  return Outcome::proceed();
}

// A read of an item that did not give the whole record: the system's
// reason, or the file ending inside or before it.
Outcome itemFailure(ReadStatus status, const RecordReader& reader, std::string truncated) {
  return Outcome::failure(status == ReadStatus::Error ? reader.error() : std::move(truncated));
}

// Starts a reader's fingerprint, if one is asked for: the header (record
// 0) is read through it first, so that its reads run from the file's start.
// A file that ends inside it now was changed since it was opened; the
// item reads that follow report that.
Outcome beginFingerprint(RecordReader& reader, std::span<std::uint8_t> record,
                         const FileFingerprint* fingerprint) {
  if (fingerprint == nullptr) return Outcome::proceed();
  reader.takeFingerprint();
  if (reader.read(0, record) == ReadStatus::Error) return Outcome::failure(reader.error());
  return Outcome::proceed();
}

Outcome finishFingerprint(RecordReader& reader, FileFingerprint* fingerprint) {
  if (fingerprint != nullptr && !reader.finishFingerprint(*fingerprint)) {
    return Outcome::failure(reader.error());
  }
  return Outcome::proceed();
}

Outcome readNames(File& file, const std::string& path, bool capitaliseNames, Progress& progress,
                  NameTable& table, std::int32_t names, FileFingerprint* fingerprint) {
  RecordReader reader(file, NameRecordLength);
  std::array<std::uint8_t, NameRecordLength> bytes{};
  Outcome begun = beginFingerprint(reader, bytes, fingerprint);
  if (!begun.proceeds()) return begun;
  for (std::int32_t i = 1; i <= names; ++i) {
    progress.step(i);
    // Item i is record index i: the header is index 0.
    ReadStatus status = reader.read(static_cast<std::uint64_t>(i), bytes);
    if (status != ReadStatus::Ok) {
      return itemFailure(status, reader,
                         truncatedMessage("NAME2.DAT", path, names, i - 1, "name", "names"));
    }
    // Capitalised in a copy of the file's field, all 17 bytes of it: the
    // rules look at the character after the 16th, which the table drops.
    std::string_view text = nameText(bytes);
    std::array<char, NameTextLength> name{};
    std::copy(text.begin(), text.end(), name.begin());
    std::size_t length = capitaliseInPlace(name.data(), text.size(), capitaliseNames);
    NameRecord record = emptyNameRecord();
    setName(record, std::string_view(name.data(), length));
    record.oldNumber = i;
    table.put(i, record);
  }
  return finishFingerprint(reader, fingerprint);
}

// The uses of every possible name number, counted in a flat array during a
// pass and added to the table once at its end; numbers 0 and above the
// name count refer to no name and are not added.
class UseCounts {
 public:
  UseCounts() : uses_(std::size_t{1} << 16, 0) {}
  void count(const std::uint8_t* record, int offset) {
    auto at = static_cast<std::size_t>(offset);
    ++uses_[static_cast<std::size_t>(record[at] | record[at + 1] << 8)];
  }
  void addTo(NameTable& table, std::int32_t names) const {
    const auto last = static_cast<std::size_t>(std::min<std::int32_t>(names, 65535));
    for (std::size_t number = 1; number <= last; ++number) {
      if (uses_[number] == 0) continue;
      const auto index = static_cast<std::int32_t>(number);
      NameRecord record = table.get(index);
      record.useCount += uses_[number];
      table.put(index, record);
    }
  }

 private:
  std::vector<std::int32_t> uses_;
};

// One counting pass over a file of records, its layout fixed when the
// program is built so that the name fields of each record are read by
// straight-line code.
template <const auto& NameFields>
struct UsePass {
  const char* file;
  std::size_t recordLength;
  int statusOffset;
  const char* singular;
  const char* plural;
};

template <const auto& NameFields>
Outcome countUses(const TallyPhase& phase, const UsePass<NameFields>& pass, std::int32_t names,
                  std::int32_t items, FileFingerprint* fingerprint) {
  NameTable& table = phase.table;
  Progress& progress = phase.progress;
  progress.begin(items);
  std::string path = phase.databaseDir + pass.file;
  std::string error;
  std::unique_ptr<File> file = phase.fs.open(path, OpenMode::Read, error);
  if (!file) return Outcome::failure(error);
  RecordReader reader(*file, pass.recordLength);
  std::vector<std::uint8_t> header(pass.recordLength);
  Outcome begun = beginFingerprint(reader, header, fingerprint);
  if (!begun.proceeds()) return begun;
  UseCounts uses;
  for (std::int32_t r = 1; r <= items; ++r) {
    progress.step(r);
    // Looked at where it lies in the reader's buffer: the pass only reads it.
    const std::uint8_t* record = nullptr;
    ReadStatus status = reader.view(static_cast<std::uint64_t>(r), record);
    if (status != ReadStatus::Ok) {
      // What was counted stays counted, as when each use went to the
      // table at once.
      uses.addTo(table, names);
      return itemFailure(
          status, reader,
          truncatedMessage(pass.file, path, items, r - 1, pass.singular, pass.plural));
    }
    if (isDeleted({record, pass.recordLength}, pass.statusOffset)) continue;
    for (int offset : NameFields) uses.count(record, offset);
  }
  Outcome fingerprinted = finishFingerprint(reader, fingerprint);
  closeAfterReading(*file);
  uses.addTo(table, names);
  return fingerprinted;
}

}  // namespace

LoadResult loadNames(const TallyPhase& phase, bool capitaliseNames, std::int32_t& names,
                     FileFingerprint* fingerprint) {
  std::string path = phase.databaseDir + "NAME2.DAT";
  std::unique_ptr<File> file;
  std::int32_t count = 0;
  Outcome opened = openWithHeader(phase.fs, path, file, count);
  if (!opened.proceeds()) return {opened, 0};
  // Name numbers and tree links are 16-bit in every file, so more names
  // could never be written back; refuse before anything else happens.
  if (count > MaxNames) {
    return {Outcome::failure("NAME2.DAT announces " + counted(count, "name", "names") +
                             "; this program can handle at most " + std::to_string(MaxNames) + "." +
                             fileLine(path)),
            0};
  }
  std::int16_t created = phase.table.create(count);
  if (created < 0) return {Outcome::silent(), created};
  names = count;
  phase.progress.begin(count);
  Outcome read =
      readNames(*file, path, capitaliseNames, phase.progress, phase.table, count, fingerprint);
  if (!read.proceeds()) return {read, 0};
  closeAfterReading(*file);
  return {};
}

Outcome readUseCounts(FileSystem& fs, const std::string& databaseDir, std::int32_t& individuals,
                      std::int32_t& marriages) {
  std::string error;
  std::int32_t count = 0;
  if (!readItemCount(fs, databaseDir + "INDIV2.DAT", count, error)) return Outcome::failure(error);
  individuals = announced(count);
  if (!readItemCount(fs, databaseDir + "MARR2.DAT", count, error)) return Outcome::failure(error);
  marriages = announced(count);
  return Outcome::proceed();
}

Outcome countIndividualUses(const TallyPhase& phase, std::int32_t names, std::int32_t individuals,
                            FileFingerprint* fingerprint) {
  const UsePass<individualNameFields> pass{"INDIV2.DAT", IndividualRecordLength,
                                           IndividualStatusOffset, "individual", "individuals"};
  return countUses(phase, pass, names, announced(individuals), fingerprint);
}

Outcome countMarriageUses(const TallyPhase& phase, std::int32_t names, std::int32_t marriages,
                          FileFingerprint* fingerprint) {
  const UsePass<marriageNameFields> pass{"MARR2.DAT", MarriageRecordLength, MarriageStatusOffset,
                                         "marriage", "marriages"};
  return countUses(phase, pass, names, announced(marriages), fingerprint);
}

const char* sortErrorMessage(std::int16_t code) {
  switch (code) {
    case -1:
      return "Array unsuitable for sorting.";
    case -2:
      return "Not enough memory.";
    case -3:
      return "Insufficient workspace allocated.";
    case -4:
      return "Arrary bounds error.";
    default:
      return "Unidentified error in sorting.";
  }
}

}  // namespace talven
