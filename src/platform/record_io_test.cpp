#include "platform/record_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace talven {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// A real file that counts the calls reaching it.
class CountingFile final : public File {
 public:
  explicit CountingFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    ++reads;
    return file_->readAt(offset, buffer);
  }
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    ++writes;
    return file_->writeAt(offset, data);
  }
  std::int64_t size() override { return file_->size(); }
  bool sync() override { return file_->sync(); }
  bool close() override { return file_->close(); }
  const std::string& error() const override { return file_->error(); }

  int reads = 0;
  int writes = 0;

 private:
  std::unique_ptr<File> file_;
};

constexpr std::size_t Length = 5;
using Record = std::array<std::uint8_t, Length>;

Record recordFor(std::uint64_t index) {
  Record r;
  for (std::size_t i = 0; i < Length; ++i) r[i] = static_cast<std::uint8_t>(index * 7 + i);
  return r;
}

class RecordIoTest : public ::testing::Test {
 protected:
  std::unique_ptr<CountingFile> open(const std::string& name, OpenMode mode) {
    std::string error;
    auto file = fs_.open(dir_.path().string() + "/" + name, mode, error);
    EXPECT_NE(file, nullptr) << error;
    return std::make_unique<CountingFile>(std::move(file));
  }

  TempDir dir_;
  PosixFileSystem fs_;
};

TEST_F(RecordIoTest, WritesInRunsAndReadsBack) {
  auto file = open("R.DAT", OpenMode::Truncate);
  {
    // Room for four records: runs are cut by the buffer and by jumps.
    RecordWriter writer(*file, Length, 4 * Length);
    for (std::uint64_t i = 0; i < 10; ++i) ASSERT_TRUE(writer.append(recordFor(i)));
    ASSERT_TRUE(writer.write(3, recordFor(3)));    // already flushed: rewritten in place
    ASSERT_TRUE(writer.write(12, recordFor(12)));  // leaves a gap of zeros
    ASSERT_TRUE(writer.append(recordFor(13)));
    ASSERT_TRUE(writer.write(12, recordFor(12)));  // still buffered
    ASSERT_TRUE(writer.flush());
  }
  EXPECT_LE(file->writes, 6);
  auto bytes = readBytes(dir_.path() / "R.DAT");
  ASSERT_EQ(bytes.size(), 14 * Length);

  RecordReader reader(*file, Length, 3 * Length);
  Record out;
  // Forwards, then backwards to check that a refill lands where it should.
  for (std::uint64_t i : {0u, 1u, 2u, 3u, 4u, 9u, 12u, 13u, 5u}) {
    ASSERT_EQ(reader.read(i, out), ReadStatus::Ok) << i;
    EXPECT_EQ(out, recordFor(i)) << i;
  }
  ASSERT_EQ(reader.read(10, out), ReadStatus::Ok);
  EXPECT_EQ(out, Record{});
  EXPECT_EQ(reader.read(14, out), ReadStatus::End);

  // The same records looked at in the buffer, mixed with copies out.
  RecordReader viewer(*file, Length, 3 * Length);
  for (std::uint64_t i : {0u, 1u, 2u, 3u, 4u, 9u, 12u, 13u, 5u}) {
    const std::uint8_t* record = nullptr;
    ASSERT_EQ(viewer.view(i, record), ReadStatus::Ok) << i;
    ASSERT_NE(record, nullptr);
    Record seen{};
    std::copy(record, record + Length, seen.begin());
    EXPECT_EQ(seen, recordFor(i)) << i;
    ASSERT_EQ(viewer.read((i + 1) % 14, out), ReadStatus::Ok) << i;
  }
}

TEST_F(RecordIoTest, TellsShortRecordsFromTheEnd) {
  std::vector<std::uint8_t> bytes(2 * Length + 2, 'x');
  writeBytes(dir_.path() / "S.DAT", bytes);
  auto file = open("S.DAT", OpenMode::Read);
  struct Case {
    std::uint64_t index;
    ReadStatus status;
    std::size_t bytes;
  };
  const Case cases[] = {
      {0, ReadStatus::Ok, Length}, {1, ReadStatus::Ok, Length}, {2, ReadStatus::Short, 2},
      {3, ReadStatus::End, 0},     {2, ReadStatus::Short, 2},   {0, ReadStatus::Ok, Length},
  };
  // A buffer of one record and of many: the partial record falls at a
  // buffer's end or inside it.
  for (std::size_t bufferRecords : {1u, 64u}) {
    RecordReader reader(*file, Length, bufferRecords * Length);
    RecordReader viewer(*file, Length, bufferRecords * Length);
    for (const auto& c : cases) {
      Record out{};
      EXPECT_EQ(reader.read(c.index, out), c.status) << c.index << " of " << bufferRecords;
      EXPECT_EQ(reader.bytesRead(), c.bytes) << c.index << " of " << bufferRecords;
      // A view is given of a whole record only.
      const std::uint8_t* record = &out[0];
      EXPECT_EQ(viewer.view(c.index, record), c.status) << c.index << " of " << bufferRecords;
      EXPECT_EQ(record != nullptr, c.status == ReadStatus::Ok) << c.index;
    }
  }
}

TEST_F(RecordIoTest, AWholeFilePassIsAFewCalls) {
  constexpr std::uint64_t Records = 65536;
  auto file = open("BIG.DAT", OpenMode::Truncate);
  std::array<std::uint8_t, 92> record{};
  {
    RecordWriter writer(*file, record.size());
    for (std::uint64_t i = 0; i < Records; ++i) {
      record[0] = static_cast<std::uint8_t>(i);
      ASSERT_TRUE(writer.append(record));
    }
    ASSERT_TRUE(writer.flush());
  }
  RecordReader reader(*file, record.size());
  for (std::uint64_t i = 0; i < Records; ++i) {
    ASSERT_EQ(reader.read(i, record), ReadStatus::Ok);
    ASSERT_EQ(record[0], static_cast<std::uint8_t>(i));
  }
  EXPECT_EQ(reader.read(Records, record), ReadStatus::End);
  EXPECT_LE(file->writes, 30);
  EXPECT_LE(file->reads, 30);
}

TEST_F(RecordIoTest, ErrorsCarryTheFilesMessage) {
  writeBytes(dir_.path() / "RO.DAT", std::vector<std::uint8_t>(Length, 'x'));
  auto readOnly = open("RO.DAT", OpenMode::Read);
  RecordWriter writer(*readOnly, Length);
  ASSERT_TRUE(writer.append(recordFor(0)));
  EXPECT_FALSE(writer.flush());
  EXPECT_EQ(writer.error(),
            "Cannot write " + dir_.path().string() + "/RO.DAT: Bad file descriptor");

  ASSERT_TRUE(readOnly->close());
  RecordReader reader(*readOnly, Length);
  Record out;
  EXPECT_EQ(reader.read(0, out), ReadStatus::Error);
  EXPECT_EQ(reader.error(), "Cannot read " + dir_.path().string() + "/RO.DAT: Bad file descriptor");
}

// Bytes that repeat at no short period, so that a stripe or a record put
// in the wrong place changes the hash.
std::vector<std::uint8_t> patterned(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 8));
  }
  return bytes;
}

// The values journals already on disk hold: the hash may never change.
TEST(FingerprintHasherTest, GivesTheSameValueHoweverTheBytesAreCut) {
  const std::pair<std::size_t, std::uint64_t> known[] = {
      {0, 0xb0272727705ee71bull},    {1, 0xa88a7d77be7f17e0ull},    {31, 0x8b3d99b924f0362dull},
      {32, 0x7f6f6cceba900201ull},   {33, 0x5770a9a079540cbbull},   {100, 0xb9910e6425000a5full},
      {1000, 0x35f0d19651eca17aull}, {70000, 0x355d9df8275e0802ull}};
  for (const auto& [size, hash] : known) {
    const std::vector<std::uint8_t> bytes = patterned(size);
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{21}, std::size_t{32},
                              std::size_t{33}, std::size_t{4096}, std::size_t{100000}}) {
      FingerprintHasher hasher;
      for (std::size_t at = 0; at < size; at += piece) {
        hasher.add(bytes.data() + at, std::min(piece, size - at));
      }
      EXPECT_EQ(hasher.finish(), (FileFingerprint{static_cast<std::int64_t>(size), hash}))
          << size << " bytes in pieces of " << piece;
    }
  }
}

// Whatever the passes read, the reader's fingerprint is that of the whole
// file as fingerprintFile takes it: reads in order, reads that stop early,
// a trailing part record, reads that jump ahead or back.
TEST_F(RecordIoTest, AFingerprintTakenWhileReadingIsThatOfTheWholeFile) {
  struct Case {
    const char* what;
    std::size_t fileBytes;
    std::vector<std::uint64_t> reads;  // or, when empty and readAll, every record
    bool readAll = false;
  };
  const Case cases[] = {
      {"every record in order", 50 * Length, {}, true},
      {"the first records only", 50 * Length, {0, 1, 2, 3}},
      {"a part record at the end", 50 * Length + 3, {}, true},
      {"nothing read", 50 * Length, {}},
      {"a jump ahead", 50 * Length, {0, 1, 30, 31}},
      {"back to an earlier record", 50 * Length, {0, 1, 2, 40, 3}},
      {"an empty file", 0, {0}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = patterned(c.fileBytes);
    writeBytes(dir_.path() / "F.DAT", bytes);
    std::string error;
    FileFingerprint expected;
    ASSERT_TRUE(fingerprintFile(fs_, dir_.path().string() + "/F.DAT", expected, error)) << error;
    std::vector<std::uint64_t> reads = c.reads;
    for (std::uint64_t i = 0; c.readAll && i <= c.fileBytes / Length; ++i) reads.push_back(i);
    auto file = open("F.DAT", OpenMode::Read);
    // A buffer of four records, so that the passes take several fills.
    RecordReader reader(*file, Length, 4 * Length);
    reader.takeFingerprint();
    Record out;
    for (std::uint64_t index : reads) (void)reader.read(index, out);
    FileFingerprint taken;
    ASSERT_TRUE(reader.finishFingerprint(taken)) << c.what;
    EXPECT_EQ(taken, expected) << c.what;
    // The reader still reads after its fingerprint.
    if (c.fileBytes >= Length) {
      ASSERT_EQ(reader.read(0, out), ReadStatus::Ok) << c.what;
      EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin())) << c.what;
    }
  }
}

}  // namespace
}  // namespace talven
