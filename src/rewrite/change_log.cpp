/*
 * Formats the entries of the database's change log and writes them to the log file in the database
 * directory. formatCommitEntry turns a CommitRecord into lines of text, using grouped and
 * references for counts. logName turns code page 437 names into UTF-8. commandEntryHeading gives
 * other commands the same first two lines. appendToChangeLog writes an entry and then a result
 * line, and reports where that line starts. markChangeLogDone later overwrites those bytes with
 * ResultDone, syncing before closing just as the append does.
 */
#include "rewrite/change_log.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "platform/cp437.h"

namespace talven {

namespace {

// ResultDone is written over ResultPending at the same offset, so equal lengths keep the following
// entry's bytes untouched.
static_assert(ResultPending.size() == ResultDone.size(), "the result line is rewritten in place");

std::string logPath(const std::string& dir) {
  return dir + std::string(ChangeLogFileName);
}

// 1234567 as "1,234,567".
std::string grouped(std::int64_t value) {
  // The sign is handled separately so that the comma positions depend only on the digit count.
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits left. For "1234567" (size
    // 7) that is i=1 and i=4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string references(std::int64_t count) {
  // Only a count of exactly 1 takes the singular, so 0 reads "0 references".
  return grouped(count) + (count == 1 ? " reference" : " references");
}

std::string spellingLabel(const CommitRecord::Spelling& s) {
  switch (s.by) {
    case CommitRecord::Spelling::By::Capitalisation:
      return "capitalisation";
    case CommitRecord::Spelling::By::Dictionary:
      return "dictionary line " + std::to_string(s.dictionaryLine);
    case CommitRecord::Spelling::By::User:
      return "typed by the user";
  }
  // Reached only when by holds a value outside the three enumerators; the label is then empty.
  return "";
}

// at receives the file size before the write, which is the offset where text begins. A negative
// size means the size could not be read, and nothing is written.
bool writeAtEnd(File& file, std::string_view text, std::int64_t& at) {
  at = file.size();
  if (at < 0) return false;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // Writing at an explicit offset rather than appending lets the caller know exactly where each
  // piece landed.
  return file.writeAt(static_cast<std::uint64_t>(at), bytes);
}

}  // namespace

// Trailing blanks are padding and are stripped first, so an all-blank name becomes an empty
// string.
std::string logName(std::string_view cp437Text) {
  while (!cp437Text.empty() && cp437Text.back() == ' ') cp437Text.remove_suffix(1);
  // Most names are printable ASCII, which is its own UTF-8; the code page's
  // pictures below 32 and the house at 127 are not.
  if (std::all_of(cp437Text.begin(), cp437Text.end(), [](char c) { return c >= 32 && c < 127; })) {
    // The fast path copies the bytes unchanged when every byte is printable ASCII.
    return std::string(cp437Text);
  }
  std::string text;
  // Otherwise every byte, ASCII or not, is converted on its own through cp437::utf8.
  for (char c : cp437Text) text += cp437::utf8(static_cast<std::uint8_t>(c));
  return text;
}

std::string commandEntryHeading(const std::string& timestamp, const std::string& what,
                                const std::string& directory) {
  return "== " + timestamp + "  " + what + "\nDirectory: " + directory + "\n";
}

std::string formatCommitEntry(const CommitRecord& r) {
  // An entry may list every name of the database, so its lines are
  // appended piece by piece rather than built from temporaries.
  std::string e;
  // A capacity guess of about 40 bytes per listed change and 20 per cleared name avoids repeated
  // growth for large entries.
  e.reserve(256 + 40 * (r.spellings.size() + r.merges.size() + r.deletions.size()) +
            20 * r.cleared.size());
  auto add = [&e](std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) e += piece;
  };
  // Same "== timestamp  what" shape as commandEntryHeading, so every entry in the log starts
  // alike.
  add({"== ", r.timestamp, "  rewrite by TALVEN\n"});
  add({"Directory: ", r.directory, "\n"});
  add({"Capitalisation: ",
       r.capitalised ? "yes, the first letter of each name\n" : "no, the case left as it was\n"});
  // Without a dictionary, dictionaryLinesUsed is not printed at all.
  if (r.dictionaryFound) {
    add({"Dictionary: TALVEN.DCT, ", grouped(r.dictionaryLinesUsed),
         r.dictionaryLinesUsed == 1 ? " line" : " lines", " changed a name\n"});
  } else {
    e += "Dictionary: none\n";
  }
  if (!r.spellings.empty()) {
    e += "Spelling changed:\n";
    for (const auto& s : r.spellings) {
      add({"  ", s.before, " -> ", s.after, "  (", spellingLabel(s), ")\n"});
    }
  }
  if (!r.merges.empty()) {
    e += "Merged:\n";
    for (const auto& m : r.merges) {
      add({"  ", m.from, " -> ", m.into, ": ", references(m.references), " moved\n"});
    }
  }
  if (!r.deletions.empty()) {
    e += "Deleted:\n";
    for (const auto& d : r.deletions) {
      add({"  ", d.name, ": ", references(d.references), " now point at no name\n"});
    }
  }
  if (!r.cleared.empty()) {
    e += "Cleared, used by no one:\n";
    for (const auto& name : r.cleared) add({"  ", name, "\n"});
  }
  add({"Totals: ", grouped(r.namesBefore), " names before, ", grouped(r.namesAfter), " after; ",
       references(r.referencesRewritten), " rewritten\n"});
  return e;
}

bool appendToChangeLog(FileSystem& fs, const std::string& dir, const std::string& entry,
                       std::string_view result, std::int64_t* resultOffset, std::string& error) {
  std::unique_ptr<File> file = fs.open(logPath(dir), OpenMode::ReadWrite, error);
  if (!file) return false;
  // The entry and its result line are written apart: the entry may be
  // megabytes, not worth a second copy.
  std::int64_t entryAt = 0, resultAt = 0;
  // The blank line after the result separates this entry from the next one appended.
  const std::string tail = std::string(result) + "\n\n";
  // The writes short-circuit: a failed entry write skips the result line. The sync runs only after
  // both writes succeed.
  bool written =
      writeAtEnd(*file, entry, entryAt) && writeAtEnd(*file, tail, resultAt) && file->sync();
  // The first failure's message is kept. close still runs, and its error replaces the message only
  // when the writes succeeded.
  if (!written) error = file->error();
  bool closed = file->close();
  if (written && !closed) error = file->error();
  if (!written || !closed) return false;
  if (resultOffset != nullptr) {
    *resultOffset = entryAt + static_cast<std::int64_t>(entry.size());
  }
  return true;
}

bool markChangeLogDone(FileSystem& fs, const std::string& dir, std::int64_t offset,
                       std::string& error) {
  std::unique_ptr<File> file = fs.open(logPath(dir), OpenMode::ReadWrite, error);
  if (!file) return false;
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(ResultDone.data()), ResultDone.size());
  // Exactly ResultDone.size() bytes are overwritten at offset, and nothing else in the log
  // changes.
  bool written = file->writeAt(static_cast<std::uint64_t>(offset), bytes) && file->sync();
  if (!written) error = file->error();
  bool closed = file->close();
  if (written && !closed) error = file->error();
  return written && closed;
}

}  // namespace talven
