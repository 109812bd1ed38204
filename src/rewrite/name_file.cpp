#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_common.h"
#include "screen/pictures.h"
#include "tally/database_files.h"

namespace talven {

namespace {

// The whole file in memory: record newNumber + 1 for every element. The
// numbers must be 1..namesLeft, each once; anything else would write a name file
// with holes or overwritten names, so the file is not written at all.
bool buildNameFile(Terminal& term, const NameTable& table, std::int32_t namesLeft,
                   std::vector<std::uint8_t>& bytes) {
  const auto length = static_cast<std::size_t>(NameRecordLength);
  bytes.assign(length * (static_cast<std::size_t>(namesLeft) + 1), 0);
  auto header = nameFileHeader(namesLeft);
  std::copy(header.begin(), header.end(), bytes.begin());
  std::vector<bool> taken(static_cast<std::size_t>(namesLeft) + 1, false);
  ProgressMeter meter(term);
  meter.begin(namesLeft);
  for (std::int32_t j = 1; j <= namesLeft; ++j) {
    meter.step(j);
    NameRecord record = table.get(j);
    if (record.newNumber < 1 || record.newNumber > namesLeft) return false;
    auto number = static_cast<std::size_t>(record.newNumber);
    if (taken[number]) return false;
    taken[number] = true;
    auto encoded = encodeNameRecord(static_cast<std::uint16_t>(record.leftLink),
                                    std::string_view(record.name, sizeof record.name),
                                    static_cast<std::uint16_t>(record.rightLink));
    std::copy(encoded.begin(), encoded.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(number * length));
  }
  return true;
}

}  // namespace

Outcome writeNameFile(const FilePhase& phase, const NameTable& table, std::int32_t namesLeft) {
  Outcome begun = beginPhase(phase.term, phase.settings, "Writing the new NAME2.DAT file");
  if (!begun.proceeds()) return begun;
  const std::string path = databasePath(phase.databaseDir, "NAME2.NEW");
  std::vector<std::uint8_t> bytes;
  if (namesLeft < 0 || namesLeft > MaxNames ||
      !buildNameFile(phase.term, table, namesLeft, bytes)) {
    return Outcome::failure(path + " was not written: the new name numbers do not run from 1 to " +
                            std::to_string(namesLeft) + " without a gap.");
  }
  std::string error;
  std::unique_ptr<File> file = phase.fs.open(path, OpenMode::Truncate, error);
  if (!file) return Outcome::failure(error);
  if (!file->writeAt(0, bytes)) return Outcome::failure(file->error());
  // The commit flushes the new file; its data can be on the way already.
  file->startWriteback();
  if (!file->close()) return Outcome::failure(file->error());
  if (phase.written != nullptr) {
    FingerprintHasher hasher;
    hasher.add(bytes.data(), bytes.size());
    *phase.written = hasher.finish();
  }
  return Outcome::proceed();
}

}  // namespace talven
