/*
 * Splits DOS-style paths into drive, root flag and components, treating backslash and slash alike,
 * and tests text for ASCII capitals.
 */
#include "platform/dos_path.h"

#include "platform/ascii_case.h"

namespace talven {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

DosPath parseDosPath(std::string_view path) {
  DosPath result;
  // Only a letter and a colon make a drive, so "1:X" stays one component, while "d:" gives drive
  // 'D', rooted.
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) {
    result.drive = asciiUpper(path[0]);
    result.rooted = true;
    path.remove_prefix(2);
  }
  if (!path.empty() && isSeparator(path.front())) result.rooted = true;
  // Checked after the drive is removed, so "A:\" is trailing but "c:" is not.
  result.trailingSeparator = !path.empty() && isSeparator(path.back());
  std::string current;
  for (char c : path) {
    if (!isSeparator(c)) {
      current.push_back(c);
    } else if (!current.empty()) {
      result.components.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) result.components.push_back(std::move(current));
  return result;
}

bool hasUpperCaseLetter(std::string_view text) {
  for (char c : text) {
    if (isAsciiUpper(c)) return true;
  }
  return false;
}

}  // namespace talven
