#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"
#include "screen/pictures.h"
#include "tally/database_files.h"

namespace talven {

std::int32_t lookUpNewNumber(const NameTable& table, std::int32_t names, std::uint16_t number) {
  if (number > names) return 0;
  return table.get(number).newNumber;
}

std::array<std::uint8_t, 2> packNameNumber(std::int32_t value) {
  return {static_cast<std::uint8_t>(value % 256), static_cast<std::uint8_t>(value / 256 % 256)};
}

void clearSpecialValue(std::span<std::uint8_t> field) {
  static constexpr std::uint8_t four[] = {0, 0, 0, 2};
  static constexpr std::uint8_t three[] = {0, 0, 2};
  if (field.size() == 4) {
    if (std::equal(field.begin(), field.end(), four)) std::fill(field.begin(), field.end(), 0);
  } else if (field.size() == 3) {
    if (std::equal(field.begin(), field.end(), three)) std::fill(field.begin(), field.end(), 0);
  }
}

namespace {

// The four- and three-byte fields of each record that may hold the special
// value; everything not listed here or among the name fields is copied.
struct Field {
  int offset;
  int width;
};

// A file's record layout, fixed when the program is built, so that the
// translation of the millions of fields compiles to straight-line code.
template <std::size_t NameFields, std::size_t SpecialFields>
struct RecordLayout {
  const char* baseName;  // "INDIV2" or "MARR2"
  const char* title;
  int length;
  int statusOffset;
  std::array<int, NameFields> nameFields;
  std::array<Field, SpecialFields> specialFields;
};

constexpr RecordLayout<individualNameFields.size(), 7> individualLayout{
    "INDIV2",
    "Establishing the new INDIV2.DAT",
    IndividualRecordLength,
    IndividualStatusOffset,
    individualNameFields,
    {{{11, 4}, {23, 4}, {35, 4}, {47, 4}, {59, 3}, {64, 3}, {69, 3}}}};
constexpr RecordLayout<marriageNameFields.size(), 2> marriageLayout{
    "MARR2",
    "Establishing the new MARR2.DAT",
    MarriageRecordLength,
    MarriageStatusOffset,
    marriageNameFields,
    {{{6, 4}, {18, 3}}}};

// The bytes written for every possible field value, as packNameNumber
// gives them and as a little-endian number, looked up once per pass so that
// each of the millions of fields costs one load, one lookup and one store.
using PackedNumbers = std::vector<std::uint16_t>;

PackedNumbers packAllNumbers(const NameTable& table, std::int32_t names) {
  static_assert(std::endian::native == std::endian::little);
  PackedNumbers packed(65536);
  for (std::size_t v = 0; v < packed.size(); ++v) {
    auto bytes = packNameNumber(lookUpNewNumber(table, names, static_cast<std::uint16_t>(v)));
    packed[v] = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  }
  return packed;
}

// clearSpecialValue for a field of the layout, without a branch: the
// fields hold all sorts of values, and a mispredicted branch per field
// would cost more than the field's whole translation.
template <int Width>
void clearSpecialField(std::uint8_t* field) {
  static_assert(Width == 3 || Width == 4);
  std::uint32_t value = 0;
  std::memcpy(&value, field, Width);
  // 0,0,0,2 and 0,0,2 read as little-endian numbers.
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint32_t Special = std::uint32_t{2} << (8 * (Width - 1));
  value = value == Special ? 0 : value;
  std::memcpy(field, &value, Width);
}

// A live record translated in place; a deleted one stays byte for byte.
template <const auto& Layout>
void translateRecord(std::uint8_t* record, const PackedNumbers& packed) {
  if (record[Layout.statusOffset] == 'D') return;
  for (int offset : Layout.nameFields) {
    std::uint16_t number = 0;
    std::memcpy(&number, record + offset, 2);
    std::memcpy(record + offset, &packed[number], 2);
  }
  for (const Field& f : Layout.specialFields) {
    if (f.width == 4) {
      clearSpecialField<4>(record + f.offset);
    } else {
      clearSpecialField<3>(record + f.offset);
    }
  }
}

// The two files of one pass, closed together.
struct FilePair {
  std::string fromPath;
  std::string toPath;
  std::unique_ptr<File> from;
  std::unique_ptr<File> to;
  // The new file's bytes hashed as they are written, from its start on;
  // a write anywhere else leaves the fingerprint untaken.
  FingerprintHasher written;
  std::uint64_t hashedTo = 0;
  bool inOrder = true;
};

template <class Layout>
Outcome openPair(FileSystem& fs, const std::string& dir, const Layout& layout, FilePair& files) {
  files.fromPath = databasePath(dir, std::string(layout.baseName) + ".DAT");
  files.toPath = databasePath(dir, std::string(layout.baseName) + ".NEW");
  std::string error;
  files.from = fs.open(files.fromPath, OpenMode::Read, error);
  if (!files.from) return Outcome::failure(error);
  // Written from empty, so nothing of an earlier run survives behind the
  // new records.
  files.to = fs.open(files.toPath, OpenMode::Truncate, error);
  if (!files.to) return Outcome::failure(error);
  return Outcome::proceed();
}

std::string shortFileMessage(const std::string& path, std::uint64_t record) {
  if (record <= 1) return path + " ends inside its header record.";
  return path + " ends before record " + std::to_string(record) + ", which its header counts.";
}

// Reads exactly buffer.size() bytes at offset; records are counted from 1,
// the header being record 1.
Outcome readFully(FilePair& files, std::uint64_t offset, std::span<std::uint8_t> buffer,
                  std::uint64_t firstRecord, std::uint64_t recordLength) {
  std::int64_t got = files.from->readAt(offset, buffer);
  if (got < 0) return Outcome::failure(files.from->error());
  if (static_cast<std::uint64_t>(got) < buffer.size()) {
    std::uint64_t missing = firstRecord + static_cast<std::uint64_t>(got) / recordLength;
    return Outcome::failure(shortFileMessage(files.fromPath, missing));
  }
  return Outcome::proceed();
}

Outcome writeAll(FilePair& files, std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (!files.to->writeAt(offset, data)) return Outcome::failure(files.to->error());
  if (offset == files.hashedTo) {
    files.written.add(data.data(), data.size());
    files.hashedTo += data.size();
  } else {
    files.inOrder = false;
  }
  return Outcome::proceed();
}

constexpr std::int32_t RecordsPerChunk = 4096;

// The header and records 2..count+1, a chunk of records per read and write.
template <const auto& Layout>
Outcome copyRecords(FilePair& files, const NameTable& table, std::int32_t names, std::int32_t count,
                    ProgressMeter& meter) {
  const auto& layout = Layout;
  const auto length = static_cast<std::uint64_t>(layout.length);
  const PackedNumbers packed = packAllNumbers(table, names);
  std::vector<std::uint8_t> buffer(length * RecordsPerChunk);
  std::span<std::uint8_t> header(buffer.data(), length);
  if (Outcome o = readFully(files, 0, header, 1, length); !o.proceeds()) return o;
  if (Outcome o = writeAll(files, 0, header); !o.proceeds()) return o;
  meter.begin(count);
  for (std::int32_t first = 1; first <= count; first += RecordsPerChunk) {
    std::int32_t records = std::min(RecordsPerChunk, count - first + 1);
    std::span<std::uint8_t> chunk(buffer.data(), length * static_cast<std::uint64_t>(records));
    std::uint64_t offset = length * static_cast<std::uint64_t>(first);
    if (Outcome o = readFully(files, offset, chunk, static_cast<std::uint64_t>(first) + 1, length);
        !o.proceeds()) {
      return o;
    }
    for (std::int32_t r = 0; r < records; ++r) {
      meter.step(first + r);
      translateRecord<Layout>(chunk.data() + length * static_cast<std::uint64_t>(r), packed);
    }
    if (Outcome o = writeAll(files, offset, chunk); !o.proceeds()) return o;
  }
  return Outcome::proceed();
}

// Whatever follows the counted records (records the header does not count,
// a partial last record) goes unchanged to the end of the new file.
template <class Layout>
Outcome copyTail(const Layout& layout, FilePair& files, std::int32_t count) {
  std::int64_t size = files.from->size();
  if (size < 0) return Outcome::failure(files.from->error());
  std::uint64_t offset =
      static_cast<std::uint64_t>(layout.length) * (static_cast<std::uint64_t>(count) + 1);
  if (offset >= static_cast<std::uint64_t>(size)) return Outcome::proceed();
  std::vector<std::uint8_t> buffer(1 << 20);
  while (offset < static_cast<std::uint64_t>(size)) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), static_cast<std::uint64_t>(size) - offset));
    std::span<std::uint8_t> part(buffer.data(), want);
    std::int64_t got = files.from->readAt(offset, part);
    if (got < 0) return Outcome::failure(files.from->error());
    if (got == 0) break;
    if (Outcome o = writeAll(files, offset, part.first(static_cast<std::size_t>(got)));
        !o.proceeds()) {
      return o;
    }
    offset += static_cast<std::uint64_t>(got);
  }
  return Outcome::proceed();
}

Outcome closePair(FilePair& files) {
  bool toClosed = files.to->close();
  bool fromClosed = files.from->close();
  if (!toClosed) return Outcome::failure(files.to->error());
  if (!fromClosed) return Outcome::failure(files.from->error());
  return Outcome::proceed();
}

template <const auto& Layout>
Outcome rewriteFile(const FilePhase& phase, const NameTable& table, std::int32_t names,
                    std::int32_t count) {
  const auto& layout = Layout;
  Outcome begun = beginPhase(phase.term, phase.settings, layout.title);
  if (!begun.proceeds()) return begun;
  count = std::max(count, 0);  // a negative header count announces no records
  FilePair files;
  if (Outcome o = openPair(phase.fs, phase.databaseDir, layout, files); !o.proceeds()) return o;
  ProgressMeter meter(phase.term);
  if (Outcome o = copyRecords<Layout>(files, table, names, count, meter); !o.proceeds()) return o;
  if (Outcome o = copyTail(layout, files, count); !o.proceeds()) return o;
  // The commit flushes the new file; its data can be on the way to the disk
  // while the rest of the rewrite runs.
  files.to->startWriteback();
  Outcome closed = closePair(files);
  if (closed.proceeds() && phase.written != nullptr) {
    *phase.written = files.inOrder ? files.written.finish() : FileFingerprint{};
  }
  return closed;
}

}  // namespace

Outcome rewriteIndividuals(const FilePhase& phase, const NameTable& table, std::int32_t names,
                           std::int32_t individuals) {
  return rewriteFile<individualLayout>(phase, table, names, individuals);
}

Outcome rewriteMarriages(const FilePhase& phase, const NameTable& table, std::int32_t names,
                         std::int32_t marriages) {
  return rewriteFile<marriageLayout>(phase, table, names, marriages);
}

}  // namespace talven
