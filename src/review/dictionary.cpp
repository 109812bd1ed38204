#include "review/dictionary.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/ascii_case.h"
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

// The same sixteen bytes as a table: whether a byte is one of them. Every
// name of the table is tested once each time the dictionary is applied.
constexpr std::array<bool, 256> AccentedBytes = [] {
  std::array<bool, 256> bytes{};
  for (auto [capital, small] : AccentedPairs) bytes[capital] = bytes[small] = true;
  return bytes;
}();

Outcome readWholeFile(FileSystem& fs, const std::string& path, std::string& contents) {
  std::string error;
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return Outcome::failure(error);
  const std::int64_t size = file->size();
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  const std::int64_t got = size < 0 ? -1 : file->readAt(0, bytes);
  if (got < 0) return Outcome::failure(file->error());
  contents.assign(bytes.begin(), bytes.begin() + got);
  closeAfterReading(*file);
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

// The text as the sort compares it: 16 bytes, blank-filled, A-Z folded.
std::array<std::uint8_t, NameLength> sortKey(std::string_view text) {
  std::array<std::uint8_t, NameLength> key;
  for (std::size_t i = 0; i < NameLength; ++i) {
    key[i] = asciiLower(i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '});
  }
  return key;
}

// A sort key as two numbers, the first eight bytes high: the numbers
// compare as the bytes do, without a call per comparison.
struct PackedKey {
  std::uint64_t high = 0, low = 0;
  auto operator<=>(const PackedKey&) const = default;
};

PackedKey pack(const std::array<std::uint8_t, NameLength>& key) {
  PackedKey packed;
  for (std::size_t i = 0; i < 8; ++i) {
    packed.high = packed.high << 8 | key[i];
    packed.low = packed.low << 8 | key[i + 8];
  }
  return packed;
}

// What the lines are looked up by, made in one pass over the table.
//
// The first try: every name's sort key, kept up to date as lines change
// names. In a run the table is in alphabetical order by that very key here
// (the dictionary comes right after the sort), so the first equal name is
// the lower bound of a binary search; a table in any other order is
// searched from its start.
//
// The second try of a line with an accented letter, with the accented
// pairs folded too (MÜller meets the line Müller): the names that hold
// such a letter, by that key, each key with the first such name in table
// order. A line changes a name only into its own form, which has that
// same key and the same accented letters, so this part never changes
// while the dictionary is applied.
class NameIndex {
 public:
  NameIndex(const NameTable& table, std::int32_t names)
      : keys_(static_cast<std::size_t>(names) + 1) {
    for (std::int32_t p = 1; p <= names; ++p) {
      const NameRecord record = table.get(p);
      const std::string_view field(record.name, NameLength);
      keys_[static_cast<std::size_t>(p)] = pack(sortKey(field));
      if (p > 1 && keys_[static_cast<std::size_t>(p)] < keys_[static_cast<std::size_t>(p) - 1]) {
        sorted_ = false;
      }
      if (hasAccentedLetter(field)) accented_.emplace_back(accentFoldedKey(field), p);
    }
    std::sort(accented_.begin(), accented_.end());
  }

  // The first name in table order equal to key apart from A-Z case, else 0.
  std::int32_t firstEqual(const std::array<std::uint8_t, NameLength>& key) const {
    const PackedKey wanted = pack(key);
    const auto names = keys_.begin() + 1;
    const auto at = sorted_ ? std::lower_bound(names, keys_.end(), wanted)
                            : std::find(names, keys_.end(), wanted);
    return at != keys_.end() && *at == wanted ? static_cast<std::int32_t>(at - keys_.begin()) : 0;
  }

  // The first name in table order with this key of the second try, else 0.
  std::int32_t firstAccentEqual(const std::string& key) const {
    const auto at = std::lower_bound(accented_.begin(), accented_.end(), std::make_pair(key, 0));
    return at != accented_.end() && at->first == key ? at->second : 0;
  }

  void changed(std::int32_t position, std::string_view text) {
    keys_[static_cast<std::size_t>(position)] = pack(sortKey(text));
  }

 private:
  std::vector<PackedKey> keys_;  // element p for name p; element 0 unused
  bool sorted_ = true;
  std::vector<std::pair<std::string, std::int32_t>> accented_;  // (key, position), sorted
};

// Gives the first matching name the line's form; the position of a name
// whose spelling that changed, else 0. A line with an accented letter that
// matches nothing by the sort's folding is tried once more with the
// accented pairs folded too, over the names that hold such a letter, in
// table order.
std::int32_t applyLine(std::string_view line, NameTable& table, NameIndex& index) {
  std::string text(line.substr(0, NameLength));
  text.resize(NameLength, ' ');
  std::int32_t position = index.firstEqual(sortKey(text));
  if (position < 1 && hasAccentedLetter(text)) {
    position = index.firstAccentEqual(accentFoldedKey(text));
  }
  if (position < 1) return 0;
  NameRecord record = table.get(position);
  if (std::string_view(record.name, NameLength) == text) return 0;
  setName(record, text);
  table.put(position, record);
  index.changed(position, text);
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
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return AccentedBytes[static_cast<std::uint8_t>(c)]; });
}

std::string dictionaryKey(std::string_view text) {
  const auto key = sortKey(text);
  return std::string(key.begin(), key.end());
}

std::string accentFoldedKey(std::string_view text) {
  std::string key = dictionaryKey(text);
  for (char& c : key) c = static_cast<char>(lowerAccented(static_cast<std::uint8_t>(c)));
  return key;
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
                        std::int32_t names, std::vector<DictionaryUse>* uses, bool* found) {
  const std::string path = databaseDir + "TALVEN.DCT";
  const bool present = fs.fileExists(path);
  if (found != nullptr) *found = present;
  if (!present) return Outcome::proceed();
  std::string contents;
  Outcome out = readWholeFile(fs, path, contents);
  if (!out.proceeds()) return out;
  const DictionaryText dictionary = parseDictionary(contents);
  NameIndex index(table, names);
  for (const DictionaryLine& line : dictionary.lines) {
    if (!line.usable) continue;
    const std::int32_t changed = applyLine(line.text, table, index);
    if (changed > 0 && uses != nullptr) uses->push_back({changed, line.number});
  }
  return Outcome::proceed();
}

}  // namespace talven
