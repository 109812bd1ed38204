/*
 * Reports, as text or as CSV, what loading would change in a database, and writes nothing.
 * previewDatabase resolves the directory and refuses an oversized TALVEN.DCT. It then runs
 * loadAsTheRunWould with a HiddenTerminal and asks the loaded change history for the spelling
 * changes. From the sorted table it gathers runs of names equal apart from ASCII case, names for
 * which accentFixFor gives a fix, and the unused names, and prints every section.
 */
#include "preview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary_commands.h"
#include "flow/main_sequence.h"
#include "platform/ascii_case.h"
#include "review/dictionary.h"
#include "rewrite/change_log.h"
#include "rewrite/rewrite_common.h"
#include "screen/keyboard.h"

namespace talven::db {

namespace {

// The phases draw their pictures; a preview shows none of them.
class HiddenTerminal final : public Terminal {
 public:
  void present() override {}
  void flush() override {}
  // pollKey reports no key, and waitKey answers Esc, so a phase that waits for a key gets Esc
  // instead of blocking.
  KeyCode pollKey() override { return keys::None; }
  KeyCode waitKey() override { return keys::Esc; }
  void beep() override {}
};

std::string labelOf(const CommitRecord::Spelling& s) {
  return s.by == CommitRecord::Spelling::By::Dictionary
             ? "dictionary line " + std::to_string(s.dictionaryLine)
             : "capitalisation";
}

// A field for a CSV line: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
  // Text without a comma, quote or line end is returned as it is. Otherwise each quote is doubled
  // inside quotes, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Pads UTF-8 text made from code page 437 to width characters.
std::string padded(const std::string& utf8, std::size_t width) {
  // Counts characters as bytes that are not UTF-8 continuation bytes. At least one space is always
  // added: a 20-character name at width 18 gets one space.
  std::size_t characters = 0;
  for (char c : utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return utf8 + std::string(width > characters ? width - characters : 1, ' ');
}

struct Member {
  std::string name;
  std::int32_t uses;
};

}  // namespace

int previewDatabase(FileSystem& fs, std::string_view where, const PreviewOptions& options,
                    std::ostream& out, std::ostream& err) {
  const std::string dir = fs.hostDirectory(where);
  if (dir.empty()) {
    const std::string why = fs.whyMissing(where);
    err << "talven-db: " << where << ": no such directory" << (why.empty() ? "" : ". ") << why
        << '\n';
    return 2;
  }
  // A dictionary larger than any list of names could be is refused before
  // anything reads it, as the dictionary commands refuse it.
  const std::string dictionary = dir + "TALVEN.DCT";
  // The file is opened only to learn its size. If it cannot be opened, the size is -1, which
  // passes, and loading deals with the file.
  if (fs.entryKind(dictionary) == EntryKind::File) {
    std::string error;
    auto file = fs.open(dictionary, OpenMode::Read, error);
    const std::int64_t size = file ? file->size() : -1;
    if (size > MaxDictionaryBytes) {
      err << "talven-db: " << dictionary << " is " << size
          << " bytes long: not a dictionary. Nothing was read from it.\n";
      return 2;
    }
  }
  HiddenTerminal term;
  LoadedNames loaded;
  Outcome out0 = loadAsTheRunWould(term, fs, dir, options.capitalise, loaded);
  if (!out0.proceeds()) {
    std::string message = out0.message();
    // Newlines in the message become spaces, so the error stays on one line.
    std::replace(message.begin(), message.end(), '\n', ' ');
    err << "talven-db: cannot preview " << dir << ": "
        << (message.empty() ? "the names could not be loaded or sorted" : message) << '\n';
    return 2;
  }
  std::vector<ChangeHistory::LoadingChange> changes;
  Outcome read = loaded.history.loadingChanges(fs, dir, loaded.names, changes);
  if (!read.proceeds()) {
    err << "talven-db: " << read.message() << '\n';
    return 2;
  }

  // Groups of names equal apart from case: neighbours in the sorted table.
  auto keyOf = [&](std::int32_t p) { return asciiLower(nameField(loaded.table.get(p))); };
  auto memberOf = [&](std::int32_t p) {
    const NameRecord record = loaded.table.get(p);
    return Member{logName(nameField(record)), record.useCount};
  };
  std::vector<std::vector<Member>> duplicates;
  std::vector<std::pair<Member, std::string>> accented;  // the name and its fix
  std::int32_t unused = 0;
  std::int32_t runStart = 1;
  std::string runKey = loaded.names > 0 ? keyOf(1) : "";
  // The loop runs one past the last name with an empty key, so the final run is closed too. For
  // keys a, a, b: at p = 3 the run 1..2 (length 2) becomes a group, and at p = 4 the run of b
  // (length 1) is dropped. With no names, nothing is grouped.
  for (std::int32_t p = 1; p <= loaded.names + 1; ++p) {
    const std::string key = p <= loaded.names ? keyOf(p) : "";
    if (p <= loaded.names && key == runKey) continue;
    if (p - runStart >= 2) {
      duplicates.emplace_back();
      for (std::int32_t q = runStart; q < p; ++q) duplicates.back().push_back(memberOf(q));
    }
    runStart = p;
    runKey = key;
  }
  for (std::int32_t p = 1; p <= loaded.names; ++p) {
    const NameRecord record = loaded.table.get(p);
    const std::string fix = accentFixFor(trimRight(nameField(record)));
    if (!fix.empty()) accented.push_back({memberOf(p), logName(fix)});
    // A name counts as unused when its use count is zero, except for the root name.
    if (record.useCount == 0 && !isRootName(record)) ++unused;
  }

  if (options.csv) {
    // Rows end with CR LF. Each section fills only the columns it has and leaves the others empty.
    out << "section,old name,new name,changed by,uses\r\n";
    for (const auto& change : changes) {
      out << "spelling," << csvField(logName(change.spelling.before)) << ','
          << csvField(logName(change.spelling.after)) << ',' << csvField(labelOf(change.spelling))
          << ',' << loaded.history.usesOf(change.oldNumber) << "\r\n";
    }
    for (std::size_t g = 0; g < duplicates.size(); ++g) {
      for (const Member& m : duplicates[g]) {
        // The section column numbers the groups from 1, so the members of one group share
        // "duplicates N".
        out << "duplicates " << g + 1 << ",," << csvField(m.name) << ",," << m.uses << "\r\n";
      }
    }
    for (const auto& [m, fix] : accented) {
      out << "accented capital," << csvField(m.name) << ',' << csvField(fix)
          << ",a dictionary line," << m.uses << "\r\n";
    }
    out << "unused,,,," << unused << "\r\n";
    return 0;
  }

  out << "What loading will do to the names of " << dir
      << "\n(capitalisation: " << (options.capitalise ? "yes" : "no")
      << "; nothing is written)\n\n";
  out << "Spellings that change (" << changes.size() << "):\n";
  if (!changes.empty()) {
    out << "  " << padded("Old name", 18) << padded("New name", 18) << padded("Changed by", 22)
        << "Uses\n";
  }
  for (const auto& change : changes) {
    out << "  " << padded(logName(change.spelling.before), 18)
        << padded(logName(change.spelling.after), 18) << padded(labelOf(change.spelling), 22)
        << loaded.history.usesOf(change.oldNumber) << '\n';
  }
  out << "\nNames that become identical apart from case, to merge (" << duplicates.size()
      << " groups):\n";
  for (const auto& group : duplicates) {
    out << " ";
    for (const Member& m : group) out << "  " << m.name << " (" << m.uses << ")";
    out << '\n';
  }
  if (!accented.empty()) {
    out << "\nNames left with an accented capital after the first letter (" << accented.size()
        << "); a dictionary line fixes each (talven-db dictionary DIR --suggest):\n";
    for (const auto& [m, fix] : accented) {
      out << "  " << padded(m.name, 18) << padded(fix, 18) << m.uses << '\n';
    }
  }
  out << "\nNames used by no one, cleared at the commit: " << unused << '\n';
  return 0;
}

}  // namespace talven::db
