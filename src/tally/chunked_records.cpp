/*
 * Hands out the fixed-length items of a file one at a time from a buffer of ChunkRecords records.
 * When the next record would run past the bytes held, the buffer is refilled with a single
 * positioned read. Item numbers start at 1 because the header takes record 0.
 */
#include "tally/chunked_records.h"

#include <algorithm>

namespace talven {

namespace {

// 2048 records of the longest kind (92 bytes) make 184 KB: large enough
// that system calls do not count, small beside the name table.
constexpr std::size_t ChunkRecords = 2048;

}  // namespace

ChunkedRecords::ChunkedRecords(File& file, std::size_t recordLength, std::int64_t items)
    : file_(file),
      recordLength_(recordLength),
      items_(items),
      buffer_(std::make_unique<std::uint8_t[]>(recordLength * ChunkRecords)) {}

bool ChunkedRecords::refill() {
  // Never asks past the last item: with items 5000 and nextItem_ 4097, the read wants min(904,
  // 2048) = 904 records.
  auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(items_ - nextItem_ + 1, static_cast<std::int64_t>(ChunkRecords)));
  auto offset = static_cast<std::uint64_t>(nextItem_) * recordLength_;
  std::int64_t got = file_.readAt(offset, {buffer_.get(), wanted * recordLength_});
  if (got < 0) {
    failed_ = true;
    return false;
  }
  filled_ = static_cast<std::size_t>(got);
  position_ = 0;
  // Fewer bytes than asked means the file ended, so later calls report Short without reading
  // again.
  endReached_ = filled_ < wanted * recordLength_;
  return true;
}

ChunkedRecords::Status ChunkedRecords::next(std::span<const std::uint8_t>& record) {
  if (failed_) return Status::Error;
  if (position_ + recordLength_ > filled_) {
    if (endReached_) return Status::Short;
    if (!refill()) return Status::Error;
    // A refill that brings back less than one whole record means the file ends inside it.
    if (filled_ < recordLength_) return Status::Short;
  }
  record = {buffer_.get() + position_, recordLength_};
  position_ += recordLength_;
  present_ = nextItem_++;
  return Status::Ok;
}

}  // namespace talven
