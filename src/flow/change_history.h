#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/outcome.h"
#include "review/change_list.h"
#include "review/review.h"
#include "rewrite/change_log.h"
#include "tally/database_files.h"
#include "tally/name_table.h"

namespace talven {

// Follows each name through a run, by its old number, so that the change
// log can say what happened to it and why: the spelling it had in the
// file, after loading (capitalisation), after the dictionary, and at the
// end of the review (typed by the user); and how many references it had.
class ChangeHistory {
 public:
  // After loading and counting: the capitalised texts and the use counts.
  void afterCounting(const NameTable& table, std::int32_t names);
  // After the dictionary: its texts and the lines that changed a name.
  void afterDictionary(const NameTable& table, std::int32_t names,
                       const std::vector<DictionaryUse>& uses, bool found);
  // A name's text in the table: 16 bytes, blank-padded.
  using Text = std::array<char, 16>;
  // A text of NAME2.DAT as stored: up to 17 bytes, held in place (a table
  // of strings would cost twice the room, and 16 or 17 bytes each on the
  // heap).
  struct StoredText {
    std::array<char, NameTextLength> bytes{};
    std::uint8_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }
  };

  // What the change log's record of the run needs from the table, the
  // change list and NAME2.DAT once the review is over, copied: the record
  // is then filled from the copies while the table moves on, and the
  // filling (the larger part of the work, on a big database) can run in
  // another thread beside the rewrite of the files.
  class Description {
   public:
    // Fills record with every spelling change, merge, deletion and cleared
    // name and the references rewritten. Reads only the copies and the
    // history it was taken from, which must outlive it.
    void fill(CommitRecord& record) const;

   private:
    friend class ChangeHistory;
    const ChangeHistory* history_ = nullptr;
    std::string directory_;
    std::int32_t names_ = 0;
    std::vector<StoredText> stored_;       // by old number, as NAME2.DAT holds them
    std::vector<Text> final_;              // by old number, at the end of the review
    std::vector<std::int32_t> newNumber_;  // by old number; 0: dropped
    // The changes, old name to new (0: deleted), by old name.
    std::vector<std::pair<std::int32_t, std::int32_t>> changes_;
  };
  // After the new numbering, with the table in old-number order: takes the
  // copies a description fills the record from. The texts the names had in
  // the file are read again from NAME2.DAT (which the commit will check is
  // unchanged).
  Outcome describe(FileSystem& fs, const std::string& dir, const NameTable& table,
                   std::int32_t names, const ChangeList& changes, Description& description) const;

  // What loading and the dictionary did, before any review: each change of
  // spelling with the name's old number (by capitalisation, then by the
  // dictionary), for a preview.
  struct LoadingChange {
    std::int32_t oldNumber = 0;
    CommitRecord::Spelling spelling;
  };
  Outcome loadingChanges(FileSystem& fs, const std::string& dir, std::int32_t names,
                         std::vector<LoadingChange>& changes) const;
  // The use count of a name, by old number, as counted.
  std::int32_t usesOf(std::int32_t oldNumber) const {
    return uses_[static_cast<std::size_t>(oldNumber)];
  }

 private:
  std::vector<Text> loaded_;  // by old number
  // The texts the dictionary changed, by old number; the others are as loaded.
  std::vector<std::pair<std::int32_t, Text>> dictionaryChanged_;
  const Text& textAfterDictionary(std::int32_t oldNumber) const;
  using By = CommitRecord::Spelling::By;
  // visit(by, dictionary line, before, after) for name k's changes of
  // spelling at loading (capitalisation) and by the dictionary, from the
  // text NAME2.DAT holds.
  template <class Visit>
  void eachLoadingSpelling(std::int32_t k, const StoredText& stored, Visit visit) const;
  std::vector<int> dictionaryLine_;
  std::vector<std::int32_t> uses_;
  bool dictionaryFound_ = false;
  int dictionaryLinesUsed_ = 0;
};

}  // namespace talven
