#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

// The starter dictionary built into talven-db: tools/starter_dictionary.txt
// as committed, UTF-8 with LF line ends.
std::string_view starterDictionary();

// The largest dictionary file the commands read. At one line for each of
// the 65,535 names a database can hold, 16 characters of up to three
// UTF-8 bytes each, a dictionary stays under 4 MB; anything much larger is
// not a dictionary, and is refused before a byte of it is read.
inline constexpr std::int64_t MaxDictionaryBytes = 8 * 1024 * 1024;

// talven-db capitalise: every line of in as loading capitalises a name
// (capitaliseNames: whether the first letter is forced to a capital). A
// line that is UTF-8 goes through code page 437 and comes back as UTF-8;
// any other line is taken as code page 437 bytes and printed as such. One
// line out for every line in. A line longer than 16 characters is cut as
// the name field cuts it, and a line with a character code page 437 lacks
// is printed unchanged; each is said on err. Exit status 0, or 1 when a
// line was cut or printed unchanged.
int capitaliseLines(std::istream& in, std::ostream& out, std::ostream& err, bool capitaliseNames);

// talven-db dictionary DIR --check: the lines of DIR's TALVEN.DCT that are
// longer than 16 characters, that give one name different letter cases,
// that hold a character code page 437 lacks, or that match no name of the
// database (as the program matches them). Exit status 0 when there is
// nothing to report, 1 with one line per problem, 2 when the directory,
// the dictionary or the names cannot be read or the dictionary is not a
// text file of a dictionary's size.
int checkDictionary(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err);

// talven-db dictionary DIR --suggest: for every name that loads with an
// accented capital after its first letter (MÜLLER loads as MÜller), the
// line that spells it as usual (Müller), UTF-8, one per line and in the
// order of the name list, leaving out what TALVEN.DCT already says. Exit
// status 0, or 2 as for checkDictionary.
int suggestDictionary(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err);

// talven-db dictionary DIR --install [--from FILE]: adds the starter lines
// (or FILE's) to DIR's TALVEN.DCT, each unless the file already has a line
// for that name apart from letter case; the file keeps its encoding and
// line ends (a new one is UTF-8 with CR LF). The new file is written
// beside the old one and takes its place in one step, under the directory
// lock. from: nullptr for the starter lines. Exit status 0 when done (or
// nothing was missing), 1 when the lock or the write failed (the old file
// unchanged), 2 as for checkDictionary or when DIR holds no database.
int installDictionary(FileSystem& fs, std::string_view dir, const std::string* from,
                      std::ostream& out, std::ostream& err);

}  // namespace talven::db
