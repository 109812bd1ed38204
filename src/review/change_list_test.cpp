/*
 * Tests ChangeList against real files in a temporary directory: the bytes of appended and removed
 * records, reuse of a longer file left by an earlier run, deletion, and the message when the file
 * cannot be created.
 */
#include "review/change_list.h"

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "review/review_test_util.h"
#include "temp_dir.h"

namespace talven {
namespace {

using testing::makeNumberedTable;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

TEST(ChangeList, WritesLittleEndianRecordsAndZeroesRemovedOnes) {
  TempDir dir;
  PosixFileSystem fs;
  const NameTable table = makeNumberedTable(300);
  ChangeList changes;
  std::string reason;
  ASSERT_TRUE(changes.open(fs, dir.dosPath()).proceeds());
  // Position 300 needs both bytes: 0x012C is written as 2C 01.
  ASSERT_TRUE(changes.append(table, 300, 2, reason));
  ASSERT_TRUE(changes.append(table, 7, 0, reason));
  ASSERT_TRUE(changes.append(table, 1, 256, reason));
  // Removing change 2 zeroes bytes 4 to 7 in place; the count stays 3.
  ASSERT_TRUE(changes.remove(2).proceeds());

  EXPECT_EQ(changes.count(), 3);
  const std::vector<std::uint8_t> expected{0x2C, 0x01, 0x02, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x01, 0x00, 0x00, 0x01};
  EXPECT_EQ(readBytes(dir / "CHANGES.LST"), expected);

  struct Case {
    std::int32_t k;
    std::uint16_t oldPosition, newPosition;
    std::int32_t oldName, newName;  // old numbers are 100 + position
  };
  // Change 2 reads back as zeros with names {0, 0}. The others carry 100 plus each position, so
  // change 1 at (300, 2) names 400 and 102.
  const Case cases[] = {{1, 300, 2, 400, 102}, {2, 0, 0, 0, 0}, {3, 1, 256, 101, 356}};
  for (const Case& c : cases) {
    ChangeRecord record;
    ASSERT_TRUE(changes.read(c.k, record).proceeds()) << "record " << c.k;
    EXPECT_EQ(record.oldPosition, c.oldPosition) << "record " << c.k;
    EXPECT_EQ(record.newPosition, c.newPosition) << "record " << c.k;
    EXPECT_EQ(changes.names(c.k).oldName, c.oldName) << "record " << c.k;
    EXPECT_EQ(changes.names(c.k).newName, c.newName) << "record " << c.k;
  }
  EXPECT_TRUE(changes.isOldNameOfLiveChange(400));
  EXPECT_FALSE(changes.isOldNameOfLiveChange(107));  // its change was removed
  EXPECT_FALSE(changes.isOldNameOfLiveChange(102));  // a target only
}

TEST(ChangeList, LeavesAnOlderLongerFileInPlaceAndStartsAtRecordOne) {
  TempDir dir;
  PosixFileSystem fs;
  const std::vector<std::uint8_t> older(40, 0xAA);  // ten records of an earlier run
  writeBytes(dir / "CHANGES.LST", older);
  const NameTable table = makeNumberedTable(5);
  ChangeList changes;
  // The file is not empty, so open writes no zero record and leaves all 40 bytes as they were.
  ASSERT_TRUE(changes.open(fs, dir.dosPath()).proceeds());
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(readBytes(dir / "CHANGES.LST"), older);
  std::string reason;

  ASSERT_TRUE(changes.append(table, 3, 0, reason));
  ASSERT_TRUE(changes.append(table, 4, 5, reason));
  std::vector<std::uint8_t> expected = older;
  // Records 1 and 2 of this run overwrite the first eight bytes; the other 32 bytes of the earlier
  // run stay.
  const std::uint8_t ours[] = {3, 0, 0, 0, 4, 0, 5, 0};
  std::copy(std::begin(ours), std::end(ours), expected.begin());
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(readBytes(dir / "CHANGES.LST"), expected);
}

TEST(ChangeList, DeletesTheFileOnlyWhenItExists) {
  TempDir dir;
  PosixFileSystem fs;
  ChangeList changes;
  // Opening in an existing directory creates the file, which then holds the zero record that open
  // writes into a new file.
  ASSERT_TRUE(changes.open(fs, dir.dosPath()).proceeds());
  ASSERT_TRUE(std::filesystem::exists(dir / "CHANGES.LST"));
  // deleteFile closes the file before removing it.
  EXPECT_TRUE(changes.deleteFile().proceeds());
  EXPECT_FALSE(std::filesystem::exists(dir / "CHANGES.LST"));
  // Already gone: still no error.
  EXPECT_TRUE(changes.deleteFile().proceeds());
}

TEST(ChangeList, FailsNamingTheFileWhenItCannotBeCreated) {
  TempDir dir;
  PosixFileSystem fs;
  // A directory that does not exist, so the file cannot be created in it.
  const std::string missing = dir.dosPath() + "GONE/";
  ChangeList changes;
  const Outcome out = changes.open(fs, missing);
  EXPECT_EQ(out.kind(), Outcome::Kind::Failure);
  // The message comes from the file system and names the full path and the system's reason.
  EXPECT_EQ(out.message(), "Cannot open " + missing + "CHANGES.LST: No such file or directory");
}

}  // namespace
}  // namespace talven
