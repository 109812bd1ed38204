#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_system.h"
#include "platform/outcome.h"
#include "platform/terminal.h"
#include "review/change_list.h"
#include "rewrite/journal.h"
#include "screen/screen_settings.h"
#include "tally/name_table.h"

namespace talven {

// New numbers for every name, the changes applied (by old number, chains
// followed to their final outcome), the change list closed and the table
// sorted back into old-number order.
Outcome establishNewOrder(Terminal& term, ScreenSettings& settings, NameTable& table,
                          std::int32_t names, ChangeList& changes);

std::int32_t lookUpNewNumber(const NameTable& table, std::int32_t names, std::uint16_t number);
std::array<std::uint8_t, 2> packNameNumber(std::int32_t value);
void clearSpecialValue(std::span<std::uint8_t> field);

// What a phase that writes a new file works with: the screen it shows its
// title and progress on, and the file system and database directory it
// writes into.
struct FilePhase {
  Terminal& term;
  ScreenSettings& settings;
  FileSystem& fs;
  const std::string& databaseDir;
  // When given, receives the fingerprint of the bytes the phase wrote, so
  // that the commit need not read the new file back for its journal.
  FileFingerprint* written = nullptr;
};

// INDIV2.NEW and MARR2.NEW from the .DAT files.
Outcome rewriteIndividuals(const FilePhase& phase, const NameTable& table, std::int32_t names,
                           std::int32_t individuals);
Outcome rewriteMarriages(const FilePhase& phase, const NameTable& table, std::int32_t names,
                         std::int32_t marriages);

// Drops the names no longer used: the kept ones become elements
// 1..namesLeft, in the order they had.
void clearUnusedNames(Terminal& term, ScreenSettings& settings, NameTable& table,
                      std::int32_t names, std::int32_t& namesLeft);
// Alphabetical sort of 1..namesLeft, then the block of names beginning with
// [ \ ] ^ _ ` moved behind the letter names.
Outcome orderForTree(Terminal& term, ScreenSettings& settings, NameTable& table,
                     std::int32_t namesLeft);

enum class TreeResult {
  Linked,     // every element 1..namesLeft has its links
  RootAdded,  // the root was appended (namesLeft grew): run orderForTree and this again
  NoRoom,     // root missing and nothing cleared: contact notice shown, end
};
TreeResult buildNameTree(Terminal& term, ScreenSettings& settings, NameTable& table,
                         std::int32_t names, std::int32_t& namesLeft);
void linkSubtree(NameTable& table, std::int32_t node, std::int32_t lo, std::int32_t hi);

Outcome writeNameFile(const FilePhase& phase, const NameTable& table, std::int32_t namesLeft);
// What the commit checks the directory against before it swaps the files.
struct CommitPlan {
  DatabaseFingerprints loaded{};  // the three .DAT files as they were loaded
  std::int32_t namesLeft = 0;     // NAME2.NEW holds namesLeft + 1 records
  // The change log entry of this commit (formatCommitEntry); appended to
  // TALVEN.LOG before the journal and marked done once the files are in
  // place. Empty: no entry.
  std::string logEntry;
  // The three .NEW files as the rewrite wrote them; one not taken is read
  // back instead.
  DatabaseFingerprints written{};
};

// The durable swap of the three files, journaled. Before anything moves it
// checks that the .DAT files are still what was loaded and that nothing is
// in the way; such a failure removes the .NEW files and leaves the database
// as it was. A failure half way leaves the journal and a message naming the
// step, the file, the reason, where each file's data now is and the command
// that settles it.
Outcome commitFiles(FileSystem& fs, const std::string& databaseDir, const CommitPlan& plan);
// Removes whatever .NEW files are there: the leftovers of a run that will
// not commit.
void removeNewFiles(FileSystem& fs, const std::string& databaseDir);
void showFinalScreen(Terminal& term, const std::string& databaseDir);

}  // namespace talven
