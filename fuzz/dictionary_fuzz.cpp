// Fuzzes the dictionary reader: the input is TALVEN.DCT, applied to a small
// table of names that differ in letter case, blanks and odd bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix_file_system.h"
#include "review/review.h"
#include "tally/name_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("talven-dct-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  {
    std::ofstream out(dir / "TALVEN.DCT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const char* names[] = {"Smith", "SMITH", " Smith", "McDonald-Smithfi", "Name", "\xE9t\xE9", ""};
  talven::NameTable table;
  const auto n = static_cast<std::int32_t>(std::size(names));
  table.create(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    talven::NameRecord r = talven::emptyNameRecord();
    talven::setName(r, names[i - 1]);
    r.oldNumber = i;
    table.put(i, r);
  }
  talven::PosixFileSystem fs;
  talven::applyDictionary(fs, dir.string() + "/", table, n);
  return 0;
}
