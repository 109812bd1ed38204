// Fuzzes the dictionary reader. The input is used twice:
//  - as it is, as TALVEN.DCT, applied to a small table of names that differ
//    in letter case, blanks and odd bytes;
//  - as instructions for a text that is valid UTF-8 throughout (random bytes
//    hardly ever are), so that the reader takes its UTF-8 path. That text's
//    lines are worked out here independently and must be what the reader
//    makes of them: the same lines, each converted to code page 437 or,
//    when a character has no form there, marked unusable with that
//    character; then the text is applied like the first.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/posix_file_system.h"
#include "review/dictionary.h"
#include "review/review.h"
#include "tally/name_table.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string utf8Of(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

// Characters from the input: ASCII (line ends included) as it stands, then
// the characters of code page 437, then any character of the BMP, then any
// beyond it; surrogates, which UTF-8 cannot carry, are skipped.
std::vector<char32_t> charactersOf(const std::uint8_t* data, std::size_t size) {
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t lead = data[i++];
    auto next = [&]() -> char32_t { return i < size ? data[i++] : 0; };
    char32_t ch = 0;
    if (lead < 0x80) {
      ch = lead;
    } else if (lead < 0xC0) {
      ch = talven::cp437::toUnicode(static_cast<std::uint8_t>(next()));
    } else if (lead < 0xE0) {
      ch = 0x80 + (((lead & 0x1Fu) << 8) | next());
    } else {
      ch = ((static_cast<char32_t>(lead & 0x1Fu) << 16) | (next() << 8) | next()) % 0x110000;
    }
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    chars.push_back(ch);
  }
  return chars;
}

talven::NameTable smallTable(std::int32_t& n) {
  const char* names[] = {"Smith",
                         "SMITH",
                         " Smith",
                         "McDonald-Smithfi",
                         "Name",
                         "\xE9t\xE9",
                         "M\x9Aller",
                         ("\x80"
                          "ELINE"),  // one name: the escape ends before the E
                         ""};
  talven::NameTable table;
  n = static_cast<std::int32_t>(std::size(names));
  table.create(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    talven::NameRecord r = talven::emptyNameRecord();
    talven::setName(r, names[i - 1]);
    r.oldNumber = i;
    table.put(i, r);
  }
  return table;
}

void applyAsDictionary(const std::filesystem::path& dir, const std::string& text) {
  {
    std::ofstream out(dir / "TALVEN.DCT", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::int32_t n = 0;
  talven::NameTable table = smallTable(n);
  talven::PosixFileSystem fs;
  // Any outcome will do: the run looks for crashes and sanitizer reports.
  (void)talven::applyDictionary(fs, dir.string() + "/", table, n);
}

// The reader's UTF-8 path against lines worked out from the characters.
void checkUtf8Reading(const std::vector<char32_t>& chars) {
  std::string text;
  for (char32_t ch : chars) text += utf8Of(ch);
  const talven::DictionaryText parsed = talven::parseDictionary(text);
  require(parsed.utf8);

  std::size_t start = !chars.empty() && chars.front() == 0xFEFF ? 1 : 0;  // byte-order mark
  std::size_t at = 0;
  int number = 0;
  while (start < chars.size()) {
    ++number;
    std::size_t end = start;
    while (end < chars.size() && chars[end] != '\n') ++end;
    std::size_t last = end;
    if (last > start && chars[last - 1] == '\r') --last;
    if (last > start) {
      require(at < parsed.lines.size());
      const talven::DictionaryLine& line = parsed.lines[at++];
      require(line.number == number);
      std::string bytes;
      std::string missing;
      for (std::size_t k = start; k < last && missing.empty(); ++k) {
        const int byte =
            chars[k] < 0x80 ? static_cast<int>(chars[k]) : talven::cp437::fromUnicode(chars[k]);
        if (byte < 0) {
          missing = utf8Of(chars[k]);
        } else {
          bytes += static_cast<char>(byte);
        }
      }
      require(line.usable == missing.empty());
      require(line.missing == missing);
      require(line.text == (missing.empty() ? bytes : std::string()));
    }
    start = end + 1;
  }
  require(at == parsed.lines.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("talven-dct-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  applyAsDictionary(dir, std::string(reinterpret_cast<const char*>(data), size));

  const std::vector<char32_t> chars = charactersOf(data, size);
  checkUtf8Reading(chars);
  std::string text;
  for (char32_t ch : chars) text += utf8Of(ch);
  applyAsDictionary(dir, text);
  return 0;
}
