// NAME2.NEW: the header for m names and each name at record newNumber + 1.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_test_support.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::makeTable;
using testing::readBytes;
using testing::TableName;
using testing::TempDir;
using testing::VirtualTerminal;
using testing::writeBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Linked {
  TableName name;
  std::int32_t left;
  std::int32_t right;
};

class WriteNameFile : public ::testing::Test {
 protected:
  Outcome write(const std::vector<Linked>& names) {
    std::vector<TableName> plain;
    for (const Linked& l : names) plain.push_back(l.name);
    table_ = makeTable(plain);
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto p = static_cast<std::int32_t>(i + 1);
      NameRecord r = table_.get(p);
      r.leftLink = names[i].left;
      r.rightLink = names[i].right;
      table_.put(p, r);
    }
    FileFingerprint written;
    Outcome out = writeNameFile({term_, settings_, fs_, dir_.dosPath(), &written}, table_,
                                static_cast<std::int32_t>(names.size()));
    if (out.proceeds()) {
      // What the commit's journal takes instead of reading the file back.
      FileFingerprint readBack;
      std::string error;
      EXPECT_TRUE(fingerprintFile(fs_, (dir_ / "NAME2.NEW").string(), readBack, error)) << error;
      EXPECT_EQ(written, readBack);
    }
    return out;
  }

  NameTable table_;
  TempDir dir_;
  PosixFileSystem fs_;
  VirtualTerminal term_;
  ScreenSettings settings_ = makeScreenSettings();
};

TEST_F(WriteNameFile, OnlyTheRoot) {
  ASSERT_TRUE(write({{{"Name", 1, 0, 1}, 0, 0}}).proceeds());
  EXPECT_EQ(readBytes(dir_ / "NAME2.NEW"),
            concat({text(" 1         0         "), Bytes(2, 0), text("Name"), Bytes(15, 0)}));
  EXPECT_EQ(settings_.phaseTitle, "Writing the new NAME2.DAT file");
  EXPECT_EQ(term_.text(25, 1, 56), "  100 " + std::string(50, '\xDF'));
}

// In table order: a 16-character name, the root (not first in the table,
// still record 2), a name with trailing blanks, a link above 255.
TEST_F(WriteNameFile, RecordsByNewNumberByteExact) {
  // An earlier, longer NAME2.NEW must not show behind the new records.
  writeBytes(dir_ / "NAME2.NEW", Bytes(500, 0xEE));
  ASSERT_TRUE(write({{{"ABCDEFGHIJKLMNOP", 1, 0, 3}, 0, 0},
                     {{"NAME", 1, 0, 1}, 3, 2},
                     {{"Smith  ", 1, 0, 2}, 0, 300}})
                  .proceeds());
  EXPECT_EQ(readBytes(dir_ / "NAME2.NEW"),
            concat({text(" 3         0         "), Bytes{3, 0}, text("NAME"), Bytes(13, 0),
                    Bytes{2, 0}, Bytes{0, 0}, text("Smith"), Bytes(12, 0), Bytes{0x2C, 0x01},
                    Bytes{0, 0}, text("ABCDEFGHIJKLMNOP"), Bytes{0}, Bytes{0, 0}}));
}

// Numbers that are not 1..m each once would leave holes or overwrite a name:
// nothing is written and the run ends before the commit.
TEST_F(WriteNameFile, RefusesNumbersWithGapsOrTwins) {
  const std::vector<std::vector<Linked>> bad = {
      {{{"Name", 1, 0, 1}, 0, 0}, {{"X", 1, 0, 1}, 0, 0}},
      {{{"Name", 1, 0, 1}, 0, 0}, {{"X", 1, 0, 3}, 0, 0}},
      {{{"Name", 1, 0, 1}, 0, 0}, {{"X", 1, 0, 0}, 0, 0}},
  };
  for (const auto& names : bad) {
    Outcome out = write(names);
    EXPECT_EQ(out.kind(), Outcome::Kind::Failure);
    EXPECT_EQ(out.message(), dir_.dosPath() +
                                 "NAME2.NEW was not written: the new name numbers do not run "
                                 "from 1 to 2 without a gap.");
    EXPECT_FALSE(fs_.fileExists(dir_.dosPath() + "NAME2.NEW"));
  }
}

}  // namespace
}  // namespace talven
