#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven::db {

enum class SimilarFormat { Text, Csv };

// Exit statuses of the report.
inline constexpr int SimilarDone = 0;
inline constexpr int SimilarDamaged = 1;
inline constexpr int SimilarUnreadable = 2;

// Reads the database in dir without changing it, counts the uses of each
// name by the live individuals and marriages, and prints the groups of
// names that are likely spellings of one name (the rules of
// review/similar_names.h), the group with the most uses first and in each
// group the most-used spelling first. Name 1, the root of the name tree, is
// left out. The names are shown as stored, in UTF-8.
//   Text: one line per name, "name  uses" in aligned columns, a blank line
//   between groups, then a line with the number of groups.
//   Csv: "group,name,uses" and a record per name, RFC 4180 (CRLF, quotes).
// Returns SimilarDone; SimilarDamaged with each problem of the files on err
// (sizes or counts that do not agree) and nothing on out; SimilarUnreadable
// with the reason on err when a file cannot be opened or read.
int reportSimilar(FileSystem& fs, std::string_view dir, SimilarFormat format, std::ostream& out,
                  std::ostream& err);

// The code page 437 text in UTF-8; bytes 1-31 and 127 as the pictures the
// code page gives them, so no control character reaches the terminal.
std::string utf8Text(std::string_view text);

// The field as RFC 4180 wants it: in quotes, with quotes doubled, when it
// holds a comma, a quote, a line break or a leading or trailing blank.
std::string csvField(std::string_view text);

}  // namespace talven::db
