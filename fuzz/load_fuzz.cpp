// Fuzzes loading, counting and sorting: the input is cut into the three
// database files, which are written to a scratch directory and read the
// way a run reads them. Any crash or sanitizer report is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix_file_system.h"
#include "tally/name_table.h"
#include "tally/tally.h"

namespace {

class NoProgress : public talven::Progress {
 public:
  void begin(std::int32_t) override {}
  void step(std::int32_t) override {}
};

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("talven-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(scratch() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes choose where the input is cut.
  if (size < 2) return 0;
  std::size_t cut1 = std::min<std::size_t>(size - 2, data[0] * 8u);
  std::size_t cut2 = std::min<std::size_t>(size - 2 - cut1, data[1] * 16u);
  const std::uint8_t* rest = data + 2;
  put("NAME2.DAT", rest, cut1);
  put("INDIV2.DAT", rest + cut1, cut2);
  put("MARR2.DAT", rest + cut1 + cut2, size - 2 - cut1 - cut2);

  talven::PosixFileSystem fs;
  NoProgress progress;
  talven::NameTable table;
  std::int32_t names = 0, individuals = 0, marriages = 0;
  const std::string dir = scratch().string() + "/";
  auto loaded = talven::loadNames(fs, dir, data[0] & 1, progress, table, names);
  if (loaded.createError < 0 || !loaded.outcome.proceeds()) return 0;
  if (!talven::readUseCounts(fs, dir, individuals, marriages).proceeds()) return 0;
  if (!talven::countIndividualUses(fs, dir, table, names, individuals, progress).proceeds())
    return 0;
  if (!talven::countMarriageUses(fs, dir, table, names, marriages, progress).proceeds()) return 0;
  table.store().sort(1, names, talven::NameKey);
  return 0;
}
