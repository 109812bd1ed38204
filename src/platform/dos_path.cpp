#include "platform/dos_path.h"

namespace talven {

namespace {

char foldLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

DosPath parseDosPath(std::string_view path) {
  DosPath result;
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) {
    result.drive = static_cast<char>(path[0] & ~0x20);
    result.rooted = true;
    path.remove_prefix(2);
  }
  if (!path.empty() && isSeparator(path.front())) result.rooted = true;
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

bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldLetter(a[i]) != foldLetter(b[i])) return false;
  }
  return true;
}

std::string lowerCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = foldLetter(c);
  return result;
}

bool hasUpperCaseLetter(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace talven
