#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace talven::testing {

// The operations of the fake that can be made to fail, each counted on its
// own from 1 in the order the program makes them.
enum class FakeOperation {
  Open,
  Read,
  Write,
  Sync,           // File::sync
  Close,          // File::close
  SyncDirectory,  // FileSystem::syncDirectory
  Rename,
  Replace,  // FileSystem::replace
  Remove,
  CopyAttributes,
  Lock,  // FileSystem::lockDirectory
};

// "open", "read", ... as in the log.
std::string operationName(FakeOperation operation);

// A file system held in memory, for tests that need to see or disturb every
// file operation of a run.
//
// The tree has a root "/" and is addressed by the fake's own "host" paths
// ("/PAF/DATA/NAME2.DAT", spelled exactly) in the set-up and inspection
// calls below. The FileSystem interface takes the program's DOS-style
// paths and treats them as the real one does: backslash or slash separate;
// a leading separator starts at the root, other paths at the current
// directory; each part is matched without regard to letter case, the same
// spelling winning and several matches with none exact counting as not
// found; a trailing separator asks for a directory; "X:" is the directory
// given by mapDrive and any other drive is missing; new files take the case
// of the database's own files. Error messages are the real one's, with the
// system's reason ("Cannot write C:\DB\INDIV2.NEW: No space left on device").
//
// Permissions are the owner's bits of each entry's mode, as for an ordinary
// user: a file without 0400 cannot be opened for reading, without 0200 not
// for writing; a directory without 0100 cannot be passed through, without
// 0400 not listed (so only an exact spelling finds its entries), without
// 0200 nothing in it can be created, renamed or deleted.
class FakeFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  FakeFileSystem();
  ~FakeFileSystem() override;
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  // --- The tree -----------------------------------------------------------
  // Creates the directory and every missing one above it.
  void makeDirectory(std::string_view hostPath);
  // Creates or replaces a file (its directory must exist) with mode 0644.
  void putFile(std::string_view hostPath, Bytes bytes);
  // Something that is neither file nor directory (a device, a socket).
  void putOther(std::string_view hostPath);
  // Copies the regular files of a real directory into hostDirectory
  // (created when missing), or the fake's files back out into a real one.
  void loadDirectory(const std::filesystem::path& real, std::string_view hostDirectory);
  void saveDirectory(std::string_view hostDirectory, const std::filesystem::path& real) const;
  // A file's bytes; nullopt when there is no file of exactly that path.
  std::optional<Bytes> bytes(std::string_view hostPath) const;
  EntryKind kindAt(std::string_view hostPath) const;
  // The names in a directory, sorted; empty when it is not one.
  std::vector<std::string> entries(std::string_view hostDirectory) const;

  // X: stands for hostDirectory. Without a mapping the drive is missing.
  void mapDrive(char drive, std::string hostDirectory);
  // Where paths without a drive or leading separator start ("/" at first).
  void setCurrentDirectory(std::string hostDirectory);

  // Permission bits (07777) and owner of an entry; set, and as copyAttributes
  // left them. New files get 0644, new directories 0755, owner 1000:1000.
  void setMode(std::string_view hostPath, unsigned mode);
  unsigned mode(std::string_view hostPath) const;
  void setOwner(std::string_view hostPath, unsigned user, unsigned group);
  std::pair<unsigned, unsigned> owner(std::string_view hostPath) const;
  // Takes away the read permission, and makes every read of the file through
  // a handle opened before fail with "Permission denied" as well.
  void makeUnreadable(std::string_view hostPath);
  // Whether a lock from lockDirectory is held on the directory.
  bool isLocked(std::string_view hostPath) const;

  // --- Faults ---------------------------------------------------------------
  // The n-th operation of that kind (counted from 1 since construction or
  // resetCounts) fails with the reason given (the system's words, put after
  // "Cannot ... PATH: "). A failed close still closes; a failed rename or
  // remove changes nothing.
  void failNth(FakeOperation operation, long n, std::string reason = "Input/output error");
  // The n-th write stores the first half of its data, then fails.
  void shortWriteNth(long n, std::string reason = "No space left on device");
  // A disk of this many bytes for all files together: a write that would
  // need more stores what fits, then fails with "No space left on device".
  // freeSpace reports what is left. Negative: no limit (the default).
  void setSpaceBudget(std::int64_t bytes);
  std::int64_t bytesUsed() const;
  void clearFaults();
  long count(FakeOperation operation) const;
  void resetCounts();

  // --- What happened --------------------------------------------------------
  // One line per operation, files named by the last part of the path given:
  //   open NAME2.DAT read | open INDIV2.NEW truncate | open CHANGES.LST readwrite
  //   read NAME2.DAT 21@0 | write INDIV2.NEW 92@0 | sync INDIV2.NEW | close INDIV2.NEW
  //   rename NAME2.DAT NAME2.OLD | replace DICT.NEW TALVEN.DCT | remove CHANGES.LST
  //   sync directory
  //   copy attributes NAME2.DAT NAME2.NEW | lock directory | unlock directory
  //   hold interruptions | release interruptions
  // A failed operation is logged like any other; failures() lists them.
  const std::vector<std::string>& log() const { return log_; }
  // The log lines of one kind of operation.
  std::vector<std::string> logOf(FakeOperation operation) const;
  // The log lines of failed operations, each followed by " -> " and the error.
  const std::vector<std::string>& failures() const { return failures_; }
  // Log lines of the operations made while interruptions were held.
  const std::vector<std::string>& whileHeld() const { return whileHeld_; }
  int holds() const { return holds_; }  // how often a hold began
  bool interruptionsHeld() const { return holdDepth_ > 0; }
  // The paths given to directoryExists and fileExists, as "dir PATH" and
  // "file PATH", and to entryKind as "kind PATH".
  const std::vector<std::string>& lookups() const { return lookups_; }
  void clearLogs();
  // Called with each operation and its log line just before it runs: lets
  // a test note what the program shows at that moment.
  std::function<void(FakeOperation operation, const std::string& line)> onOperation;

  // --- FileSystem -----------------------------------------------------------
  [[nodiscard]] bool directoryExists(std::string_view path) override;
  [[nodiscard]] bool fileExists(std::string_view path) override;
  [[nodiscard]] EntryKind entryKind(std::string_view path) override;
  [[nodiscard]] std::string whyMissing(std::string_view path) override;
  [[nodiscard]] std::string hostDirectory(std::string_view path) override;
  [[nodiscard]] std::unique_ptr<File> open(std::string_view path, OpenMode mode,
                                           std::string& error) override;
  [[nodiscard]] bool remove(std::string_view path, std::string& error) override;
  [[nodiscard]] bool rename(std::string_view from, std::string_view to,
                            std::string& error) override;
  // A rename over an existing file, counted as an operation of its own.
  [[nodiscard]] bool replace(std::string_view from, std::string_view to,
                             std::string& error) override;
  [[nodiscard]] bool syncDirectory(std::string_view directory, std::string& error) override;
  [[nodiscard]] std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory, bool& busy,
                                                             std::string& error) override;
  [[nodiscard]] std::int64_t freeSpace(std::string_view directory) override;
  [[nodiscard]] bool canChangeEntries(std::string_view directory) override;
  [[nodiscard]] bool copyAttributes(std::string_view from, std::string_view to,
                                    std::string& error) override;
  void holdInterruptions(bool hold) override;

  struct Node;

 private:
  friend class FakeFile;
  friend class FakeLock;
  struct Found;

  struct Fault {
    FakeOperation operation;
    long n;
    bool shortWrite;
    std::string reason;
  };

  Found resolve(std::string_view path, bool newFile, std::string* ambiguity = nullptr) const;
  // The spelling a new entry called name gets in dir.
  static std::string newFileName(const Node& dir, const std::string& name);
  std::shared_ptr<Node> nodeAt(std::string_view hostPath) const;
  std::shared_ptr<Node> newNode(bool directory);
  // Logs the line, counts the operation, and gives the fault injected for
  // it, if any.
  const Fault* fault(FakeOperation operation, const std::string& line);
  // The same, giving only the reason of an outright failure.
  std::optional<std::string> begin(FakeOperation operation, const std::string& line);
  bool failed(const std::string& line, std::string& error, std::string message);
  std::int64_t spaceLeft() const;

  std::shared_ptr<Node> root_;
  std::string current_ = "/";
  std::map<char, std::string> drives_;
  std::vector<std::weak_ptr<Node>> files_;  // for the space every live file takes

  std::vector<Fault> faults_;
  std::map<FakeOperation, long> counts_;
  std::int64_t budget_ = -1;

  std::vector<std::string> log_, failures_, whileHeld_, lookups_;
  int holdDepth_ = 0;
  int holds_ = 0;
};

}  // namespace talven::testing
