#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace talven {

// Reads the items of a database file front to back in large chunks, so a
// pass costs one system call per few thousand records.
class ChunkedRecords {
 public:
  // Items follow the header record: item r is at offset r * recordLength.
  ChunkedRecords(File& file, std::size_t recordLength, std::int64_t items);

  enum class Status { Ok, Short, Error };
  // The next item in file order. Short when the file ends before it (then
  // present() is the number of whole items the file holds), Error when the
  // read fails (the file's error() says why).
  Status next(std::span<const std::uint8_t>& record);
  std::int64_t present() const { return present_; }

 private:
  bool refill();

  File& file_;
  std::size_t recordLength_;
  std::int64_t items_;
  std::int64_t nextItem_ = 1;  // the item that next() hands out
  std::int64_t present_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t filled_ = 0;    // bytes in the buffer
  std::size_t position_ = 0;  // offset of the next record in the buffer
  bool failed_ = false;
  bool endReached_ = false;  // the last read stopped at the end of the file
};

}  // namespace talven
