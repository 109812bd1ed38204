/*
 * Wraps a FileSystem so that a test can end the process abruptly at a chosen point in a sequence
 * of file operations. Every call goes to the wrapped file system. Open, remove, rename, replace,
 * copyAttributes and syncDirectory first advance a shared counter, and open wraps each file it
 * returns in a KillingFile whose reads, writes, syncs and closes advance the same counter. The
 * kill point is therefore a position in the combined order of all these operations. Queries such
 * as existence, size, free space and locking pass through uncounted.
 */
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talven::testing {

// Passes every operation to the real file system, but kills the process
// with SIGKILL just before operation number killAt (counted from 1 over
// every open, read, write, sync, close, remove, rename and directory sync).
// Nothing gets a chance to clean up, as when the power fails.
class KillingFileSystem : public FileSystem {
 public:
  // A killAt below 1 is never met by the counter, which starts at 1, so such a wrapper only
  // forwards.
  KillingFileSystem(FileSystem& real, long killAt) : real_(real), killAt_(killAt) {}

  void count() {
    // The counter is incremented before the comparison, so the first counted operation is number
    // 1. The signal is raised before the real call, so the operation numbered killAt never reaches
    // the disk. SIGKILL cannot be caught, so no destructor or handler runs.
    if (++done_ == killAt_) std::raise(SIGKILL);
  }

  [[nodiscard]] bool directoryExists(std::string_view path) override {
    return real_.directoryExists(path);
  }
  [[nodiscard]] bool fileExists(std::string_view path) override { return real_.fileExists(path); }
  [[nodiscard]] std::unique_ptr<File> open(std::string_view path, OpenMode mode,
                                           std::string& error) override;
  [[nodiscard]] bool remove(std::string_view path, std::string& error) override {
    count();
    return real_.remove(path, error);
  }
  [[nodiscard]] bool rename(std::string_view from, std::string_view to,
                            std::string& error) override {
    count();
    return real_.rename(from, to, error);
  }
  [[nodiscard]] bool replace(std::string_view from, std::string_view to,
                             std::string& error) override {
    count();
    return real_.replace(from, to, error);
  }
  [[nodiscard]] bool syncDirectory(std::string_view directory, std::string& error) override {
    count();
    return real_.syncDirectory(directory, error);
  }
  [[nodiscard]] EntryKind entryKind(std::string_view path) override {
    return real_.entryKind(path);
  }
  [[nodiscard]] std::string whyMissing(std::string_view path) override {
    return real_.whyMissing(path);
  }
  [[nodiscard]] std::string hostDirectory(std::string_view path) override {
    return real_.hostDirectory(path);
  }
  [[nodiscard]] std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory, bool& busy,
                                                             std::string& error) override {
    return real_.lockDirectory(directory, busy, error);
  }
  [[nodiscard]] std::int64_t freeSpace(std::string_view directory) override {
    return real_.freeSpace(directory);
  }
  [[nodiscard]] bool canChangeEntries(std::string_view directory) override {
    return real_.canChangeEntries(directory);
  }
  [[nodiscard]] bool copyAttributes(std::string_view from, std::string_view to,
                                    std::string& error) override {
    count();
    return real_.copyAttributes(from, to, error);
  }
  void holdInterruptions(bool hold) override { real_.holdInterruptions(hold); }

 private:
  FileSystem& real_;
  long killAt_;
  // The number of counted operations so far, across the file system and every file it has opened.
  long done_ = 0;
};

class KillingFile : public File {
 public:
  // Keeps a reference to fs, so the KillingFileSystem must outlive every file it wraps.
  KillingFile(KillingFileSystem& fs, std::unique_ptr<File> real)
      : fs_(fs), real_(std::move(real)) {}
  [[nodiscard]] std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    fs_.count();
    return real_->readAt(offset, buffer);
  }
  [[nodiscard]] bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    fs_.count();
    return real_->writeAt(offset, data);
  }
  // Size and error queries are not counted, so they never trigger the kill.
  [[nodiscard]] std::int64_t size() override { return real_->size(); }
  [[nodiscard]] bool sync() override {
    fs_.count();
    return real_->sync();
  }
  [[nodiscard]] bool close() override {
    fs_.count();
    return real_->close();
  }
  [[nodiscard]] const std::string& error() const override { return real_->error(); }

 private:
  KillingFileSystem& fs_;
  std::unique_ptr<File> real_;
};

inline std::unique_ptr<File> KillingFileSystem::open(std::string_view path, OpenMode mode,
                                                     std::string& error) {
  // Counted even when the open then fails, so a failed open still uses up its number.
  count();
  auto file = real_.open(path, mode, error);
  if (!file) return nullptr;
  return std::make_unique<KillingFile>(*this, std::move(file));
}

}  // namespace talven::testing
