// INDIV2.NEW and MARR2.NEW: every byte of every record as the tables set
// it, deleted records and headers byte for byte, and nothing lost behind the
// counted records.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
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

// Builds a three-name table, so any number above 3, up to 65535, must come back as 0 from the
// bound check in lookUpNewNumber without reaching the table.
TEST(NameNumbers, LookUpPackAndClear) {
  // Old numbers 1..3 with new numbers 5, 0 (dropped) and 2; n = 3.
  NameTable table = makeTable({{"A", 1, 0, 5}, {"B", 0, 0, 0}, {"C", 1, 0, 2}});
  const std::pair<std::uint16_t, std::int32_t> lookUps[] = {{0, 0}, {1, 5}, {2, 0},
                                                            {3, 2}, {4, 0}, {65535, 0}};
  for (auto [number, expected] : lookUps) {
    EXPECT_EQ(lookUpNewNumber(table, 3, number), expected) << number;
  }

  // Low byte first: 300 is 0x012C, so 300 % 256 gives 0x2C and 300 / 256 gives 0x01; 32768 gives a
  // high byte of 0x80.
  const std::pair<std::int32_t, std::array<std::uint8_t, 2>> packs[] = {
      {0, {0, 0}}, {1, {1, 0}}, {300, {0x2C, 0x01}}, {32768, {0x00, 0x80}}, {65535, {0xFF, 0xFF}}};
  for (auto [value, expected] : packs) EXPECT_EQ(packNameNumber(value), expected) << value;

  struct ClearCase {
    Bytes field;
    Bytes expected;
  };
  // Only the exact sequences 0,0,0,2 and 0,0,2 are zeroed; a 2 in another place, or any other
  // nonzero byte, leaves the field as it was.
  const ClearCase clears[] = {
      {{0, 0, 0, 2}, {0, 0, 0, 0}}, {{0, 0, 0, 3}, {0, 0, 0, 3}}, {{1, 0, 0, 2}, {1, 0, 0, 2}},
      {{2, 0, 0, 0}, {2, 0, 0, 0}}, {{0, 0, 2}, {0, 0, 0}},       {{0, 0, 3}, {0, 0, 3}},
      {{0, 2, 0}, {0, 2, 0}},       {{1, 0, 2}, {1, 0, 2}},
  };
  for (const ClearCase& c : clears) {
    // A copy, since clearSpecialValue rewrites the bytes in place through the span it is given.
    Bytes field = c.field;
    clearSpecialValue(field);
    EXPECT_EQ(field, c.expected) << ::testing::PrintToString(c.field);
  }
}

// Header records with bytes beyond the count, so that a header rebuilt
// instead of copied shows.
template <std::size_t L>
std::array<std::uint8_t, L> header(std::int32_t count) {
  // Filler from 0xA0 upward fills the whole record, so bytes past the count text also have to
  // survive the copy.
  std::array<std::uint8_t, L> h{};
  for (std::size_t i = 0; i < L; ++i) h[i] = static_cast<std::uint8_t>(0xA0 + i % 50);
  // Count 3 gives " 3" padded with spaces to 21 bytes, written over the start of the filler.
  std::string text = " " + std::to_string(count);
  text.resize(21, ' ');
  std::copy(text.begin(), text.end(), h.begin());
  return h;
}

// Little-endian, the byte order packNameNumber and the table lookup use.
void putNumber(Bytes& record, std::size_t at, std::uint16_t value) {
  record[at] = static_cast<std::uint8_t>(value & 0xFF);
  record[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Every byte distinct where no rule touches it.
Bytes patterned(std::size_t length, std::uint8_t seed) {
  // Values wrap modulo 256; for records up to 92 bytes every byte differs, so a byte moved or
  // overwritten by mistake shows up.
  Bytes record(length);
  for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<std::uint8_t>(seed + i);
  return record;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Four names, so a field of 5, 9 or 65535 is above the count and turns into 0.
class RewriteFiles : public ::testing::Test {
 protected:
  // Old numbers 1..4 become 3, 0 (dropped), 2 (replaced) and 1 (the root).
  NameTable table_ =
      makeTable({{"SMITH", 1, 0, 3}, {"OLD", 0, 0, 0}, {"JONES", 1, 0, 2}, {"Name", 1, 0, 1}});
  TempDir dir_;
  PosixFileSystem fs_;
  VirtualTerminal term_;
  ScreenSettings settings_ = makeScreenSettings();

  // The fingerprint a rewrite took of what it wrote is the new file's own,
  // as reading it back would give: the commit's journal relies on it.
  void expectWrittenFingerprint(const char* file, const FileFingerprint& written) {
    FileFingerprint readBack;
    std::string error;
    // Reads the finished file back from disk and compares it with what the hasher took while
    // writing.
    ASSERT_TRUE(fingerprintFile(fs_, (dir_ / file).string(), readBack, error)) << error;
    EXPECT_EQ(written, readBack) << file;
  }
};

// An individual with all 24 name fields and all seven special fields set.
Bytes liveIndividual(std::uint8_t status) {
  // The 24 offsets are the name fields and offset 10 holds the status; the numbers include 0, 5
  // and 65535, which must all become 0.
  Bytes r = patterned(92, 0x40);
  const std::uint16_t numbers[24] = {1, 2, 3, 4, 5, 0, 65535, 1, 1, 2, 3, 4,
                                     1, 1, 1, 1, 3, 3, 3,     3, 4, 1, 2, 3};
  const std::size_t offsets[24] = {0,  2,  4,  6,  8,  15, 17, 19, 21, 27, 29, 31,
                                   33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
  for (int i = 0; i < 24; ++i) putNumber(r, offsets[i], numbers[i]);
  r[10] = status;
  // Only the fields at 11, 47, 59 and 69 hold the exact special sequence; the other three each
  // differ by one byte and must stay as they are.
  const Bytes specials[7] = {{0, 0, 0, 2}, {0, 0, 0, 3}, {1, 0, 0, 2}, {0, 0, 0, 2},
                             {0, 0, 2},    {0, 0, 3},    {0, 0, 2}};
  const std::ptrdiff_t at[7] = {11, 23, 35, 47, 59, 64, 69};
  for (int i = 0; i < 7; ++i) std::copy(specials[i].begin(), specials[i].end(), r.begin() + at[i]);
  return r;
}

// The same individual written by hand from the rules: 1->3, 2->0, 3->2,
// 4->1, above 4 -> 0; 0,0,0,2 and 0,0,2 cleared.
Bytes translatedIndividual(std::uint8_t status) {
  Bytes r = liveIndividual(status);
  // Builds on the same patterned record, so the bytes that no rule touches match those of the
  // input.
  const std::uint16_t numbers[24] = {3, 0, 2, 1, 0, 0, 0, 3, 3, 0, 2, 1,
                                     3, 3, 3, 3, 2, 2, 2, 2, 1, 3, 0, 2};
  const std::size_t offsets[24] = {0,  2,  4,  6,  8,  15, 17, 19, 21, 27, 29, 31,
                                   33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
  for (int i = 0; i < 24; ++i) putNumber(r, offsets[i], numbers[i]);
  // The four special fields that get cleared: 11–14, 47–50, 59–61 and 69–71.
  for (std::size_t at : {11u, 12u, 13u, 14u, 47u, 48u, 49u, 50u, 59u, 60u, 61u, 69u, 70u, 71u}) {
    r[at] = 0;
  }
  return r;
}

// Only 'D' marks a deleted record, so the record with status 'd' is translated like a live one.
TEST_F(RewriteFiles, IndividualsByteExact) {
  auto h = header<92>(3);
  Bytes head(h.begin(), h.end());
  Bytes deleted = liveIndividual('D');
  writeBytes(dir_ / "INDIV2.DAT",
             concat({head, liveIndividual(' '), deleted, liveIndividual('d')}));
  // A longer file left by an earlier run must not show behind the new one.
  writeBytes(dir_ / "INDIV2.NEW", Bytes(5000, 0xEE));
  // Names 4 and count 3; the fingerprint pointer is left out, so the FilePhase default of nullptr
  // applies.
  ASSERT_TRUE(rewriteIndividuals({term_, settings_, fs_, dir_.dosPath()}, table_, 4, 3).proceeds());
  EXPECT_EQ(readBytes(dir_ / "INDIV2.NEW"),
            concat({head, translatedIndividual(' '), deleted, translatedIndividual('d')}));
  EXPECT_EQ(settings_.phaseTitle, "Establishing the new INDIV2.DAT");
  // After the last record the meter row is expected to read 100 followed by fifty bar characters.
  EXPECT_EQ(term_.text(25, 1, 56), "  100 " + std::string(50, '\xDF'));
}

// The name fields are at 10, 12, 14, 16 and 21 and the status is at 27; 1 becomes 3, 3 becomes 2,
// and 9 is above the four names, so it becomes 0.
TEST_F(RewriteFiles, MarriagesByteExact) {
  auto h = header<28>(2);
  Bytes head(h.begin(), h.end());
  Bytes live = patterned(28, 0x61);
  for (std::size_t at : {10u, 12u, 14u, 16u, 21u}) putNumber(live, at, 1);
  putNumber(live, 12, 3);
  putNumber(live, 16, 9);
  Bytes special = {0, 0, 0, 2};
  std::copy(special.begin(), special.end(), live.begin() + 6);
  // The 3-byte special field at 18–20, which marriageLayout clears together with the 4-byte one at
  // 6.
  live[18] = 0, live[19] = 0, live[20] = 2;
  live[27] = ' ';
  Bytes deleted = live;
  deleted[27] = 'D';
  Bytes expected = live;
  for (std::size_t at : {6u, 7u, 8u, 9u, 18u, 19u, 20u}) expected[at] = 0;
  for (std::size_t at : {10u, 14u, 21u}) putNumber(expected, at, 3);
  putNumber(expected, 12, 2);
  putNumber(expected, 16, 0);
  writeBytes(dir_ / "MARR2.DAT", concat({head, live, deleted}));
  ASSERT_TRUE(rewriteMarriages({term_, settings_, fs_, dir_.dosPath()}, table_, 4, 2).proceeds());
  EXPECT_EQ(readBytes(dir_ / "MARR2.NEW"), concat({head, expected, deleted}));
  EXPECT_EQ(settings_.phaseTitle, "Establishing the new MARR2.DAT");
}

// Records the header does not count and a partial last record are copied
// unchanged; with no individuals only the header (and that tail) remain.
TEST_F(RewriteFiles, BytesBehindTheCountedRecordsAreKept) {
  struct TailCase {
    std::int32_t count;
    std::size_t records;
    std::size_t partial;
  };
  // Each case is count, full records and partial bytes; copyTail starts at 92 × (count + 1), so
  // {0,2,0} copies both records untranslated and {2,2,91} copies only the 91 stray bytes.
  const TailCase cases[] = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 30}, {2, 2, 91}};
  for (const TailCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.records << " + " << c.partial);
    auto h = header<92>(c.count);
    Bytes in(h.begin(), h.end()), out = in;
    for (std::size_t r = 0; r < c.records; ++r) {
      // Records past the header count are expected byte for byte as they were read, not
      // translated.
      Bytes counted =
          r < static_cast<std::size_t>(c.count) ? translatedIndividual(' ') : liveIndividual(' ');
      in = concat({in, liveIndividual(' ')});
      out = concat({out, counted});
    }
    Bytes partial = patterned(c.partial, 0x11);
    in = concat({in, partial});
    out = concat({out, partial});
    writeBytes(dir_ / "INDIV2.DAT", in);
    FileFingerprint written;
    // All writes run in order from offset 0, so inOrder stays true and the hasher's fingerprint is
    // filled in.
    ASSERT_TRUE(
        rewriteIndividuals({term_, settings_, fs_, dir_.dosPath(), &written}, table_, 4, c.count)
            .proceeds());
    EXPECT_EQ(readBytes(dir_ / "INDIV2.NEW"), out);
    expectWrittenFingerprint("INDIV2.NEW", written);
  }
}

// Thousands of records pass through the buffer in several pieces; each
// piece must start where the last one ended.
TEST_F(RewriteFiles, ManyRecordsAcrossBufferBoundaries) {
  // With 4096 records per chunk, 9001 records take three reads, at records 1, 4097 and 8193, the
  // last of them 809 records long.
  const std::int32_t count = 9001;
  auto h = header<92>(count);
  Bytes in(h.begin(), h.end()), out = in;
  for (std::int32_t r = 1; r <= count; ++r) {
    bool deleted = r % 3 == 0;
    // Statuses 0..6 are never 'D', so every record not divisible by 3 is translated.
    auto status = static_cast<std::uint8_t>(deleted ? 'D' : r % 7);
    Bytes record = liveIndividual(status);
    // Bytes 80 and 81 lie outside every name and special field, so they pass through unchanged and
    // show when a record lands in the wrong place.
    record[80] = static_cast<std::uint8_t>(r & 0xFF);  // other bytes tell records apart
    record[81] = static_cast<std::uint8_t>(r >> 8);
    Bytes expected = deleted ? record : translatedIndividual(status);
    expected[80] = record[80];
    expected[81] = record[81];
    in.insert(in.end(), record.begin(), record.end());
    out.insert(out.end(), expected.begin(), expected.end());
  }
  writeBytes(dir_ / "INDIV2.DAT", in);
  FileFingerprint written;
  ASSERT_TRUE(
      rewriteIndividuals({term_, settings_, fs_, dir_.dosPath(), &written}, table_, 4, count)
          .proceeds());
  // EXPECT_TRUE instead of EXPECT_EQ, which on failure would print both vectors of about 828,000
  // bytes.
  EXPECT_TRUE(readBytes(dir_ / "INDIV2.NEW") == out);
  expectWrittenFingerprint("INDIV2.NEW", written);
}

TEST(RewriteLargeNumbers, FieldAbove32767IsTranslated) {
  // Element k is old number k + 1, so element 32767 is old number 32768; every other name maps to
  // 0.
  std::vector<TableName> names(40000, TableName{"X", 1, 0, 0});
  names[32767].newNumber = 7;  // old number 32768
  names[32766].newNumber = 6;  // old number 32767
  NameTable table = makeTable(names);
  TempDir dir;
  PosixFileSystem fs;
  VirtualTerminal term;
  ScreenSettings settings = makeScreenSettings();
  auto h = header<28>(1);
  Bytes head(h.begin(), h.end()), live(28, 0);
  putNumber(live, 10, 32768);
  putNumber(live, 12, 32767);
  // 40001 is above the 40000 names, so the expected value is 0; the zero fields at 16 read old
  // number 0 and stay 0.
  putNumber(live, 14, 40001);
  Bytes expected(28, 0);
  putNumber(expected, 10, 7);
  putNumber(expected, 12, 6);
  writeBytes(dir / "MARR2.DAT", concat({head, live}));
  ASSERT_TRUE(rewriteMarriages({term, settings, fs, dir.dosPath()}, table, 40000, 1).proceeds());
  EXPECT_EQ(readBytes(dir / "MARR2.NEW"), concat({head, expected}));
}

TEST_F(RewriteFiles, FileErrorsEndWithAMessageAndLeaveTheDatUntouched) {
  // With no INDIV2.DAT the Read open fails, and the failure has to name the file.
  Outcome missing = rewriteIndividuals({term_, settings_, fs_, dir_.dosPath()}, table_, 4, 0);
  EXPECT_EQ(missing.kind(), Outcome::Kind::Failure);
  EXPECT_NE(missing.message().find("INDIV2.DAT"), std::string::npos) << missing.message();

  auto h = header<92>(3);
  // Header count 3 but only 142 bytes of records: readFully gets 142 of 276, and 2 + 142 / 92 = 3
  // is the first record missing.
  Bytes in = concat({Bytes(h.begin(), h.end()), liveIndividual(' '), patterned(50, 1)});
  writeBytes(dir_ / "INDIV2.DAT", in);
  Outcome shortFile = rewriteIndividuals({term_, settings_, fs_, dir_.dosPath()}, table_, 4, 3);
  EXPECT_EQ(shortFile.kind(), Outcome::Kind::Failure);
  EXPECT_EQ(shortFile.message(),
            dir_.dosPath() + "INDIV2.DAT ends before record 3, which its header counts.");
  EXPECT_EQ(readBytes(dir_ / "INDIV2.DAT"), in);

  // 27 bytes are one short of the 28-byte header, so the failing record is 1 + 27 / 28 = 1, which
  // is reported as a file ending inside its header.
  Bytes shortHeader(27, ' ');
  writeBytes(dir_ / "MARR2.DAT", shortHeader);
  Outcome noHeader = rewriteMarriages({term_, settings_, fs_, dir_.dosPath()}, table_, 4, 0);
  EXPECT_EQ(noHeader.message(), dir_.dosPath() + "MARR2.DAT ends inside its header record.");
}

}  // namespace
}  // namespace talven
