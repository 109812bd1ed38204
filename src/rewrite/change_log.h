#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace talven {

inline constexpr std::string_view ChangeLogFileName = "TALVEN.LOG";

// What one commit did to the names, for the database's change log. Names
// are UTF-8 text here.
struct CommitRecord {
  std::string timestamp;
  std::string directory;
  bool capitalised = true;
  bool dictionaryFound = false;
  int dictionaryLinesUsed = 0;  // lines that changed a name

  struct Spelling {
    enum class By { Capitalisation, Dictionary, User } by = By::Capitalisation;
    int dictionaryLine = 0;
    std::string before, after;
  };
  struct Merge {
    std::string from, into;
    std::int64_t references = 0;
  };
  struct Deletion {
    std::string name;
    std::int64_t references = 0;
  };
  std::vector<Spelling> spellings;
  std::vector<Merge> merges;
  std::vector<Deletion> deletions;
  std::vector<std::string> cleared;
  std::int32_t namesBefore = 0;
  std::int32_t namesAfter = 0;
  std::int64_t referencesRewritten = 0;
};

// The entry as the log holds it, up to (not including) its result line.
std::string formatCommitEntry(const CommitRecord& record);

// Every entry ends in a result line of fixed length, so that an entry
// appended before the files move can be marked done in place afterwards:
// an entry of a commit that did not complete never claims it did.
inline constexpr std::string_view ResultPending = "Result: incomplete";
inline constexpr std::string_view ResultDone = "Result: completed.";

// Appends entry and the result line to the log in dir (created when
// absent) and flushes it. resultOffset, when given, receives where the
// result line starts.
[[nodiscard]] bool appendToChangeLog(FileSystem& fs, const std::string& dir,
                                     const std::string& entry, std::string_view result,
                                     std::int64_t* resultOffset, std::string& error);
// Replaces the result line at offset with ResultDone and flushes the log.
[[nodiscard]] bool markChangeLogDone(FileSystem& fs, const std::string& dir, std::int64_t offset,
                                     std::string& error);

// The heading and directory lines that begin an entry of another command
// (talven-db restore or recover).
std::string commandEntryHeading(const std::string& timestamp, const std::string& what,
                                const std::string& directory);

// A name of the table (code page 437, blank-padded) as the log shows it:
// UTF-8, trailing blanks removed.
std::string logName(std::string_view cp437Text);

}  // namespace talven
