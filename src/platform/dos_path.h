#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talven {

// A DOS-style path taken apart: an optional drive letter, whether it starts
// at a root, and its components. Backslash and slash both separate; empty
// components (doubled or trailing separators) are dropped.
struct DosPath {
  char drive = 0;  // 'A' to 'Z', or 0 when the path names no drive
  // True for a leading separator and for every path with a drive: "X:FOO"
  // counts from the drive's root, since the program keeps no current
  // directory per drive.
  bool rooted = false;
  bool trailingSeparator = false;
  std::vector<std::string> components;
};

DosPath parseDosPath(std::string_view path);

bool isSeparator(char c);
bool hasUpperCaseLetter(std::string_view text);

}  // namespace talven
