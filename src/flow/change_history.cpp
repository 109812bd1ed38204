/*
 * Keeps each name's text, filed by old number, at each stage of a run and turns the stages into
 * the spellings, merges, deletions and clearings of a commit record. afterCounting snapshots the
 * loaded texts and use counts. afterDictionary then keeps only the texts the dictionary altered,
 * with their lines. describe rereads the stored texts and captures the final texts, new numbers
 * and change list into a Description, and fill walks each name through stored, loaded, dictionary
 * and final text. These calls must come in that order, and a Description points back to its
 * history, which must outlive it.
 */
#include "flow/change_history.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "platform/record_io.h"
#include "tally/database_files.h"

namespace talven {

namespace {

using Text = ChangeHistory::Text;
using StoredText = ChangeHistory::StoredText;

// Files texts by old number rather than table position, so each stage can compare one name's text
// across sorts; slots that no record fills stay Text{}, and records with an old number outside
// 1..names are skipped.
void snapshot(const NameTable& table, std::int32_t names, std::vector<Text>& texts) {
  texts.assign(static_cast<std::size_t>(names) + 1, Text{});
  for (std::int32_t p = 1; p <= names; ++p) {
    const NameRecord record = table.get(p);
    if (record.oldNumber < 1 || record.oldNumber > names) continue;
    // Copies the whole 16-byte field, trailing blanks included; a later record with the same old
    // number overwrites an earlier one.
    std::memcpy(texts[static_cast<std::size_t>(record.oldNumber)].data(), record.name, 16);
  }
}

std::string_view view(const Text& text) {
  return {text.data(), text.size()};
}

// The texts of NAME2.DAT as stored, by number.
Outcome readStoredNames(FileSystem& fs, const std::string& dir, std::int32_t names,
                        std::vector<StoredText>& stored) {
  std::string error;
  std::unique_ptr<File> file = fs.open(dir + "NAME2.DAT", OpenMode::Read, error);
  if (!file) return Outcome::failure(error);
  RecordReader reader(*file, NameRecordLength);
  // Element 0 stays unused, so that index k holds name k.
  stored.assign(static_cast<std::size_t>(names) + 1, {});
  std::array<std::uint8_t, NameRecordLength> record{};
  for (std::int32_t k = 1; k <= names; ++k) {
    const ReadStatus status = reader.read(static_cast<std::uint64_t>(k), record);
    if (status == ReadStatus::Error) return Outcome::failure(reader.error());
    // Any status but Ok or Error is reported as the file having become shorter than the names
    // already counted.
    if (status != ReadStatus::Ok) {
      return Outcome::failure("Cannot read " + dir +
                              "NAME2.DAT again for the change log: it is shorter than it was");
    }
    const std::string_view text = nameText(record);
    StoredText& into = stored[static_cast<std::size_t>(k)];
    // The length is kept beside the bytes because stored texts are compared as views, not as fixed
    // 16-byte fields.
    std::memcpy(into.bytes.data(), text.data(), text.size());
    into.size = static_cast<std::uint8_t>(text.size());
  }
  closeAfterReading(*file);
  return Outcome::proceed();
}

// A text without its trailing blanks: compared in place, copied only into
// the record of a change.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Two texts of the table alike but for trailing blanks; most are alike byte
// for byte, which is quicker to see.
bool sameText(const Text& a, const Text& b) {
  return a == b || trimmed(view(a)) == trimmed(view(b));
}

}  // namespace

// Call after the counting passes, while each record's useCount holds its total; uses_ is filed by
// old number like loaded_.
void ChangeHistory::afterCounting(const NameTable& table, std::int32_t names) {
  snapshot(table, names, loaded_);
  uses_.assign(static_cast<std::size_t>(names) + 1, 0);
  for (std::int32_t p = 1; p <= names; ++p) {
    const NameRecord record = table.get(p);
    if (record.oldNumber >= 1 && record.oldNumber <= names) {
      uses_[static_cast<std::size_t>(record.oldNumber)] = record.useCount;
    }
  }
}

void ChangeHistory::afterDictionary(const NameTable& table, std::int32_t names,
                                    const std::vector<DictionaryUse>& uses, bool found) {
  // Only the texts the dictionary changed: mostly none or few.
  dictionaryChanged_.clear();
  // Compares all 16 bytes, so a change only in trailing blanks is kept here, though sameText later
  // treats it as no change of spelling.
  for (std::int32_t p = 1; p <= names; ++p) {
    const NameRecord record = table.get(p);
    if (record.oldNumber < 1 || record.oldNumber > names) continue;
    Text text;
    std::memcpy(text.data(), record.name, 16);
    if (text != loaded_[static_cast<std::size_t>(record.oldNumber)]) {
      dictionaryChanged_.push_back({record.oldNumber, text});
    }
  }
  // Sorted by old number so textAfterDictionary can binary-search it.
  std::sort(dictionaryChanged_.begin(), dictionaryChanged_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  dictionaryFound_ = found;
  dictionaryLine_.assign(static_cast<std::size_t>(names) + 1, 0);
  dictionaryLinesUsed_ = 0;
  std::vector<int> lines;
  // A later use of the same name overwrites its line; every use's line is counted, even when its
  // record's old number is out of range.
  for (const DictionaryUse& use : uses) {
    const NameRecord record = table.get(use.position);
    if (record.oldNumber >= 1 && record.oldNumber <= names) {
      dictionaryLine_[static_cast<std::size_t>(record.oldNumber)] = use.line;
    }
    lines.push_back(use.line);
  }
  std::sort(lines.begin(), lines.end());
  dictionaryLinesUsed_ = static_cast<int>(std::unique(lines.begin(), lines.end()) - lines.begin());
}

const ChangeHistory::Text& ChangeHistory::textAfterDictionary(std::int32_t oldNumber) const {
  // Binary search of the changed list; a name the dictionary left alone falls back to its loaded
  // text, so oldNumber must lie in 1..names.
  auto changed = std::lower_bound(
      dictionaryChanged_.begin(), dictionaryChanged_.end(), oldNumber,
      [](const std::pair<std::int32_t, Text>& entry, std::int32_t k) { return entry.first < k; });
  if (changed != dictionaryChanged_.end() && changed->first == oldNumber) return changed->second;
  return loaded_[static_cast<std::size_t>(oldNumber)];
}

Outcome ChangeHistory::loadingChanges(FileSystem& fs, const std::string& dir, std::int32_t names,
                                      std::vector<LoadingChange>& changes) const {
  std::vector<StoredText> stored;
  Outcome out = readStoredNames(fs, dir, names, stored);
  if (!out.proceeds()) return out;
  // Appends to the caller's list in old-number order, each name's loading change before its
  // dictionary change.
  for (std::int32_t k = 1; k <= names; ++k) {
    eachLoadingSpelling(
        k, stored[static_cast<std::size_t>(k)],
        [&](By by, int line, std::string_view before, std::string_view after) {
          changes.push_back({k, {by, line, std::string(before), std::string(after)}});
        });
  }
  return Outcome::proceed();
}

template <class Visit>
void ChangeHistory::eachLoadingSpelling(std::int32_t k, const StoredText& stored,
                                        Visit visit) const {
  const auto i = static_cast<std::size_t>(k);
  const Text& loadedText = loaded_[i];
  const Text& dictionaryText = textAfterDictionary(k);
  const std::string_view was = trimmed(stored.view());
  const std::string_view loaded = trimmed(view(loadedText));
  if (was != loaded) visit(By::Capitalisation, 0, was, loaded);
  if (!sameText(loadedText, dictionaryText)) {
    visit(By::Dictionary, dictionaryLine_[i], loaded, trimmed(view(dictionaryText)));
  }
}

Outcome ChangeHistory::describe(FileSystem& fs, const std::string& dir, const NameTable& table,
                                std::int32_t names, const ChangeList& changes,
                                Description& description) const {
  Description& d = description;
  // Rereads NAME2.DAT so that fill compares against the texts as stored on disk.
  Outcome out = readStoredNames(fs, dir, names, d.stored_);
  if (!out.proceeds()) return out;
  // Only a pointer is kept, so this history must stay alive and unchanged until fill runs.
  d.history_ = this;
  d.directory_ = dir;
  d.names_ = names;
  // The table is in old-number order now; element k is name k.
  d.final_.assign(static_cast<std::size_t>(names) + 1, Text{});
  d.newNumber_.assign(static_cast<std::size_t>(names) + 1, 0);
  for (std::int32_t p = 1; p <= names; ++p) {
    const NameRecord r = table.get(p);
    if (r.oldNumber < 1 || r.oldNumber > names) continue;
    // Final texts and new numbers are still filed by each record's own old number.
    std::memcpy(d.final_[static_cast<std::size_t>(r.oldNumber)].data(), r.name, 16);
    d.newNumber_[static_cast<std::size_t>(r.oldNumber)] = r.newNumber;
  }
  d.changes_.clear();
  for (std::int32_t c = 1; c <= changes.count(); ++c) {
    const ChangeNames& change = changes.names(c);
    // The change list is 1-based; entries whose oldName is 0 are left out.
    if (change.oldName != 0) d.changes_.emplace_back(change.oldName, change.newName);
  }
  return Outcome::proceed();
}

// Appends to the record's lists and adds to referencesRewritten; nothing already in the record is
// cleared.
void ChangeHistory::Description::fill(CommitRecord& record) const {
  const ChangeHistory& history = *history_;
  const std::int32_t names = names_;
  record.directory = directory_;
  record.dictionaryFound = history.dictionaryFound_;
  record.dictionaryLinesUsed = history.dictionaryLinesUsed_;
  record.namesBefore = names;
  auto nameOf = [&](std::int32_t k) { return logName(view(final_[static_cast<std::size_t>(k)])); };

  // visit(by, dictionary line, before, after) for each change of spelling,
  // by old number, each name's in the order they were made: at loading, by
  // the dictionary, by the user.
  auto eachSpelling = [&](auto visit) {
    for (std::int32_t k = 1; k <= names; ++k) {
      const auto i = static_cast<std::size_t>(k);
      history.eachLoadingSpelling(k, stored_[i], visit);
      const Text& dictionaryText = history.textAfterDictionary(k);
      const Text& finalText = final_[i];
      if (!sameText(dictionaryText, finalText)) {
        visit(By::User, 0, trimmed(view(dictionaryText)), trimmed(view(finalText)));
      }
    }
  };
  // Counted first: a list grown by doubling would hold up to twice the
  // room, and three times while it moves, at the run's busiest moment.
  std::size_t spellings = 0;
  eachSpelling([&](By, int, std::string_view, std::string_view) { ++spellings; });
  record.spellings.reserve(record.spellings.size() + spellings);
  eachSpelling([&](By by, int line, std::string_view before, std::string_view after) {
    record.spellings.push_back({by, line, logName(before), logName(after)});
  });
  for (std::int32_t k = 1; k <= names; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Every use of a renumbered name counts as a rewritten reference, with negative counts taken
    // as 0: name 5 renumbered to 3 with 12 uses adds 12.
    if (newNumber_[i] != k) record.referencesRewritten += std::max(history.uses_[i], 0);
  }

  // Changes chain (A into B, B into C): each ends where the numbering
  // followed it, at a name or at none. A later change of the same name
  // stands.
  std::map<std::int32_t, std::int32_t> next;
  // The map keeps the last change from each name, so a later change replaces an earlier one.
  for (const auto& [from, into] : changes_) next[from] = into;
  for (const auto& [from, into] : next) {
    std::int32_t target = into;
    // Follows the chain to its end: 2 into 5 and 5 into 9, with no change from 9, ends at 9. The
    // step limit stops a cycle such as 2 into 5, 5 into 2.
    for (int steps = 0; target != 0 && next.count(target) != 0 && steps <= names; ++steps) {
      target = next[target];
    }
    // Only the starting name's own uses are counted as moved.
    const std::int64_t moved = std::max(history.uses_[static_cast<std::size_t>(from)], 0);
    // A chain that ends at 0 is a deletion; any other end is a merge into that name's final text.
    if (target == 0) {
      record.deletions.push_back({nameOf(from), moved});
    } else {
      record.merges.push_back({nameOf(from), nameOf(target), moved});
    }
  }
  for (std::int32_t k = 1; k <= names; ++k) {
    // A name whose new number is 0 and from which no change starts is listed as cleared.
    if (newNumber_[static_cast<std::size_t>(k)] == 0 && next.count(k) == 0) {
      record.cleared.push_back(nameOf(k));
    }
  }
}

}  // namespace talven
