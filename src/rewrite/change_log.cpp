#include "rewrite/change_log.h"

#include <memory>

#include "platform/cp437.h"

namespace talven {

namespace {

static_assert(ResultPending.size() == ResultDone.size(), "the result line is rewritten in place");

std::string logPath(const std::string& dir) {
  return dir + std::string(ChangeLogFileName);
}

// 1234567 as "1,234,567".
std::string grouped(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return value < 0 ? "-" + digits : digits;
}

std::string references(std::int64_t count) {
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
  return "";
}

bool writeAtEnd(File& file, std::string_view text, std::int64_t& at) {
  at = file.size();
  if (at < 0) return false;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  return file.writeAt(static_cast<std::uint64_t>(at), bytes);
}

}  // namespace

std::string logName(std::string_view cp437Text) {
  while (!cp437Text.empty() && cp437Text.back() == ' ') cp437Text.remove_suffix(1);
  std::string text;
  for (char c : cp437Text) text += cp437::utf8(static_cast<std::uint8_t>(c));
  return text;
}

std::string commandEntryHeading(const std::string& timestamp, const std::string& what,
                                const std::string& directory) {
  return "== " + timestamp + "  " + what + "\nDirectory: " + directory + "\n";
}

std::string formatCommitEntry(const CommitRecord& r) {
  std::string e = "== " + r.timestamp + "  rewrite by TALVEN\n";
  e += "Directory: " + r.directory + "\n";
  e += std::string("Capitalisation: ") +
       (r.capitalised ? "yes, the first letter of each name\n" : "no, the case left as it was\n");
  if (r.dictionaryFound) {
    e += "Dictionary: TALVEN.DCT, " + grouped(r.dictionaryLinesUsed) +
         (r.dictionaryLinesUsed == 1 ? " line" : " lines") + " changed a name\n";
  } else {
    e += "Dictionary: none\n";
  }
  if (!r.spellings.empty()) {
    e += "Spelling changed:\n";
    for (const auto& s : r.spellings) {
      e += "  " + s.before + " -> " + s.after + "  (" + spellingLabel(s) + ")\n";
    }
  }
  if (!r.merges.empty()) {
    e += "Merged:\n";
    for (const auto& m : r.merges) {
      e += "  " + m.from + " -> " + m.into + ": " + references(m.references) + " moved\n";
    }
  }
  if (!r.deletions.empty()) {
    e += "Deleted:\n";
    for (const auto& d : r.deletions) {
      e += "  " + d.name + ": " + references(d.references) + " now point at no name\n";
    }
  }
  if (!r.cleared.empty()) {
    e += "Cleared, used by no one:\n";
    for (const auto& name : r.cleared) e += "  " + name + "\n";
  }
  e += "Totals: " + grouped(r.namesBefore) + " names before, " + grouped(r.namesAfter) +
       " after; " + references(r.referencesRewritten) + " rewritten\n";
  return e;
}

bool appendToChangeLog(FileSystem& fs, const std::string& dir, const std::string& entry,
                       std::string_view result, std::int64_t* resultOffset, std::string& error) {
  std::unique_ptr<File> file = fs.open(logPath(dir), OpenMode::ReadWrite, error);
  if (!file) return false;
  // The entry and its result line are written apart: the entry may be
  // megabytes, not worth a second copy.
  std::int64_t entryAt = 0, resultAt = 0;
  const std::string tail = std::string(result) + "\n\n";
  bool written =
      writeAtEnd(*file, entry, entryAt) && writeAtEnd(*file, tail, resultAt) && file->sync();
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
  bool written = file->writeAt(static_cast<std::uint64_t>(offset), bytes) && file->sync();
  if (!written) error = file->error();
  bool closed = file->close();
  if (written && !closed) error = file->error();
  return written && closed;
}

}  // namespace talven
