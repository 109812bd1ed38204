#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/fingerprint.h"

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
  // The record at index where it lies in the buffer, for a pass that only
  // looks at it: record is valid until the next call, and is set (to null
  // otherwise) only for Ok.
  ReadStatus view(std::uint64_t index, const std::uint8_t*& record);
  std::size_t bytesRead() const { return lastBytes_; }
  const std::string& error() const { return file_.error(); }

  // Fingerprints the file as it is read: the bytes of every read from the
  // start of the file on are hashed, each once, so that the fingerprint is
  // of the very bytes the reads gave. Ask before the first read.
  void takeFingerprint() { hashing_ = true; }
  // The fingerprint of the whole file: what the reads did not reach (the
  // rest of the file) is read now; the whole file again when the reads
  // left a gap. False when a read fails (error()). Reads after this one
  // fill the buffer afresh.
  bool finishFingerprint(FileFingerprint& fingerprint);

 private:
  bool fill(std::uint64_t index);
  // Where the record at index starts in the buffer (filled first if need
  // be) and how much of it is there (lastBytes_).
  ReadStatus locate(std::uint64_t index, const std::uint8_t*& record);
  void hashFilled(std::uint64_t offset);

  File& file_;
  std::size_t recordLength_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t firstIndex_ = 0;  // index of the record at the buffer's start
  std::size_t filled_ = 0;        // bytes of the buffer that hold file data
  bool atEnd_ = false;            // the last fill reached the end of the file
  std::size_t lastBytes_ = 0;
  bool hashing_ = false;
  bool hashGap_ = false;      // a fill began past the bytes hashed so far
  std::uint64_t hashed_ = 0;  // bytes hashed, from the start of the file
  FingerprintHasher hasher_;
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
