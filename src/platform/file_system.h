#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace talven {

// An open file addressed by byte offset. Paths and messages use the
// program's DOS-style names; error() after a failed call holds a message
// naming the file and the system's reason.
class File {
 public:
  virtual ~File() = default;
  // Reads up to buffer.size() bytes at offset. Returns the number read,
  // fewer at the end of the file, or -1 on error.
  [[nodiscard]] virtual std::int64_t readAt(std::uint64_t offset,
                                            std::span<std::uint8_t> buffer) = 0;
  // Writes all of data at offset; false on error (a full disk included).
  [[nodiscard]] virtual bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // Size in bytes, or -1 on error.
  [[nodiscard]] virtual std::int64_t size() = 0;
  // Flushes the file's data to the disk.
  [[nodiscard]] virtual bool sync() = 0;
  // Starts writing the file's data to the disk without waiting, so that a
  // later sync() finds less to do. Only a hint: it reports nothing, and a
  // file system may ignore it.
  virtual void startWriteback() {}
  // Closes the file; false when the close reports an error (it is closed anyway).
  [[nodiscard]] virtual bool close() = 0;
  [[nodiscard]] virtual const std::string& error() const = 0;
};

// Closes a file that was only read. Such a close cannot lose anything and
// every read was checked already, so what it reports is of no interest.
inline void closeAfterReading(File& file) {
  (void)file.close();
}

enum class OpenMode {
  Read,       // existing file, reading only; never creates
  ReadWrite,  // reading and writing, created when missing, kept when present
  Truncate,   // reading and writing, created when missing, emptied when present
};

// What a name in a directory stands for.
enum class EntryKind {
  Missing,    // nothing of that name (or its drive is missing)
  File,       // a regular file
  Directory,  // a directory
  Other,      // anything else: a device, a socket, a dangling link...
};

// Held while a run or a command may write a database directory; dropping it
// (or any end of the process, a kill included) lets the next one in.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

// The file system as the program sees it: DOS-style paths (drive letters,
// backslash or slash separators) mapped onto the host.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Never asks the user and never reports an error; a missing or unready
  // drive gives false at once.
  [[nodiscard]] virtual bool directoryExists(std::string_view path) = 0;
  [[nodiscard]] virtual bool fileExists(std::string_view path) = 0;
  [[nodiscard]] virtual EntryKind entryKind(std::string_view path) = 0;
  // When path names nothing because several entries match one of its parts
  // without regard to case and none exactly, a sentence saying which;
  // otherwise empty.
  [[nodiscard]] virtual std::string whyMissing(std::string_view path) = 0;
  // The host's own spelling of an existing directory, ending in '/', to be
  // used for every later operation in it; empty when it does not exist.
  [[nodiscard]] virtual std::string hostDirectory(std::string_view path) = 0;
  // nullptr on failure, with the message in error.
  [[nodiscard]] virtual std::unique_ptr<File> open(std::string_view path, OpenMode mode,
                                                   std::string& error) = 0;
  [[nodiscard]] virtual bool remove(std::string_view path, std::string& error) = 0;
  // Replaces nothing: the caller removes an existing target first.
  [[nodiscard]] virtual bool rename(std::string_view from, std::string_view to,
                                    std::string& error) = 0;
  // Gives `to` the file `from` in one step, replacing a file of that name:
  // anyone reading `to` meanwhile finds the old file or the new one whole,
  // never neither and never a mixture. For a small file written beside the
  // one it replaces (the dictionary).
  [[nodiscard]] virtual bool replace(std::string_view from, std::string_view to,
                                     std::string& error) = 0;
  // Makes the directory's entries (renames, removals) durable.
  [[nodiscard]] virtual bool syncDirectory(std::string_view directory, std::string& error) = 0;

  // The exclusive lock on a directory itself (whatever path leads to it),
  // shared with no other run or writing command. nullptr when it cannot be
  // had: busy tells whether another holder has it; error says why.
  [[nodiscard]] virtual std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory,
                                                                     bool& busy,
                                                                     std::string& error) = 0;
  // Bytes an ordinary writer may still put in the directory; -1 when unknown.
  [[nodiscard]] virtual std::int64_t freeSpace(std::string_view directory) = 0;
  // Whether this process may create, rename and delete entries there.
  [[nodiscard]] virtual bool canChangeEntries(std::string_view directory) = 0;
  // Gives `to` the permission bits of `from`, and its owner and group when
  // the process may set them (an unprivileged user keeps its own).
  [[nodiscard]] virtual bool copyAttributes(std::string_view from, std::string_view to,
                                            std::string& error) = 0;
  // While held, the signals that would end or stop the program wait, and
  // take effect when the hold ends: for the few milliseconds in which the
  // database's entries change.
  virtual void holdInterruptions(bool hold) = 0;
};

}  // namespace talven
