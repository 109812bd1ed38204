#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talven {

// One line of TALVEN.DCT as the program reads it.
struct DictionaryLine {
  int number = 0;       // from 1, counting every line of the file
  std::string text;     // code page 437 bytes, whole (the 16-character cut is the user's)
  bool usable = true;   // false: a character code page 437 lacks; the line is skipped whole
  std::string missing;  // the first such character, as UTF-8
};

// The lines of a dictionary file: empty lines left out; CR LF or LF ends a
// line. A file that is valid UTF-8 and holds anything beyond ASCII (as every
// Linux editor saves "Müller") is converted to code page 437, after a
// byte-order mark; any other file is taken byte for byte, as the code page
// 437 text it then is.
struct DictionaryText {
  bool utf8 = false;
  std::vector<DictionaryLine> lines;
};
DictionaryText parseDictionary(std::string_view contents);

// Code page 437 has both cases only for eight accented letters: Ç/ç, Ü/ü,
// É/é, Ä/ä, Å/å, Æ/æ, Ö/ö, Ñ/ñ. The lower-case byte for one of the capitals,
// else the byte itself.
std::uint8_t lowerAccented(std::uint8_t byte);
bool hasAccentedLetter(std::string_view text);

// The 16 bytes by which a dictionary line meets a name: the text cut or
// blank-filled to 16 characters, the letters A-Z folded, as the
// alphabetical sort compares names. A line takes the form of a name with
// the same key. accentFoldedKey folds the eight accented pairs as well: a
// line with an accented letter that meets no name by the first key meets
// the first name with the same key by this one.
std::string dictionaryKey(std::string_view text);
std::string accentFoldedKey(std::string_view text);

// The names in a table (the field, trailing blanks removed) that hold one
// of those capitals after their first character: what capitalisation leaves
// behind from a name typed in capitals (MÜLLER loads as MÜller). The line
// that fixes it: the first letter kept, the capitals lowered (Müller).
std::string accentFixFor(std::string_view name);

}  // namespace talven
