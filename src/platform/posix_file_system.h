#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven {

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The environment of this process.
EnvironmentLookup processEnvironment();

// The program's DOS-style paths on a POSIX host.
//
// Backslash and slash both separate; a path with a leading separator starts
// at the host root (so host paths such as /home/x/db work unchanged), any
// other path without a drive is relative to the current directory. Drive
// "X:" is the directory named by TALVEN_DRIVE_X; without that variable C:
// is $HOME and every other drive is missing, which the existence tests
// answer with false at once and every other operation reports as an error.
//
// DOS names ignore letter case and the command line arrives upper-cased, so
// each component is looked up case-insensitively: an entry of the same
// spelling wins, otherwise the one entry that matches without regard to
// case; several such entries and none exact count as not found.
// A file that does not exist yet takes the case of the database's own files:
// when the directory's NAME2.DAT is spelled in lower case, so is the new name.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(EnvironmentLookup environment = processEnvironment());

  [[nodiscard]] bool directoryExists(std::string_view path) override;
  [[nodiscard]] bool fileExists(std::string_view path) override;
  [[nodiscard]] std::unique_ptr<File> open(std::string_view path, OpenMode mode,
                                           std::string& error) override;
  [[nodiscard]] bool remove(std::string_view path, std::string& error) override;
  [[nodiscard]] bool rename(std::string_view from, std::string_view to,
                            std::string& error) override;
  [[nodiscard]] bool replace(std::string_view from, std::string_view to,
                             std::string& error) override;
  [[nodiscard]] bool syncDirectory(std::string_view directory, std::string& error) override;
  [[nodiscard]] EntryKind entryKind(std::string_view path) override;
  [[nodiscard]] std::string whyMissing(std::string_view path) override;
  [[nodiscard]] std::string hostDirectory(std::string_view path) override;
  [[nodiscard]] std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory, bool& busy,
                                                             std::string& error) override;
  [[nodiscard]] std::int64_t freeSpace(std::string_view directory) override;
  [[nodiscard]] bool canChangeEntries(std::string_view directory) override;
  [[nodiscard]] bool copyAttributes(std::string_view from, std::string_view to,
                                    std::string& error) override;
  void holdInterruptions(bool hold) override;

  // The host path that path stands for, an existing entry where one matches
  // and otherwise the name a new file would get. nullopt when its drive is
  // missing.
  std::optional<std::string> hostPath(std::string_view path, bool newFile = false);

 private:
  std::optional<std::string> driveRoot(char drive) const;
  std::string missingDrive(std::string_view path) const;
  // hostPath, and when ambiguity is given, the first part of the path that
  // several entries match without regard to case.
  std::optional<std::string> resolve(std::string_view path, bool newFile, std::string* ambiguity);

  EnvironmentLookup environment_;
  int holds_ = 0;
  sigset_t heldBefore_{};
};

}  // namespace talven
