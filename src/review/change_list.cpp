/*
 * Stores each change of a review as a four-byte record of two table positions and keeps, in
 * memory, the old numbers of the names at those positions. open must run first. It sets the path,
 * resets the count and the name list, and opens the file. append, read and remove then address
 * records by change number, and close or deleteFile end the file's use.
 */
#include "review/change_list.h"

#include <array>

namespace talven {

namespace {

constexpr std::uint64_t RecordLength = 4;

std::uint64_t recordOffset(std::int32_t change) {
  // Change numbers count from 1, so change 1 sits at offset 0 and change 3 at offset 8.
  return static_cast<std::uint64_t>(change - 1) * RecordLength;
}

// Keeps only the low 16 bits of each position, little-endian: 300 (0x012C) is written as 2C 01.
std::array<std::uint8_t, 4> encode(std::int32_t oldPosition, std::int32_t newPosition) {
  auto low = [](std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto high = [](std::int32_t v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
  return {low(oldPosition), high(oldPosition), low(newPosition), high(newPosition)};
}

std::int32_t oldNumberAt(const NameTable& table, std::int32_t position) {
  // Position 0 stands for no name (a deletion's target), so it maps to old number 0 without
  // touching the table.
  return position == 0 ? 0 : table.get(position).oldNumber;
}

}  // namespace

Outcome ChangeList::open(FileSystem& fs, const std::string& databaseDir) {
  fs_ = &fs;
  path_ = databaseDir + "CHANGES.LST";
  // Counting restarts at zero on each open, so records of an earlier run are overwritten from
  // record 1 on.
  count_ = 0;
  names_.clear();
  std::string error;
  file_ = fs.open(path_, OpenMode::ReadWrite, error);
  if (!file_) return Outcome::failure(error);
  // A new (empty) file gets one zero record at once and is flushed, so a
  // full disk shows now, before the user has spent a session on the review;
  // the record is overwritten by the first change and never read otherwise.
  std::int64_t size = file_->size();
  if (size < 0) return Outcome::failure(file_->error());
  if (size == 0) {
    const std::array<std::uint8_t, 4> zero{};
    if (!file_->writeAt(0, zero) || !file_->sync()) return Outcome::failure(file_->error());
  }
  return Outcome::proceed();
}

bool ChangeList::append(const NameTable& table, std::int32_t oldPosition, std::int32_t newPosition,
                        std::string& reason) {
  const std::array<std::uint8_t, 4> bytes = encode(oldPosition, newPosition);
  if (!file_->writeAt(recordOffset(count_ + 1), bytes)) {
    const std::string& error = file_->error();
    // Keeps only the text after the last ": ", dropping the path that leads the message; a message
    // without one is taken whole.
    std::size_t colon = error.rfind(": ");
    reason = colon == std::string::npos ? error : error.substr(colon + 2);
    if (reason == "No space left on device") reason = "the disk is full.";
    return false;
  }
  // The count and the names grow only after the write succeeded, so a failed record stays
  // uncounted.
  ++count_;
  names_.push_back({oldNumberAt(table, oldPosition), oldNumberAt(table, newPosition)});
  return true;
}

Outcome ChangeList::read(std::int32_t change, ChangeRecord& record) {
  std::array<std::uint8_t, 4> bytes{};
  std::int64_t got = file_->readAt(recordOffset(change), bytes);
  if (got < 0) return Outcome::failure(file_->error());
  // A short read means the record lies beyond the file's end.
  if (got < static_cast<std::int64_t>(bytes.size())) {
    return Outcome::failure(path_ + ": change " + std::to_string(change) +
                            " is missing from the file");
  }
  record.oldPosition = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  record.newPosition = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  return Outcome::proceed();
}

Outcome ChangeList::remove(std::int32_t change) {
  const std::array<std::uint8_t, 4> zero{};
  if (!file_->writeAt(recordOffset(change), zero)) return Outcome::failure(file_->error());
  // A removed change gets old name 0, which isOldNameOfLiveChange never matches.
  names_[static_cast<std::size_t>(change - 1)] = ChangeNames{};
  return Outcome::proceed();
}

bool ChangeList::isOldNameOfLiveChange(std::int32_t oldNumber) const {
  // Zero is what removed changes hold, so it is ruled out before the linear scan over every
  // change.
  if (oldNumber == 0) return false;
  for (const ChangeNames& change : names_) {
    if (change.oldName == oldNumber) return true;
  }
  return false;
}

Outcome ChangeList::close() {
  if (!file_) return Outcome::proceed();
  bool closed = file_->close();
  // The error text is taken before reset, since the file object is gone afterwards.
  std::string error = closed ? std::string() : file_->error();
  file_.reset();
  return closed ? Outcome::proceed() : Outcome::failure(error);
}

Outcome ChangeList::deleteFile() {
  Outcome out = close();
  if (!out.proceeds()) return out;
  // fs_ is null when open was never called; a file that is not there is no error.
  if (fs_ == nullptr || !fs_->fileExists(path_)) return Outcome::proceed();
  std::string error;
  if (!fs_->remove(path_, error)) return Outcome::failure(error);
  return Outcome::proceed();
}

}  // namespace talven
