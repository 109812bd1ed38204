#include "review/dictionary.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/cp437.h"
#include "review/review.h"

namespace talven {

namespace {

constexpr std::size_t NameLength = 16;

// Capital, small.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> AccentedPairs = {{
    {128, 135},
    {154, 129},
    {144, 130},
    {142, 132},
    {143, 134},
    {146, 145},
    {153, 148},
    {165, 164},
}};

Outcome readWholeFile(FileSystem& fs, const std::string& path, std::string& contents) {
  std::string error;
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return Outcome::failure(error);
  const std::int64_t size = file->size();
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  const std::int64_t got = size < 0 ? -1 : file->readAt(0, bytes);
  if (got < 0) return Outcome::failure(file->error());
  contents.assign(bytes.begin(), bytes.begin() + got);
  file->close();
  return Outcome::proceed();
}

// Decodes one UTF-8 character at text[i]; false when the bytes are not
// UTF-8 (overlong forms, surrogates and values beyond U+10FFFF included).
bool decodeUtf8(std::string_view text, std::size_t& i, char32_t& ch) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  if (lead < 0x80) {
    ch = lead;
    ++i;
    return true;
  }
  const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                    : (lead & 0xF0) == 0xE0        ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                   : 0;
  if (extra == 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
  ch = lead & (0x3F >> extra);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(extra); ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    ch = (ch << 6) | (next & 0x3F);
  }
  constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
  if (ch < Least[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

bool isUtf8(std::string_view text) {
  char32_t ch = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!decodeUtf8(text, i, ch)) return false;
  }
  return true;
}

DictionaryLine convertLine(std::string_view line, int number, bool utf8) {
  DictionaryLine out;
  out.number = number;
  if (!utf8) {
    out.text = std::string(line);
    return out;
  }
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t start = i;
    char32_t ch = 0;
    decodeUtf8(line, i, ch);  // the whole file was checked
    const int byte = ch < 0x80 ? static_cast<int>(ch) : cp437::fromUnicode(ch);
    if (byte < 0) {
      out.usable = false;
      out.missing = std::string(line.substr(start, i - start));
      out.text.clear();
      return out;
    }
    out.text += static_cast<char>(byte);
  }
  return out;
}

std::uint8_t foldBasic(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c;
}

// The text as the sort compares it: 16 bytes, blank-filled, A-Z folded.
std::array<std::uint8_t, NameLength> sortKey(std::string_view text) {
  std::array<std::uint8_t, NameLength> key;
  for (std::size_t i = 0; i < NameLength; ++i) {
    key[i] = foldBasic(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
  }
  return key;
}

std::array<std::uint8_t, NameLength> sortKey(const NameRecord& record) {
  return sortKey(std::string_view(record.name, NameLength));
}

bool isSorted(const NameTable& table, std::int32_t n) {
  for (std::int32_t p = 2; p <= n; ++p) {
    if (sortKey(table.get(p)) < sortKey(table.get(p - 1))) return false;
  }
  return true;
}

// The first name in table order equal to key apart from A-Z case. In a run
// the table is in alphabetical order by that very key here (the dictionary
// comes right after the sort and changes letter case only), so the first
// equal name is the lower bound of a binary search; a table in any other
// order is searched from its start.
std::int32_t findFirstEqual(const NameTable& table, std::int32_t n, bool sorted,
                            const std::array<std::uint8_t, NameLength>& key) {
  if (!sorted) {
    for (std::int32_t p = 1; p <= n; ++p) {
      if (sortKey(table.get(p)) == key) return p;
    }
    return 0;
  }
  std::int32_t low = 1, high = n + 1;
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    if (sortKey(table.get(middle)) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low <= n && sortKey(table.get(low)) == key ? low : 0;
}

// Equal apart from the case of A-Z and of the eight accented pairs.
bool equalAccentFolded(const NameRecord& record, const std::array<std::uint8_t, NameLength>& key) {
  for (std::size_t i = 0; i < NameLength; ++i) {
    const std::uint8_t c = lowerAccented(foldBasic(static_cast<std::uint8_t>(record.name[i])));
    if (c != lowerAccented(key[i])) return false;
  }
  return true;
}

// Gives the first matching name the line's form; the position of a name
// whose spelling that changed, else 0. A line with an accented letter that
// matches nothing by the sort's folding is tried once more with the
// accented pairs folded too (MÜller meets the line Müller), over the names
// that hold such a letter, in table order.
std::int32_t applyLine(std::string_view line, NameTable& table, std::int32_t n, bool sorted,
                       const std::vector<std::int32_t>& accentedNames) {
  std::string text(line.substr(0, NameLength));
  text.resize(NameLength, ' ');
  const auto key = sortKey(text);
  std::int32_t position = findFirstEqual(table, n, sorted, key);
  if (position < 1 && hasAccentedLetter(text)) {
    for (std::int32_t p : accentedNames) {
      if (equalAccentFolded(table.get(p), key)) {
        position = p;
        break;
      }
    }
  }
  if (position < 1) return 0;
  NameRecord record = table.get(position);
  if (nameField(record) == text) return 0;
  setName(record, text);
  table.put(position, record);
  return position;
}

}  // namespace

std::uint8_t lowerAccented(std::uint8_t byte) {
  for (auto [capital, small] : AccentedPairs) {
    if (byte == capital) return small;
  }
  return byte;
}

bool hasAccentedLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return std::any_of(AccentedPairs.begin(), AccentedPairs.end(),
                       [&](auto pair) { return byte == pair.first || byte == pair.second; });
  });
}

std::string accentFixFor(std::string_view name) {
  std::string fixed(name);
  bool changed = false;
  for (std::size_t i = 1; i < fixed.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(fixed[i]);
    if (lowerAccented(byte) != byte) {
      fixed[i] = static_cast<char>(lowerAccented(byte));
      changed = true;
    }
  }
  return changed ? fixed : std::string();
}

DictionaryText parseDictionary(std::string_view contents) {
  DictionaryText parsed;
  std::string_view rest = contents;
  // ASCII reads the same either way; only text beyond it tells the two
  // apart, and code page 437 text is hardly ever valid UTF-8 by chance.
  parsed.utf8 = isUtf8(rest);
  if (parsed.utf8 && rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  int number = 0;
  while (!rest.empty()) {
    ++number;
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Lines end in CR LF; a dictionary edited on Linux ends them in LF alone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) parsed.lines.push_back(convertLine(line, number, parsed.utf8));
  }
  return parsed;
}

Outcome applyDictionary(FileSystem& fs, const std::string& databaseDir, NameTable& table,
                        std::int32_t n, std::vector<DictionaryUse>* uses, bool* found) {
  const std::string path = databaseDir + "TALVEN.DCT";
  const bool present = fs.fileExists(path);
  if (found != nullptr) *found = present;
  if (!present) return Outcome::proceed();
  std::string contents;
  Outcome out = readWholeFile(fs, path, contents);
  if (!out.proceeds()) return out;
  const DictionaryText dictionary = parseDictionary(contents);
  const bool sorted = isSorted(table, n);
  std::vector<std::int32_t> accentedNames;
  for (std::int32_t p = 1; p <= n; ++p) {
    if (hasAccentedLetter(nameField(table.get(p)))) accentedNames.push_back(p);
  }
  for (const DictionaryLine& line : dictionary.lines) {
    if (!line.usable) continue;
    const std::int32_t changed = applyLine(line.text, table, n, sorted, accentedNames);
    if (changed > 0 && uses != nullptr) uses->push_back({changed, line.number});
  }
  return Outcome::proceed();
}

}  // namespace talven
