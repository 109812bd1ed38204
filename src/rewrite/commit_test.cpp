// The swap of the three files: its order, a failure at every step, and the
// real files afterwards.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "rewrite/rewrite.h"
#include "temp_dir.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;
using Bytes = std::vector<std::uint8_t>;

// Logs every operation that changes the disk and makes the k-th of them
// fail (k = 0: none), the way a full or write-protected disk would.
class FailingFileSystem : public FileSystem {
 public:
  FailingFileSystem(FileSystem& inner, int failAt) : inner_(inner), failAt_(failAt) {}

  bool directoryExists(std::string_view path) override { return inner_.directoryExists(path); }
  bool fileExists(std::string_view path) override { return inner_.fileExists(path); }
  std::unique_ptr<File> open(std::string_view path, OpenMode mode, std::string& error) override {
    std::unique_ptr<File> file = inner_.open(path, mode, error);
    if (!file) return nullptr;
    return std::make_unique<FailingFile>(*this, std::move(file), std::string(path));
  }
  bool remove(std::string_view path, std::string& error) override {
    if (fails("remove " + base(path), error)) return false;
    return inner_.remove(path, error);
  }
  bool rename(std::string_view from, std::string_view to, std::string& error) override {
    if (fails("rename " + base(from) + " " + base(to), error)) return false;
    return inner_.rename(from, to, error);
  }
  bool syncDirectory(std::string_view directory, std::string& error) override {
    if (fails("sync directory", error)) return false;
    return inner_.syncDirectory(directory, error);
  }

  const std::vector<std::string>& log() const { return log_; }

 private:
  class FailingFile : public File {
   public:
    FailingFile(FailingFileSystem& fs, std::unique_ptr<File> inner, std::string path)
        : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
    std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
      return inner_->readAt(offset, buffer);
    }
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
      if (fs_.fails("write " + base(path_), error_)) return false;
      return inner_->writeAt(offset, data);
    }
    std::int64_t size() override { return inner_->size(); }
    bool sync() override {
      if (fs_.fails("sync " + base(path_), error_)) return false;
      return inner_->sync();
    }
    bool close() override { return inner_->close(); }
    const std::string& error() const override { return error_.empty() ? inner_->error() : error_; }

   private:
    FailingFileSystem& fs_;
    std::unique_ptr<File> inner_;
    std::string path_;
    std::string error_;
  };

  static std::string base(std::string_view path) {
    return std::string(path.substr(path.find_last_of("/\\") + 1));
  }
  bool fails(const std::string& operation, std::string& error) {
    log_.push_back(operation);
    if (static_cast<int>(log_.size()) != failAt_) return false;
    error = "injected failure of " + operation;
    return true;
  }

  FileSystem& inner_;
  int failAt_;
  std::vector<std::string> log_;
};

constexpr std::array<const char*, 3> Bases = {"NAME2", "INDIV2", "MARR2"};

Bytes contents(const std::string& base, const std::string& kind) {
  std::string s = kind + " data of " + base;
  return Bytes(s.begin(), s.end());
}

// Originals in .DAT, new data in .NEW, .OLD files of an earlier run, and
// the change list.
void prepare(const TempDir& dir) {
  for (const char* b : Bases) {
    writeBytes(dir / (std::string(b) + ".DAT"), contents(b, "original"));
    writeBytes(dir / (std::string(b) + ".NEW"), contents(b, "new"));
    writeBytes(dir / (std::string(b) + ".OLD"), contents(b, "earlier"));
  }
  writeBytes(dir / "CHANGES.LST", Bytes(8, 0));
}

const std::vector<std::string> CommitOrder = {
    "sync NAME2.NEW",
    "sync INDIV2.NEW",
    "sync MARR2.NEW",
    "remove CHANGES.LST",
    "remove NAME2.OLD",
    "rename NAME2.DAT NAME2.OLD",
    "rename NAME2.NEW NAME2.DAT",
    "remove INDIV2.OLD",
    "rename INDIV2.DAT INDIV2.OLD",
    "rename INDIV2.NEW INDIV2.DAT",
    "remove MARR2.OLD",
    "rename MARR2.DAT MARR2.OLD",
    "rename MARR2.NEW MARR2.DAT",
    "sync directory",
};

TEST(CommitFiles, SwapsInOrderAndKeepsTheOriginalsAsOld) {
  TempDir dir;
  prepare(dir);
  PosixFileSystem real;
  FailingFileSystem fs(real, 0);
  ASSERT_TRUE(commitFiles(fs, dir.dosPath()).proceeds());
  EXPECT_EQ(fs.log(), CommitOrder);
  for (const char* b : Bases) {
    SCOPED_TRACE(b);
    EXPECT_EQ(readBytes(dir / (std::string(b) + ".DAT")), contents(b, "new"));
    EXPECT_EQ(readBytes(dir / (std::string(b) + ".OLD")), contents(b, "original"));
    EXPECT_FALSE(real.fileExists(dir.dosPath() + b + ".NEW"));
  }
  EXPECT_FALSE(real.fileExists(dir.dosPath() + "CHANGES.LST"));
}

const char* const FailedSteps[] = {
    "flushing NAME2.NEW to the disk",    "flushing INDIV2.NEW to the disk",
    "flushing MARR2.NEW to the disk",    "deleting CHANGES.LST",
    "deleting the earlier NAME2.OLD",    "renaming NAME2.DAT to NAME2.OLD",
    "renaming NAME2.NEW to NAME2.DAT",   "deleting the earlier INDIV2.OLD",
    "renaming INDIV2.DAT to INDIV2.OLD", "renaming INDIV2.NEW to INDIV2.DAT",
    "deleting the earlier MARR2.OLD",    "renaming MARR2.DAT to MARR2.OLD",
    "renaming MARR2.NEW to MARR2.DAT",   "making the renames durable (syncing the directory)",
};

// The files the message names for the original and the new data of base.
std::pair<std::string, std::string> claimedFiles(const std::string& message,
                                                 const std::string& base) {
  const std::string prefix = base + ": the original data is in ";
  const std::string middle = ", the new data in ";
  std::size_t at = message.find(prefix);
  if (at == std::string::npos) return {};
  at += prefix.size();
  std::string line = message.substr(at, message.find('\n', at) - at);
  std::size_t comma = line.find(middle);
  if (comma == std::string::npos || line.back() != '.') return {};
  std::size_t from = comma + middle.size();
  return {line.substr(0, comma), line.substr(from, line.size() - from - 1)};
}

TEST(CommitFiles, AFailureAtEveryStepLosesNoOriginalAndSaysWhereEachCopyIs) {
  for (int k = 1; k <= static_cast<int>(CommitOrder.size()); ++k) {
    SCOPED_TRACE(::testing::Message() << "failing operation " << k);
    TempDir dir;
    prepare(dir);
    PosixFileSystem real;
    FailingFileSystem fs(real, k);
    Outcome out = commitFiles(fs, dir.dosPath());
    ASSERT_EQ(out.kind(), Outcome::Kind::Failure);
    const std::string& message = out.message();
    EXPECT_NE(message.find(std::string("Step: ") + FailedSteps[k - 1] + "\n"), std::string::npos)
        << message;
    EXPECT_NE(message.find("Reason: injected failure of " + CommitOrder[std::size_t(k - 1)]),
              std::string::npos)
        << message;
    for (const char* b : Bases) {
      SCOPED_TRACE(b);
      auto [original, fresh] = claimedFiles(message, b);
      ASSERT_FALSE(original.empty()) << message;
      EXPECT_EQ(readBytes(dir / original), contents(b, "original")) << message;
      EXPECT_EQ(readBytes(dir / fresh), contents(b, "new")) << message;
    }
  }
}

TEST(CommitFiles, FailureMessageInFull) {
  TempDir dir;
  prepare(dir);
  PosixFileSystem real;
  FailingFileSystem fs(real, 10);
  Outcome out = commitFiles(fs, dir.dosPath());
  EXPECT_EQ(out.message(),
            "The new database files could not be put in place.\n"
            "Step: renaming INDIV2.NEW to INDIV2.DAT\n"
            "File: " +
                dir.dosPath() +
                "INDIV2.NEW\n"
                "Reason: injected failure of rename INDIV2.NEW INDIV2.DAT\n"
                "NAME2: the original data is in NAME2.OLD, the new data in NAME2.DAT.\n"
                "INDIV2: the original data is in INDIV2.OLD, the new data in INDIV2.NEW.\n"
                "MARR2: the original data is in MARR2.DAT, the new data in MARR2.NEW.\n"
                "No original data has been lost; the files can be renamed by hand.");
}

// A .NEW file missing ends the commit before anything is renamed.
TEST(CommitFiles, MissingNewFileChangesNothing) {
  TempDir dir;
  prepare(dir);
  PosixFileSystem fs;
  std::string error;
  ASSERT_TRUE(fs.remove(dir.dosPath() + "MARR2.NEW", error));
  Outcome out = commitFiles(fs, dir.dosPath());
  ASSERT_EQ(out.kind(), Outcome::Kind::Failure);
  EXPECT_NE(out.message().find("Step: flushing MARR2.NEW to the disk\n"), std::string::npos);
  for (const char* b : Bases) {
    EXPECT_EQ(readBytes(dir / (std::string(b) + ".DAT")), contents(b, "original"));
  }
  EXPECT_TRUE(fs.fileExists(dir.dosPath() + "CHANGES.LST"));
}

}  // namespace
}  // namespace talven
