/*
 * Implements the talven-db commands that capitalise lines, and that check, suggest and install
 * lines of a database's TALVEN.DCT against its names. The directory commands read files whole
 * through readDictionaryFile, which caps their size and refuses control bytes, and parse them with
 * parseDictionary. They compare lines with dictionaryKey or accentFoldedKey against the names that
 * loadTheNames loads. checkDictionary gathers Finding records, adds the collisions last and
 * stable-sorts them by line. installDictionary takes the directory lock before it reads the
 * current file, appends only lines whose folded key is new, and replaces the file through
 * writeInPlace.
 */
#include "dictionary_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database_settle.h"
#include "platform/cp437.h"
#include "platform/progress.h"
#include "review/dictionary.h"
#include "tally/capitalise.h"
#include "tally/name_table.h"
#include "tally/tally.h"

namespace talven::db {

// tools/starter_dictionary.txt, written into a source file at build time.
extern const unsigned char StarterDictionaryBytes[];
extern const std::size_t StarterDictionarySize;

// Views the embedded bytes as characters without copying them; the array has static storage
// duration, so the view stays valid for the whole run.
std::string_view starterDictionary() {
  return {reinterpret_cast<const char*>(StarterDictionaryBytes), StarterDictionarySize};
}

namespace {

// A name field holds 16 characters, and lines are cut to this length wherever a line is applied or
// checked.
constexpr std::size_t NameChars = 16;
constexpr const char* DictionaryFile = "TALVEN.DCT";
// The new dictionary is written under this name and then takes the place
// of the old one; a copy left by an install that was killed is removed by
// the next one, which holds the same lock.
constexpr const char* TemporaryFile = "TALVEN.DCN";
// Messages show at most this many characters of a line.
constexpr std::size_t ShownChars = 40;

// A progress sink whose begin and step do nothing, so loading names for a command draws nothing.
class NoProgress final : public Progress {
 public:
  void begin(std::int32_t) override {}
  void step(std::int32_t) override {}
};

// Converts one code page 437 byte at a time. The cast to uint8_t keeps bytes above 127 from
// becoming negative indexes.
std::string toUtf8(std::string_view cp437Text) {
  std::string out;
  for (char c : cp437Text) out += cp437::utf8(static_cast<std::uint8_t>(c));
  return out;
}

// Only spaces are dropped, not tabs; text that is empty or all spaces gives an empty string.
std::string withoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// UTF-8 text in quotes for a message, a long line shortened.
std::string quoted(std::string_view utf8) {
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), and records in cut the byte
  // offset where the 41st character starts. For a 45-character ASCII line, cut is 40 and the
  // result is the first 40 characters, then "..." (45 characters).
  std::size_t chars = 0, cut = utf8.size();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<std::uint8_t>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars == ShownChars) cut = i;
    ++chars;
  }
  if (chars <= ShownChars) return "\"" + std::string(utf8) + "\"";
  return "\"" + std::string(utf8.substr(0, cut)) + "...\" (" + std::to_string(chars) +
         " characters)";
}

// A character a line cannot hold, for a message: the character itself, or
// its number when it is a control character that would not show.
std::string describeCharacter(const std::string& utf8) {
  // Only a single byte below 32 is shown as a number, so a tab gives U+0009; anything longer or
  // printable is quoted as written.
  if (utf8.size() == 1 && static_cast<std::uint8_t>(utf8[0]) < 32) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(utf8[0]));
    return number;
  }
  return "\"" + utf8 + "\"";
}

// Reads a dictionary, or a file of lines to install, whole. False after a
// message on err when it cannot be read, when it is larger than any
// dictionary (told from its size alone, so a huge file costs nothing), or
// when it holds control bytes, which no text file of names does.
bool readDictionaryFile(FileSystem& fs, const std::string& path, std::string& contents,
                        std::ostream& err) {
  std::string error;
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return err << "talven-db: " << error << '\n', false;
  // A negative size means the file could not report one, and the file's own error is printed.
  const std::int64_t size = file->size();
  if (size < 0) return err << "talven-db: " << file->error() << '\n', false;
  // The check comes before any buffer is allocated, so an oversized file costs neither memory nor
  // reads.
  if (size > MaxDictionaryBytes) {
    err << "talven-db: " << path << " is " << size << " bytes long: not a dictionary, which\n"
        << "holds one name a line and stays under 4 MB even for the 65,535 names a database\n"
        << "can hold. Nothing was read from it.\n";
    return false;
  }
  // The buffer is sized from the reported size. The loop fills it until it is full or a read
  // returns nothing, and the resize trims it if the file turned out shorter.
  contents.assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < contents.size()) {
    std::span<std::uint8_t> rest(reinterpret_cast<std::uint8_t*>(contents.data()) + got,
                                 contents.size() - got);
    const std::int64_t read = file->readAt(got, rest);
    if (read < 0) return err << "talven-db: " << file->error() << '\n', false;
    // A zero-byte read is the end of the file; stopping here keeps a short file from looping
    // forever.
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  contents.resize(got);
  closeAfterReading(*file);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(contents[i]);
    // Tab, the line ends, and the end-of-file mark some DOS editors add.
    if (byte >= 32 || byte == '\t' || byte == '\n' || byte == '\r' || byte == 0x1A) continue;
    const auto line =
        1 + std::count(contents.begin(), contents.begin() + static_cast<long>(i), '\n');
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    err << "talven-db: " << path << " is not a text file: line " << line
        << " holds the control byte " << hex << ".\n"
        << "A dictionary is plain text, one name a line.\n";
    return false;
  }
  return true;
}

// The lines of the file as parseDictionary counts them, as UTF-8, for
// messages about lines it could not convert.
std::vector<std::string> linesAsWritten(std::string_view contents, bool utf8) {
  // Stripping a UTF-8 file's leading three bytes before splitting keeps the first entry equal to
  // the file's first line of text.
  if (utf8 && contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);
  std::vector<std::string> lines;
  // A final line end adds no empty entry: "a\nb\n" gives "a" and "b", while "a\n\nb" gives "a", ""
  // and "b". Callers index the result by a line's number minus one, so this split must count lines
  // as parseDictionary does.
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    // Dropping the CR before each LF makes CR LF files give the same entries as LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(utf8 ? std::string(line) : toUtf8(line));
  }
  return lines;
}

// The names of dir's NAME2.DAT, loaded and capitalised as a run loads them.
bool loadTheNames(FileSystem& fs, const std::string& dir, NameTable& table, std::int32_t& names,
                  std::ostream& err) {
  NoProgress progress;
  const LoadResult loaded = loadNames({fs, dir, table, progress}, true, names);
  if (loaded.outcome.proceeds()) return true;
  // A negative createError is reported as a lack of memory; any other failure uses the outcome's
  // own message.
  if (loaded.createError < 0) {
    err << "talven-db: there is not enough memory for the names of " << dir << '\n';
  } else {
    err << "talven-db: " << loaded.outcome.message() << '\n';
  }
  return false;
}

// What a line applies: its first 16 characters.
std::string applied(const DictionaryLine& line) {
  // line.text is treated as code page 437 here (it goes through toUtf8), one byte per character,
  // so 16 bytes are 16 characters. Shorter text is returned whole.
  return line.text.substr(0, std::min(line.text.size(), NameChars));
}

std::string lineList(const std::vector<int>& numbers) {
  std::string text = "lines ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

// One problem for the check output. line is the sort key, and it is printed as a "line N: " prefix
// unless text starts with "lines ".
struct Finding {
  int line;
  std::string text;
};

// Lines that give one name (apart from letter case, the eight accented
// pairs included) more than once: the dictionary applies every line in
// turn, so the last of them decides the name's form.
void findCollisions(const DictionaryText& dictionary, std::vector<Finding>& findings) {
  // byKey groups line indexes by their folded key. order keeps the keys in the order they first
  // appear, because iterating an unordered_map gives no fixed order.
  std::unordered_map<std::string, std::vector<std::size_t>> byKey;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < dictionary.lines.size(); ++i) {
    const DictionaryLine& line = dictionary.lines[i];
    // Unusable lines are reported on their own and take part in no group.
    if (!line.usable) continue;
    auto [at, added] = byKey.try_emplace(accentFoldedKey(line.text));
    if (added) order.push_back(at->first);
    at->second.push_back(i);
  }
  for (const std::string& key : order) {
    const std::vector<std::size_t>& group = byKey[key];
    if (group.size() < 2) continue;
    std::vector<int> numbers;
    std::vector<std::string> forms;
    for (std::size_t i : group) {
      numbers.push_back(dictionary.lines[i].number);
      std::string form = quoted(toUtf8(withoutTrailingBlanks(applied(dictionary.lines[i]))));
      // Forms are compared after trailing blanks are removed, so "Smith" and "Smith  " count as
      // one form.
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
    std::string text = lineList(numbers);
    // A single form means plain repeats. Several forms mean the letter case differs, and the line
    // with the highest number is applied last.
    if (forms.size() == 1) {
      text +=
          (group.size() == 2 ? " both give " : " all give ") + forms[0] + "; one line is enough";
    } else {
      text += " give one name different letter case (";
      for (std::size_t f = 0; f < forms.size(); ++f) text += (f > 0 ? ", " : "") + forms[f];
      text += "): line " + std::to_string(numbers.back()) + " is applied last and wins";
    }
    // The finding is keyed to the group's first line, so the stable sort places it among that
    // line's findings.
    findings.push_back({numbers.front(), text});
  }
}

// Writes contents as dir's TALVEN.DCT (path), so that the file is at every
// moment either the old one or the new one whole: a temporary file in the
// same directory, flushed to the disk, given the old file's permissions,
// then renamed over the old file, and the directory flushed too.
bool writeInPlace(FileSystem& fs, const std::string& dir, const std::string& path, bool replacing,
                  const std::string& contents, std::ostream& err) {
  // The temporary file sits in the same directory so that replace renames within one file system.
  const std::string temporary = dir + TemporaryFile;
  std::string error;
  // On any failure, only a regular file at the temporary path is removed, and the message says
  // whether the old file was kept or no file was made.
  auto fail = [&](const std::string& why) {
    std::string ignored;
    if (fs.entryKind(temporary) == EntryKind::File) (void)fs.remove(temporary, ignored);
    err << "talven-db: " << why << '\n'
        << "talven-db: " << path << (replacing ? " is unchanged.\n" : " was not created.\n");
    return false;
  };
  // A leftover temporary file from a killed install is removed first. Anything else under that
  // name, such as a directory, stops the write instead of being removed.
  const EntryKind left = fs.entryKind(temporary);
  if (left == EntryKind::File && !fs.remove(temporary, error)) return fail(error);
  if (left != EntryKind::File && left != EntryKind::Missing) {
    return fail(temporary + " is in the way: it is not a file");
  }
  std::unique_ptr<File> file = fs.open(temporary, OpenMode::Truncate, error);
  if (!file) return fail(error);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                            contents.size());
  // sync runs before close and rename, so the bytes are on disk before the name points at them.
  if (!file->writeAt(0, bytes) || !file->sync()) {
    const std::string why = file->error();
    (void)file->close();  // the write's own failure is the one to report
    return fail(why);
  }
  if (!file->close()) return fail(file->error());
  // Permissions are copied only when an old file exists to copy them from.
  if (replacing && !fs.copyAttributes(path, temporary, error)) return fail(error);
  if (!fs.replace(temporary, path, error)) return fail(error);
  // After the rename the new file is already in place. A failed directory sync still returns
  // false, but the message says the lines are there.
  if (!fs.syncDirectory(dir, error)) {
    err << "talven-db: " << error << '\n'
        << "talven-db: " << path << " holds the new lines, but a power cut now could undo it.\n";
    return false;
  }
  return true;
}

// Any CR LF in the file makes CR LF the choice, then any LF; text with no line end at all,
// including a new empty file, gets CR LF.
std::string lineEndOf(std::string_view contents) {
  if (contents.find("\r\n") != std::string_view::npos) return "\r\n";
  if (contents.find('\n') != std::string_view::npos) return "\n";
  return "\r\n";
}

}  // namespace

int capitaliseLines(std::istream& in, std::ostream& out, std::ostream& err, bool capitaliseNames) {
  int status = 0;
  int number = 0;
  // Each input line is parsed on its own, so whether text is UTF-8 is decided line by line.
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const DictionaryText parsed = parseDictionary(line);
    // A line that parses to no entry prints an empty line, which keeps output and input line for
    // line.
    if (parsed.lines.empty()) {
      out << '\n';
      continue;
    }
    const DictionaryLine& name = parsed.lines.front();
    if (!name.usable) {
      err << "talven-db: line " << number << ": code page 437 has no "
          << describeCharacter(name.missing)
          << ", so no name can hold this line; printed unchanged\n";
      out << line << '\n';
      status = 1;
      continue;
    }
    // Converts back to UTF-8 only when this line parsed as UTF-8; otherwise the code page 437
    // bytes pass through as they came.
    auto encoded = [&](std::string_view text) {
      return parsed.utf8 ? toUtf8(text) : std::string(text);
    };
    // Trailing blanks go before the length test, so a five-letter name padded with 20 spaces is
    // not reported as cut.
    std::string text = withoutTrailingBlanks(name.text);
    if (text.size() > NameChars) {
      text.resize(NameChars);
      err << "talven-db: line " << number
          << " is longer than the 16 characters of a name; cut to \"" << encoded(text) << "\"\n";
      status = 1;
    }
    out << encoded(capitaliseName(text, capitaliseNames)) << '\n';
  }
  return status;
}

int checkDictionary(FileSystem& fs, std::string_view where, std::ostream& out, std::ostream& err) {
  // databaseDirectory has already reported the problem when it returns an empty string.
  const std::string dir = databaseDirectory(fs, where, err);
  if (dir.empty()) return 2;
  const std::string path = dir + DictionaryFile;
  if (!fs.fileExists(path)) {
    err << "talven-db: " << dir << " has no " << DictionaryFile << " to check\n";
    return 2;
  }
  std::string contents;
  if (!readDictionaryFile(fs, path, contents, err)) return 2;
  NameTable table;
  std::int32_t names = 0;
  if (!loadTheNames(fs, dir, table, names, err)) return 2;

  // keys holds every name's dictionaryKey. accentKeys holds folded keys only for names with an
  // accented letter, so the looser match is tried only where accents could differ.
  std::unordered_set<std::string> keys, accentKeys;
  // Name numbers run from 1 to names inclusive.
  for (std::int32_t p = 1; p <= names; ++p) {
    const std::string field = nameField(table.get(p));
    keys.insert(dictionaryKey(field));
    if (hasAccentedLetter(field)) accentKeys.insert(accentFoldedKey(field));
  }

  const DictionaryText dictionary = parseDictionary(contents);
  const std::vector<std::string> written = linesAsWritten(contents, dictionary.utf8);
  std::vector<Finding> findings;
  for (const DictionaryLine& line : dictionary.lines) {
    // written is indexed by the line's number minus one, which relies on linesAsWritten splitting
    // the file as the parser does.
    if (!line.usable) {
      findings.push_back({line.number, quoted(written[static_cast<std::size_t>(line.number - 1)]) +
                                           ": code page 437 has no " +
                                           describeCharacter(line.missing) +
                                           ", so TALVEN skips the whole line"});
      continue;
    }
    const std::string text = withoutTrailingBlanks(line.text);
    // Length is judged after trailing blanks are removed, but the applied text is cut from the
    // untrimmed line.
    if (text.size() > NameChars) {
      findings.push_back({line.number, quoted(toUtf8(text)) + " is " + std::to_string(text.size()) +
                                           " characters long; TALVEN uses the first 16: " +
                                           quoted(toUtf8(applied(line)))});
    }
    const std::string cut = applied(line);
    // A line matches on its first 16 characters, by dictionaryKey first and, for text with an
    // accented letter, also by accentFoldedKey.
    const bool meets = keys.contains(dictionaryKey(cut)) ||
                       (hasAccentedLetter(cut) && accentKeys.contains(accentFoldedKey(cut)));
    if (!meets) {
      findings.push_back({line.number, quoted(toUtf8(withoutTrailingBlanks(cut))) +
                                           " matches no name in the database"});
    }
  }
  // Collisions are appended after the per-line findings. The stable sort keeps findings of one
  // line in the order they were found, so a collision follows the other findings of its first
  // line.
  findCollisions(dictionary, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });

  out << "Checked " << path << " (" << (dictionary.utf8 ? "UTF-8" : "code page 437") << ", "
      << dictionary.lines.size() << (dictionary.lines.size() == 1 ? " line" : " lines")
      << ") against the " << names << " names of the database.\n";
  for (const Finding& finding : findings) {
    // Collision texts carry their own line numbers, so they get no "line N: " prefix.
    out << (finding.text.starts_with("lines ") ? "" : "line " + std::to_string(finding.line) + ": ")
        << finding.text << '\n';
  }
  if (findings.empty()) {
    out << "No problems: every line matches a name.\n";
    return 0;
  }
  out << findings.size() << (findings.size() == 1 ? " problem.\n" : " problems.\n");
  return 1;
}

int suggestDictionary(FileSystem& fs, std::string_view where, std::ostream& out,
                      std::ostream& err) {
  const std::string dir = databaseDirectory(fs, where, err);
  if (dir.empty()) return 2;
  NameTable table;
  std::int32_t names = 0;
  if (!loadTheNames(fs, dir, table, names, err)) return 2;
  // A name the dictionary already gives a form is left to that line.
  std::unordered_set<std::string> said;
  const std::string path = dir + DictionaryFile;
  // A missing dictionary is no error; it just says nothing yet.
  if (fs.fileExists(path)) {
    std::string contents;
    if (!readDictionaryFile(fs, path, contents, err)) return 2;
    for (const DictionaryLine& line : parseDictionary(contents).lines) {
      if (line.usable) said.insert(accentFoldedKey(line.text));
    }
  }
  std::vector<std::pair<std::string, std::string>> fixes;  // by the name list's order
  for (std::int32_t p = 1; p <= names; ++p) {
    const std::string fix = accentFixFor(withoutTrailingBlanks(nameField(table.get(p))));
    // Inserting the fix's folded key into said also drops a later name that folds to a fix already
    // given.
    if (fix.empty() || !said.insert(accentFoldedKey(fix)).second) continue;
    fixes.emplace_back(dictionaryKey(fix), fix);
  }
  // The pairs sort by dictionaryKey first and then by the fix text, so the output is in key order.
  std::sort(fixes.begin(), fixes.end());
  for (const auto& fix : fixes) out << toUtf8(fix.second) << '\n';
  return 0;
}

int installDictionary(FileSystem& fs, std::string_view where, const std::string* from,
                      std::ostream& out, std::ostream& err) {
  const std::string dir = databaseDirectory(fs, where, err);
  if (dir.empty()) return 2;
  // Checked before anything is read or locked.
  if (fs.entryKind(dir + "NAME2.DAT") != EntryKind::File) {
    err << "talven-db: " << dir << " holds no NAME2.DAT, so it is not a database directory;\n"
        << "nothing was installed.\n";
    return 2;
  }
  // The built-in lines are the default, and they are replaced when --from names a file.
  std::string source(starterDictionary());
  const std::string sourceName = from != nullptr ? *from : "the starter dictionary";
  if (from != nullptr && !readDictionaryFile(fs, *from, source, err)) return 2;
  const DictionaryText adding = parseDictionary(source);

  // The lock is taken before TALVEN.DCT is read, so the file that is read is the one that is
  // replaced. A lock failure returns 1.
  auto lock = lockForWriting(fs, dir, err);
  if (!lock) return 1;
  const std::string path = dir + DictionaryFile;
  const bool exists = fs.fileExists(path);
  std::string contents;
  if (exists && !readDictionaryFile(fs, path, contents, err)) return 2;
  const DictionaryText have = parseDictionary(contents);
  // A file of ASCII alone reads the same either way; it becomes UTF-8.
  const bool utf8 = !exists || have.utf8;
  // For a new file, contents is empty and this gives CR LF.
  const std::string lineEnd = lineEndOf(contents);

  // keys holds the existing lines; addedKeys holds lines accepted in this run, so a source that
  // repeats a name adds it once.
  std::unordered_set<std::string> keys, addedKeys;
  for (const DictionaryLine& line : have.lines) {
    if (line.usable) keys.insert(accentFoldedKey(line.text));
  }
  const std::vector<std::string> written = linesAsWritten(source, adding.utf8);
  std::string added;
  int count = 0, present = 0, repeated = 0, unusable = 0;
  for (const DictionaryLine& line : adding.lines) {
    if (!line.usable) {
      err << "talven-db: " << sourceName << " line " << line.number << ", "
          << quoted(written[static_cast<std::size_t>(line.number - 1)]) << ": code page 437 has no "
          << describeCharacter(line.missing) << "; left out\n";
      ++unusable;
      continue;
    }
    const std::string key = accentFoldedKey(line.text);
    // "Already there" is tested before "repeated", so a name that both exists and repeats counts
    // only as present.
    if (keys.contains(key)) {
      ++present;
    } else if (!addedKeys.insert(key).second) {
      ++repeated;
    } else {
      // Converted to UTF-8 only when the target file is UTF-8; otherwise the code page 437 bytes
      // are appended as parsed.
      added += (utf8 ? toUtf8(line.text) : line.text) + lineEnd;
      ++count;
    }
  }
  // Said only once the file is in place.
  std::string report = count == 0 ? "Nothing added to " + path
                                  : "Added " + std::to_string(count) +
                                        (count == 1 ? " line to " : " lines to ") + path;
  std::vector<std::string> notes;
  if (present > 0)
    notes.push_back(std::to_string(present) + " already there apart from letter case");
  if (repeated > 0) notes.push_back(std::to_string(repeated) + " repeating an earlier line");
  if (unusable > 0) notes.push_back(std::to_string(unusable) + " that code page 437 cannot hold");
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // For example: "Added 3 lines to PATH; of the lines of the starter dictionary, 2 already there
    // apart from letter case, 1 repeating an earlier line."
    report += (i == 0 ? "; of the lines of " + sourceName + ", " : ", ") + notes[i];
  }
  report += ".\n";
  if (count > 0) {
    // A last line without a line end gets one, so the first added line starts on a line of its
    // own.
    if (!contents.empty() && contents.back() != '\n') contents += lineEnd;
    contents += added;
    // With nothing to add, no write happens: an existing file is left as it is, and a missing one
    // is not created.
    if (!writeInPlace(fs, dir, path, exists, contents, err)) return 1;
  }
  out << report;
  return 0;
}

}  // namespace talven::db
