#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db_format.h"
#include "platform/file_system.h"

namespace talven::db {

// One file read whole: its announced count, the records present and any
// problems found with its size.
template <std::size_t Length>
struct FileImage {
  std::int64_t count = 0;
  std::vector<std::array<std::uint8_t, Length>> records;  // items 1.. in order
  std::vector<std::uint8_t> header;
};

// The three files of a database directory, read without changing them.
struct DatabaseImage {
  FileImage<NameLength> names;
  FileImage<IndividualLength> individuals;
  FileImage<MarriageLength> marriages;
  std::vector<std::string> problems;  // one line each
};

// False with a message when a file cannot be opened or read; problems of
// content (short headers, counts that differ from the records present)
// go to image.problems. extension: ".DAT", or ".OLD" for the set kept by a
// rewrite.
bool loadDatabase(FileSystem& fs, std::string_view dir, DatabaseImage& image, std::string& error,
                  std::string_view extension = ".DAT");

// How many live individuals and marriages refer to each name 0..count (an
// entry per name; numbers above count are not counted).
std::vector<std::uint32_t> useCounts(const DatabaseImage& image);

}  // namespace talven::db
