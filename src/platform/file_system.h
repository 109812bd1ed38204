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
  virtual std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
  // Writes all of data at offset; false on error (a full disk included).
  virtual bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // Size in bytes, or -1 on error.
  virtual std::int64_t size() = 0;
  // Flushes the file's data to the disk.
  virtual bool sync() = 0;
  // Closes the file; false when the close reports an error (it is closed anyway).
  virtual bool close() = 0;
  virtual const std::string& error() const = 0;
};

enum class OpenMode {
  Read,       // existing file, reading only; never creates
  ReadWrite,  // reading and writing, created when missing, kept when present
  Truncate,   // reading and writing, created when missing, emptied when present
};

// The file system as the program sees it: DOS-style paths (drive letters,
// backslash or slash separators) mapped onto the host.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Never asks the user and never reports an error; a missing or unready
  // drive gives false at once.
  virtual bool directoryExists(std::string_view path) = 0;
  virtual bool fileExists(std::string_view path) = 0;
  // nullptr on failure, with the message in error.
  virtual std::unique_ptr<File> open(std::string_view path, OpenMode mode, std::string& error) = 0;
  virtual bool remove(std::string_view path, std::string& error) = 0;
  // Replaces nothing: the caller removes an existing target first.
  virtual bool rename(std::string_view from, std::string_view to, std::string& error) = 0;
  // Makes the directory's entries (renames, removals) durable.
  virtual bool syncDirectory(std::string_view directory, std::string& error) = 0;
};

}  // namespace talven
