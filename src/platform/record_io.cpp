/*
 * Reads and writes fixed-length records through one byte buffer each, so that runs of neighbouring
 * indexes reach the File in large pieces. For a reader, locate finds a record in the buffer or
 * refills from its index, and when fingerprinting is on each fill also hashes the bytes past those
 * already hashed. A writer keeps one run of consecutive records and writes it out when the run is
 * full or a write lands outside it.
 */
#include "platform/record_io.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace talven {

namespace {

std::size_t recordsPerBuffer(std::size_t recordLength, std::size_t bufferBytes) {
  // At least one record per buffer: 92-byte records in 262144 bytes give 2849, and 5-byte records
  // in 3 bytes give 1.
  return std::max<std::size_t>(1, bufferBytes / recordLength);
}

}  // namespace

RecordReader::RecordReader(File& file, std::size_t recordLength, std::size_t bufferBytes)
    : file_(file),
      recordLength_(recordLength),
      buffer_(recordsPerBuffer(recordLength, bufferBytes) * recordLength) {
  assert(recordLength > 0);
}

bool RecordReader::fill(std::uint64_t index) {
  std::int64_t got = file_.readAt(index * recordLength_, buffer_);
  if (got < 0) {
    filled_ = 0;
    return false;
  }
  firstIndex_ = index;
  filled_ = static_cast<std::size_t>(got);
  // A short read means the file ended inside this buffer, which lets locate serve a trailing part
  // record without reading again.
  atEnd_ = filled_ < buffer_.size();
  if (hashing_) hashFilled(index * recordLength_);
  return true;
}

void RecordReader::hashFilled(std::uint64_t offset) {
  if (hashGap_) return;
  if (offset > hashed_) {
    hashGap_ = true;
    return;
  }
  if (offset + filled_ <= hashed_) return;
  // Only bytes past hashed_ are added: with hashed_ 20 and a 15-byte fill at offset 15, skip is 5,
  // 10 bytes go in and hashed_ becomes 30.
  const auto skip = static_cast<std::size_t>(hashed_ - offset);
  hasher_.add(buffer_.data() + skip, filled_ - skip);
  hashed_ = offset + filled_;
}

bool RecordReader::finishFingerprint(FileFingerprint& fingerprint) {
  if (hashGap_) {
    // After a gap the running hash is missing bytes, so it starts over from offset 0.
    hasher_ = FingerprintHasher();
    hashed_ = 0;
    hashGap_ = false;
  }
  // The buffer is borrowed for the rest of the file.
  filled_ = 0;
  atEnd_ = false;
  for (;;) {
    const std::int64_t got = file_.readAt(hashed_, buffer_);
    if (got < 0) return false;
    hasher_.add(buffer_.data(), static_cast<std::size_t>(got));
    hashed_ += static_cast<std::uint64_t>(got);
    // A short read marks the end of the file; an empty file ends after one read of zero bytes.
    if (static_cast<std::size_t>(got) < buffer_.size()) break;
  }
  fingerprint = hasher_.finish();
  return true;
}

ReadStatus RecordReader::read(std::uint64_t index, std::span<std::uint8_t> out) {
  assert(out.size() == recordLength_);
  const std::uint8_t* record = nullptr;
  const ReadStatus status = locate(index, record);
  // On Error lastBytes_ is 0 and nothing is copied; on Short only the present bytes are, and the
  // rest of out keeps its contents.
  std::memcpy(out.data(), record, lastBytes_);
  return status;
}

ReadStatus RecordReader::view(std::uint64_t index, const std::uint8_t*& record) {
  const ReadStatus status = locate(index, record);
  if (status != ReadStatus::Ok) record = nullptr;
  return status;
}

ReadStatus RecordReader::locate(std::uint64_t index, const std::uint8_t*& record) {
  lastBytes_ = 0;
  record = buffer_.data();
  std::uint64_t records = filled_ / recordLength_;
  bool inBuffer = index >= firstIndex_ && index - firstIndex_ < records;
  // A partial record at the end of a buffer that did not reach the end of
  // the file is read again from its start.
  bool partialAtEnd = atEnd_ && index == firstIndex_ + records && filled_ % recordLength_ != 0;
  if (!inBuffer && !partialAtEnd) {
    if (!fill(index)) return ReadStatus::Error;
  }
  std::size_t start = static_cast<std::size_t>(index - firstIndex_) * recordLength_;
  // With 5-byte records and 12 bytes filled from index 0, index 2 starts at 10 with 2 bytes
  // (Short); index 3 refills from offset 15, gets 0 bytes and gives End.
  std::size_t present = start < filled_ ? std::min(recordLength_, filled_ - start) : 0;
  if (present > 0) record = buffer_.data() + start;
  lastBytes_ = present;
  if (present == recordLength_) return ReadStatus::Ok;
  return present == 0 ? ReadStatus::End : ReadStatus::Short;
}

RecordWriter::RecordWriter(File& file, std::size_t recordLength, std::size_t bufferBytes)
    : file_(file),
      recordLength_(recordLength),
      capacity_(recordsPerBuffer(recordLength, bufferBytes) * recordLength) {
  assert(recordLength > 0);
  buffer_.reserve(capacity_);
}

RecordWriter::~RecordWriter() {
  flush();
}

bool RecordWriter::write(std::uint64_t index, std::span<const std::uint8_t> record) {
  assert(record.size() == recordLength_);
  std::uint64_t buffered = buffer_.size() / recordLength_;
  // An index already in the run is overwritten in place, and later appends continue after it.
  if (index >= firstIndex_ && index < firstIndex_ + buffered) {
    std::size_t at = static_cast<std::size_t>(index - firstIndex_) * recordLength_;
    std::memcpy(buffer_.data() + at, record.data(), recordLength_);
    nextIndex_ = index + 1;
    return true;
  }
  // With room for four records, writing index 4 after 0 to 3 flushes them and starts a new run at
  // 4.
  if (index != firstIndex_ + buffered || buffer_.size() == capacity_) {
    if (!flush()) return false;
    firstIndex_ = index;
  }
  buffer_.insert(buffer_.end(), record.begin(), record.end());
  nextIndex_ = index + 1;
  return true;
}

bool RecordWriter::append(std::span<const std::uint8_t> record) {
  return write(nextIndex_, record);
}

bool RecordWriter::flush() {
  if (buffer_.empty()) return true;
  bool written = file_.writeAt(firstIndex_ * recordLength_, buffer_);
  // The buffer is dropped even when writeAt failed.
  firstIndex_ += buffer_.size() / recordLength_;
  buffer_.clear();
  return written;
}

}  // namespace talven
