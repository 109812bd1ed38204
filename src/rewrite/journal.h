#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/fingerprint.h"

namespace talven {

// The three files the program rewrites, in the order it swaps them.
inline constexpr std::array<const char*, 3> DatabaseFileBases = {"NAME2", "INDIV2", "MARR2"};
inline constexpr std::string_view JournalFileName = "TALVEN.JNL";

// The contents of the three .DAT files, in DatabaseFileBases order.
using DatabaseFingerprints = std::array<FileFingerprint, 3>;

// What the journal promises: for each file, the data that must end up as
// .DAT (`final`) and the data that must end up as .OLD (`kept`). Both are
// named by content, not by file name, so that settling an interrupted swap
// can find each copy wherever the swap left it.
enum class JournalOperation {
  Commit,   // the new files replace the database; the originals become .OLD
  Restore,  // the .OLD set and the .DAT set change places
};

struct Journal {
  JournalOperation operation = JournalOperation::Commit;
  DatabaseFingerprints final{};
  DatabaseFingerprints kept{};
};

enum class JournalState {
  Absent,
  Incomplete,  // being written when the process stopped: nothing had moved yet
  Ready,       // read whole into the journal
  Damaged,     // there, but not a journal this program can read
};

// Writes the journal, flushes it and the directory, so that it is on the
// disk before the first file is deleted or renamed.
[[nodiscard]] bool writeJournal(FileSystem& fs, const std::string& dir, const Journal& journal,
                                std::string& error);
JournalState readJournal(FileSystem& fs, const std::string& dir, Journal& journal,
                         std::string& error);
// Removes the journal and makes that durable.
[[nodiscard]] bool removeJournal(FileSystem& fs, const std::string& dir, std::string& error);

enum class SettleDirection {
  Forward,  // finish what the journal began
  Back,     // put every file back as it was before it began
};

struct SettleReport {
  bool settled = false;
  std::vector<std::string> actions;  // what was done, one line each
  std::string problem;               // why it stopped, when it did
};

// Brings the three files into the state the journal's direction asks for,
// from whatever state an interruption left them in; safe to repeat after
// another interruption. Removes the journal when done; beforeRemoval, when
// given, runs just before that (false stops, its error the problem).
SettleReport settleJournal(FileSystem& fs, const std::string& dir, const Journal& journal,
                           SettleDirection direction,
                           const std::function<bool(std::string& error)>& beforeRemoval = {});

}  // namespace talven
