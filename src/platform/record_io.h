#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace talven {

// Records are addressed by index: the record at index i starts at byte
// i x recordLength. In the database files the header is index 0 and item k
// is index k.

enum class ReadStatus {
  Ok,     // the whole record was read
  Short,  // the file ends inside the record; the bytes present were read
  End,    // the file ends before the record
  Error,  // the system reported an error; see error()
};

// Reads fixed-length records through a buffer of many records, so a pass
// over a whole file costs a few system calls. Reading forwards is cheapest;
// any other index refills the buffer from there.
class RecordReader {
 public:
  RecordReader(File& file, std::size_t recordLength, std::size_t bufferBytes = 256 * 1024);

  // Copies the record at index into out (out.size() == recordLength). For
  // Short, bytesRead() tells how many bytes were present.
  ReadStatus read(std::uint64_t index, std::span<std::uint8_t> out);
  std::size_t bytesRead() const { return lastBytes_; }
  const std::string& error() const { return file_.error(); }

 private:
  bool fill(std::uint64_t index);

  File& file_;
  std::size_t recordLength_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t firstIndex_ = 0;  // index of the record at the buffer's start
  std::size_t filled_ = 0;        // bytes of the buffer that hold file data
  bool atEnd_ = false;            // the last fill reached the end of the file
  std::size_t lastBytes_ = 0;
};

// Collects fixed-length records written at consecutive indexes and writes
// them in large pieces. A record written elsewhere first flushes the run.
// Call flush() and check it before closing the file: the destructor
// flushes what is left but can report nothing.
class RecordWriter {
 public:
  RecordWriter(File& file, std::size_t recordLength, std::size_t bufferBytes = 256 * 1024);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // record.size() == recordLength. False with error() set when the file
  // refuses a write (a full disk included); the record is then not kept.
  bool write(std::uint64_t index, std::span<const std::uint8_t> record);
  // Writes at the index after the last record written (index 0 at first).
  bool append(std::span<const std::uint8_t> record);
  bool flush();
  const std::string& error() const { return file_.error(); }

 private:
  File& file_;
  std::size_t recordLength_;
  std::size_t capacity_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t firstIndex_ = 0;  // index of the first record in the buffer
  std::uint64_t nextIndex_ = 0;
};

}  // namespace talven
