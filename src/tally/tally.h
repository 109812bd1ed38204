#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/fingerprint.h"
#include "platform/outcome.h"
#include "platform/progress.h"
#include "tally/name_table.h"

namespace talven {

// What the passes that load and count work with: the database directory
// and its file system, the table they fill, and the progress they report.
struct TallyPhase {
  FileSystem& fs;
  const std::string& databaseDir;
  NameTable& table;
  Progress& progress;
};

// Creates the table and loads every name of databaseDir + "NAME2.DAT",
// capitalised; sets names (N). The caller has drawn the phase title.
// Failure outcomes: the file cannot be opened or read, the header is short,
// the count is above 65535, the file ends before the names it announces
// (all Outcome::failure with a message naming the file); the table cannot be
// created (Outcome::silent, after the caller-visible message in
// createError, see below).
//
// Given a fingerprint, this pass and the counting passes below also
// fingerprint the file they read, from the very bytes they read: what the
// commit later checks is then what was counted, not a later reading.
struct LoadResult {
  Outcome outcome = Outcome::proceed();
  // Negative RecordArray::create code when the table could not be created.
  std::int16_t createError = 0;
};
LoadResult loadNames(const TallyPhase& phase, bool capitaliseNames, std::int32_t& names,
                     FileFingerprint* fingerprint = nullptr);

// The individuals and marriages counts, read from the two files' headers.
Outcome readUseCounts(FileSystem& fs, const std::string& databaseDir, std::int32_t& individuals,
                      std::int32_t& marriages);

// Adds every reference of the live individuals (or marriages) to useCount.
// A file shorter than its header announces ends with Outcome::failure.
Outcome countIndividualUses(const TallyPhase& phase, std::int32_t names, std::int32_t individuals,
                            FileFingerprint* fingerprint = nullptr);
Outcome countMarriageUses(const TallyPhase& phase, std::int32_t names, std::int32_t marriages,
                          FileFingerprint* fingerprint = nullptr);

// The message for a negative sort code ("Arrary bounds error." for -4 ...).
const char* sortErrorMessage(std::int16_t code);

}  // namespace talven
