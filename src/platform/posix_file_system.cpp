/*
 * Maps DOS-style paths onto a POSIX file system and carries out the program's file operations
 * there. Each operation first turns its DOS path into a host path through resolve, which takes a
 * drive's root from the environment and matches each component against directory entries
 * regardless of letter case; a path whose drive has no root fails with the missingDrive message.
 * Errors come back as one-line messages naming the DOS path and the system's reason, stored in the
 * caller's error string or in the PosixFile. Open files are PosixFile objects that own their
 * descriptor, directory locks are flock'd descriptors held until the lock object is destroyed, and
 * holdInterruptions blocks termination and stop signals across nested calls.
 */
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/dos_path.h"

namespace talven {

namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// An empty dir keeps the name relative to the current directory; a dir already ending in '/', such
// as "/", gets no second slash.
std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entries of dir that name matches without regard to letter case.
std::vector<std::string> foldedMatches(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  // An empty dir stands for the current directory. A directory that is absent or unreadable gives
  // no matches, which callers take as nothing found.
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return found;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view candidate = entry->d_name;
    if (equalsFolded(candidate, name)) found.emplace_back(candidate);
  }
  ::closedir(stream);
  // Sorting makes the order independent of readdir, so an ambiguity message lists the entries the
  // same way each time.
  std::sort(found.begin(), found.end());
  return found;
}

// The entry of dir that name stands for: the same spelling when it exists,
// else the one entry that matches without regard to case. Two or more such
// entries (Paf and paf side by side) match nothing: guessing could rewrite
// the wrong database.
std::optional<std::string> matchEntry(const std::string& dir, const std::string& name) {
  struct stat info;
  // The exact spelling wins over any other case variants, and lstat counts a symbolic link as
  // present whether or not its target exists.
  if (::lstat(joined(dir, name).c_str(), &info) == 0) return name;
  std::vector<std::string> found = foldedMatches(dir, name);
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

// The spelling a new file called name gets in dir: lower case when the
// database's own files are spelled so. Any of them decides, the first found
// in this order, because the commit renames NAME2.DAT away before it gives
// NAME2.NEW that name, and the files after it must keep the same case.
std::string newFileName(const std::string& dir, const std::string& name) {
  // Example: when NAME2.DAT is absent but name2.old exists, a new NAME2.NEW is created as
  // name2.new; when none of the nine files exists, the name is kept as given.
  for (const char* base : {"NAME2", "INDIV2", "MARR2"}) {
    for (const char* extension : {".DAT", ".OLD", ".NEW"}) {
      auto own = matchEntry(dir, std::string(base) + extension);
      // A found spelling with an upper-case letter keeps name as written; otherwise the new name
      // is lowered.
      if (own) return hasUpperCaseLetter(*own) ? name : asciiLower(name);
    }
  }
  return name;
}

// Owns one descriptor, closed by close() or else by the destructor, and keeps the DOS path only
// for its error messages; copying is deleted so the descriptor has a single owner.
class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string dosPath) : fd_(fd), dosPath_(std::move(dosPath)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  std::int64_t size() override;
  bool sync() override;
  void startWriteback() override;
  bool close() override;
  const std::string& error() const override { return error_; }

 private:
  // Records "Cannot <verb> <DOS path>: <reason>" as error() and returns false, the way writeAt,
  // sync and close report failure; failed does the same but returns -1 for the calls that return a
  // count or a size.
  bool fail(const char* verb, int error) {
    error_ = std::string("Cannot ") + verb + " " + dosPath_ + ": " + reason(error);
    return false;
  }
  std::int64_t failed(const char* verb, int error) {
    fail(verb, error);
    return -1;
  }

  int fd_;
  std::string dosPath_;
  std::string error_;
};

// True when every byte from offset to offset + length lies within off_t. Subtracting from the
// limit instead of adding avoids wrapping: with limit L, offset L - 3 and length 4 give 4 <= 3, so
// false.
bool offsetFits(std::uint64_t offset, std::size_t length) {
  constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= limit && length <= limit - offset;
}

std::int64_t PosixFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (!offsetFits(offset, buffer.size())) return failed("read", EINVAL);
  // pread may return fewer bytes than asked, so the loop goes on from where it stopped; a call
  // interrupted by a signal is simply retried.
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed("read", errno);
    // End of file: the count returned is then smaller than the buffer, and 0 when offset is at or
    // past the end.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool PosixFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  // An offset range beyond off_t is reported as a file grown too large.
  if (!offsetFits(offset, data.size())) return fail("write", EFBIG);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    // A write that takes nothing and reports nothing means the disk is full.
    if (n == 0) return fail("write", ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t PosixFile::size() {
  struct stat info;
  // A failing fstat is reported with the verb read and gives -1.
  if (::fstat(fd_, &info) != 0) return failed("read", errno);
  return static_cast<std::int64_t>(info.st_size);
}

bool PosixFile::sync() {
  // An fsync interrupted by a signal is repeated until it completes or fails otherwise.
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return fail("write", errno);
  }
  return true;
}

// On Linux asks the kernel to begin writing the file's dirty pages without waiting for them;
// elsewhere it does nothing.
void PosixFile::startWriteback() {
#ifdef __linux__
  // Any failure shows again at the sync that makes the data durable.
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool PosixFile::close() {
  // A second close finds the descriptor already given up and fails with EBADF.
  if (fd_ < 0) return fail("close", EBADF);
  int result = ::close(fd_);
  int error = errno;
  // The descriptor is marked closed before the result is looked at, so the destructor never closes
  // it again whatever close returned.
  fd_ = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close another.
  if (result != 0 && error != EINTR) return fail("close", error);
  return true;
}

// ReadWrite and Truncate create a missing file; only Truncate empties an existing one. A value
// outside the enumeration opens read-only.
int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return O_RDONLY;
    case OpenMode::ReadWrite:
      return O_RDWR | O_CREAT;
    case OpenMode::Truncate:
      return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec; 0666 is reduced
    // by the process umask for a new file.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Stores the message in the caller's error and returns the null file that open reports failure
// with.
std::unique_ptr<File> failure(std::string& error, std::string message) {
  error = std::move(message);
  return nullptr;
}

// The same for the operations that report failure as false.
bool refused(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

// The returned lookup reads the environment at each call, so a variable set later is seen by later
// lookups.
EnvironmentLookup processEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

PosixFileSystem::PosixFileSystem(EnvironmentLookup environment)
    : environment_(std::move(environment)) {}

std::optional<std::string> PosixFileSystem::driveRoot(char drive) const {
  auto mapped = environment_(std::string("TALVEN_DRIVE_") + drive);
  // Drive C falls back to the home directory only when TALVEN_DRIVE_C is unset; a variable set to
  // an empty string counts as no mapping, so an empty TALVEN_DRIVE_C gives no root at all.
  if (!mapped && drive == 'C') mapped = environment_("HOME");
  if (!mapped || mapped->empty()) return std::nullopt;
  return mapped;
}

// Names the path's drive and the variable that would map it; used after resolve returned nothing,
// which happens only for a drive with no root.
std::string PosixFileSystem::missingDrive(std::string_view path) const {
  char drive = parseDosPath(path).drive;
  return std::string("drive ") + drive + ": is missing or not ready (set TALVEN_DRIVE_" + drive +
         " to a directory to use it)";
}

// newFile picks the spelling a missing last component is given; no ambiguity is recorded on this
// path.
std::optional<std::string> PosixFileSystem::hostPath(std::string_view path, bool newFile) {
  return resolve(path, newFile, nullptr);
}

std::optional<std::string> PosixFileSystem::resolve(std::string_view path, bool newFile,
                                                    std::string* ambiguity) {
  DosPath dos = parseDosPath(path);
  std::string dir;
  // A drive letter starts at its mapped root, a rooted path without a drive at "/", and otherwise
  // dir starts empty so the result stays relative to the current directory.
  if (dos.drive != 0) {
    auto root = driveRoot(dos.drive);
    if (!root) return std::nullopt;
    dir = *root;
  } else if (dos.rooted) {
    dir = "/";
  }
  for (std::size_t i = 0; i < dos.components.size(); ++i) {
    const std::string& name = dos.components[i];
    std::optional<std::string> found;
    // "." and ".." are kept as written and never matched against entries.
    if (name != "." && name != "..") found = matchEntry(dir, name);
    // Only the first component that two or more entries match regardless of case, none exactly, is
    // described; once the message is set, later components are not checked.
    if (!found && ambiguity != nullptr && ambiguity->empty() && name != "." && name != "..") {
      std::vector<std::string> several = foldedMatches(dir, name);
      if (several.size() > 1) {
        *ambiguity = "Several entries match " + name + " without regard to letter case (";
        for (std::size_t k = 0; k < several.size(); ++k) {
          *ambiguity += (k == 0 ? "" : ", ") + several[k];
        }
        *ambiguity += ") and none is spelled exactly so.";
      }
    }
    bool last = i + 1 == dos.components.size();
    // A component with no match keeps its own spelling, or for a new last component the case
    // newFileName picks, so the result still names where the entry would be; components below it
    // then match nothing, since opendir on that nonexistent directory fails.
    dir = joined(dir, found ? *found : (last && newFile ? newFileName(dir, name) : name));
  }
  // A path with no drive, root or components resolves to ".".
  if (dir.empty()) dir = ".";
  if (dos.trailingSeparator && dir.back() != '/') dir += '/';
  return dir;
}

// Resolves again with a place for the message; the result is empty when no component was
// ambiguous.
std::string PosixFileSystem::whyMissing(std::string_view path) {
  std::string ambiguity;
  resolve(path, false, &ambiguity);
  return ambiguity;
}

std::string PosixFileSystem::hostDirectory(std::string_view path) {
  auto host = hostPath(path);
  struct stat info;
  // Empty result when the path does not resolve or is not a directory, links being followed; the
  // '/' added lets names be appended directly.
  if (!host || ::stat(host->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  std::string dir = *host;
  if (dir.back() != '/') dir += '/';
  return dir;
}

EntryKind PosixFileSystem::entryKind(std::string_view path) {
  auto host = hostPath(path);
  struct stat info;
  // lstat does not follow links, so a symbolic link is Other even when it points to a file or
  // directory; directoryExists and fileExists below follow links instead.
  if (!host || ::lstat(host->c_str(), &info) != 0) return EntryKind::Missing;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

bool PosixFileSystem::directoryExists(std::string_view path) {
  auto host = hostPath(path);
  struct stat info;
  return host && ::stat(host->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileSystem::fileExists(std::string_view path) {
  auto host = hostPath(path);
  struct stat info;
  // Anything that exists and is not a directory counts, devices and FIFOs included.
  return host && ::stat(host->c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::unique_ptr<File> PosixFileSystem::open(std::string_view path, OpenMode mode,
                                            std::string& error) {
  std::string prefix = "Cannot open " + std::string(path) + ": ";
  // Opening for writing resolves with newFile, so a file created here gets the database's letter
  // case.
  auto host = hostPath(path, mode != OpenMode::Read);
  if (!host) return failure(error, prefix + missingDrive(path));
  int fd = openRetrying(*host, openFlags(mode));
  if (fd < 0) {
    int cause = errno;
    return failure(error, prefix + reason(cause));
  }
  struct stat info;
  // Opening a directory read-only succeeds on POSIX, so it is caught here and refused as EISDIR;
  // when fstat itself fails the open stands.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return failure(error, prefix + reason(EISDIR));
  }
  return std::make_unique<PosixFile>(fd, std::string(path));
}

bool PosixFileSystem::remove(std::string_view path, std::string& error) {
  std::string prefix = "Cannot delete " + std::string(path) + ": ";
  auto host = hostPath(path);
  if (!host) return refused(error, prefix + missingDrive(path));
  if (::unlink(host->c_str()) != 0) {
    int cause = errno;
    return refused(error, prefix + reason(cause));
  }
  return true;
}

bool PosixFileSystem::rename(std::string_view from, std::string_view to, std::string& error) {
  std::string prefix = "Cannot rename " + std::string(from) + " to " + std::string(to) + ": ";
  auto source = hostPath(from);
  if (!source) return refused(error, prefix + missingDrive(from));
  auto target = hostPath(to, true);
  if (!target) return refused(error, prefix + missingDrive(to));
  // Like DOS, a rename never replaces a file: the caller deletes it first.
  struct stat info;
  // lstat sees a dangling link too, so that also blocks the rename.
  if (::lstat(target->c_str(), &info) == 0) return refused(error, prefix + reason(EEXIST));
  if (::rename(source->c_str(), target->c_str()) != 0) {
    int cause = errno;
    return refused(error, prefix + reason(cause));
  }
  return true;
}

// Unlike rename, an existing target is replaced.
bool PosixFileSystem::replace(std::string_view from, std::string_view to, std::string& error) {
  std::string prefix = "Cannot rename " + std::string(from) + " to " + std::string(to) + ": ";
  auto source = hostPath(from);
  if (!source) return refused(error, prefix + missingDrive(from));
  auto target = hostPath(to, true);
  if (!target) return refused(error, prefix + missingDrive(to));
  // The system's rename swaps the directory entry at once: there is no
  // moment without a file of the target's name.
  if (::rename(source->c_str(), target->c_str()) != 0) {
    int cause = errno;
    return refused(error, prefix + reason(cause));
  }
  return true;
}

// fsync on the opened directory writes its entries to disk, so that files created, renamed or
// deleted in it survive a crash, not only the files' data.
bool PosixFileSystem::syncDirectory(std::string_view directory, std::string& error) {
  std::string prefix = "Cannot update the directory " + std::string(directory) + ": ";
  auto host = hostPath(directory);
  if (!host) return refused(error, prefix + missingDrive(directory));
  int fd = openRetrying(*host, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    int cause = errno;
    return refused(error, prefix + reason(cause));
  }
  bool synced = true;
  // Interrupted calls are retried; the descriptor is closed whatever the result.
  while (::fsync(fd) != 0) {
    int cause = errno;
    if (cause == EINTR) continue;
    error = prefix + reason(cause);
    synced = false;
    break;
  }
  ::close(fd);
  return synced;
}

namespace {

class FlockedDirectory final : public DirectoryLock {
 public:
  explicit FlockedDirectory(int fd) : fd_(fd) {}
  ~FlockedDirectory() override { ::close(fd_); }  // closing drops the lock
  FlockedDirectory(const FlockedDirectory&) = delete;
  FlockedDirectory& operator=(const FlockedDirectory&) = delete;

 private:
  int fd_;
};

}  // namespace

// flock on the opened directory locks its inode, so every spelling, link
// or relative path that leads there meets the same lock, no file is left
// behind, and the kernel drops it at any end of the process.
std::unique_ptr<DirectoryLock> PosixFileSystem::lockDirectory(std::string_view directory,
                                                              bool& busy, std::string& error) {
  // busy starts false so that only a lock held elsewhere sets it.
  busy = false;
  std::string prefix = "Cannot lock the directory " + std::string(directory) + ": ";
  auto host = hostPath(directory);
  if (!host) {
    error = prefix + missingDrive(directory);
    return nullptr;
  }
  int fd = openRetrying(*host, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    error = prefix + reason(errno);
    return nullptr;
  }
  int result;
  do {
    // LOCK_NB makes a held lock fail at once instead of waiting for it.
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int cause = errno;
    ::close(fd);
    // EWOULDBLOCK means another open of the directory holds the lock; any other error leaves busy
    // false and gives only the message.
    busy = cause == EWOULDBLOCK;
    error = prefix + reason(cause);
    return nullptr;
  }
  return std::make_unique<FlockedDirectory>(fd);
}

std::int64_t PosixFileSystem::freeSpace(std::string_view directory) {
  auto host = hostPath(directory);
  struct statvfs info;
  if (!host || ::statvfs(host->c_str(), &info) != 0) return -1;
  // Space an unprivileged process may use: available blocks times the fragment size, capped at the
  // largest int64; -1 when the path does not resolve or statvfs fails.
  const auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(bytes, limit));
}

bool PosixFileSystem::canChangeEntries(std::string_view directory) {
  auto host = hostPath(directory);
  // Creating, renaming and deleting entries need write and search permission on the directory;
  // access checks them with the real user and group IDs.
  return host && ::access(host->c_str(), W_OK | X_OK) == 0;
}

bool PosixFileSystem::copyAttributes(std::string_view from, std::string_view to,
                                     std::string& error) {
  std::string prefix =
      "Cannot give " + std::string(to) + " the permissions of " + std::string(from) + ": ";
  auto source = hostPath(from);
  auto target = hostPath(to);
  // Names the drive of whichever path failed to resolve: to when the source resolved, else from.
  if (!source || !target) return refused(error, prefix + missingDrive(source ? to : from));
  struct stat original, fresh;
  if (::stat(source->c_str(), &original) != 0 || ::stat(target->c_str(), &fresh) != 0) {
    // errno comes from whichever of the two stat calls failed.
    return refused(error, prefix + reason(errno));
  }
  // Owner first: chown may clear the set-id bits that chmod then restores.
  if (fresh.st_uid != original.st_uid || fresh.st_gid != original.st_gid) {
    // Only a privileged process may give a file away; an ordinary user keeps
    // the files as their own, which is what they had to begin with.
    if (::chown(target->c_str(), original.st_uid, original.st_gid) != 0 && errno != EPERM) {
      return refused(error, prefix + reason(errno));
    }
  }
  // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
  if (::chmod(target->c_str(), original.st_mode & 07777) != 0) {
    return refused(error, prefix + reason(errno));
  }
  return true;
}

// Holds nest: only the first blocks the five signals and saves the mask in force before, and only
// the release matching it restores that mask. A release with no hold outstanding is ignored.
void PosixFileSystem::holdInterruptions(bool hold) {
  static constexpr int Held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
  if (hold) {
    // holds_ is tested before it grows, so the first hold sees 0 and goes on to block.
    if (holds_++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (int signal : Held) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &heldBefore_);
    return;
  }
  if (holds_ == 0 || --holds_ > 0) return;
  // Whatever came meanwhile is delivered now, with its usual effect.
  ::sigprocmask(SIG_SETMASK, &heldBefore_, nullptr);
}

}  // namespace talven
