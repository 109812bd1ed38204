/*
 * Keeps an in-memory tree of directories, files and other entries that stands in for the program's
 * file system in tests, and reaches it through DOS-style paths. resolve maps a drive letter, a
 * rooted path or the current directory onto the tree, enforces owner permission bits and matches
 * names case-insensitively when no exact spelling exists. Every faultable operation, including
 * each call on an open FakeFile, first passes through fault(). That call logs it, counts it by
 * kind and may return a scripted failure for its nth occurrence. Files share their nodes with open
 * handles, and an optional byte budget limits the total size of all live files.
 */
#include "fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/ascii_case.h"
#include "platform/dos_path.h"
#include "temp_dir.h"

namespace talven::testing {

namespace {

// The system's words for each reason, as strerror gives them.
constexpr const char* NoSuchFile = "No such file or directory";
constexpr const char* Denied = "Permission denied";
constexpr const char* NotDirectory = "Not a directory";
constexpr const char* IsDirectory = "Is a directory";
constexpr const char* Exists = "File exists";
constexpr const char* BadDescriptor = "Bad file descriptor";
constexpr const char* WouldBlock = "Resource temporarily unavailable";
constexpr const char* NoDevice = "No such device or address";
constexpr const char* DiskFull = "No space left on device";

// What freeSpace reports without a budget: a disk far larger than any test.
constexpr std::int64_t UnlimitedSpace = std::int64_t{1} << 40;

// Only these owner bits are ever tested, and a node's user and group are stored and copied but
// never compared.
constexpr unsigned CanRead = 0400;
constexpr unsigned CanWrite = 0200;
constexpr unsigned CanSearch = 0100;

// Strips trailing separators and returns what follows the last one: "C:\DATA\NAME2.DAT" gives
// "NAME2.DAT", "C:\DATA\" gives "DATA", and "C:" comes back whole.
std::string lastPart(std::string_view path) {
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string missingDrive(std::string_view path) {
  char drive = parseDosPath(path).drive;
  return std::string("drive ") + drive + ": is missing or not ready (set TALVEN_DRIVE_" + drive +
         " to a directory to use it)";
}

// The parts of one of the fake's own paths: "/" separated, exactly spelled.
std::vector<std::string> hostParts(std::string_view hostPath) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty pieces are skipped, so "//a//b/" gives {"a", "b"} and both "" and "/" give no parts,
  // which nodeAt treats as the root.
  while (start <= hostPath.size()) {
    std::size_t end = hostPath.find('/', start);
    if (end == std::string_view::npos) end = hostPath.size();
    if (end > start) parts.emplace_back(hostPath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

const char* modeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return "read";
    case OpenMode::ReadWrite:
      return "readwrite";
    case OpenMode::Truncate:
      return "truncate";
  }
  return "?";
}

}  // namespace

// Each word is the prefix of the log lines its operation writes, and logOf finds lines by that
// word plus a space.
std::string operationName(FakeOperation operation) {
  switch (operation) {
    case FakeOperation::Open:
      return "open";
    case FakeOperation::Read:
      return "read";
    case FakeOperation::Write:
      return "write";
    case FakeOperation::Sync:
      return "sync";
    case FakeOperation::Close:
      return "close";
    case FakeOperation::SyncDirectory:
      return "sync directory";
    case FakeOperation::Rename:
      return "rename";
    case FakeOperation::Replace:
      return "replace";
    case FakeOperation::Remove:
      return "remove";
    case FakeOperation::CopyAttributes:
      return "copy attributes";
    case FakeOperation::Lock:
      return "lock";
  }
  return "?";
}

// One node serves for every kind of entry: entries is used only by directories and data only by
// files. Files keep the default mode 0644, while newNode gives directories 0755.
struct FakeFileSystem::Node {
  EntryKind kind = EntryKind::File;
  Bytes data;
  std::map<std::string, std::shared_ptr<Node>> entries;  // of a directory, by exact name
  unsigned mode = 0644;
  unsigned user = 1000;
  unsigned group = 1000;
  bool unreadable = false;  // reads through open handles fail too
  // Set and cleared only by FakeLock.
  bool locked = false;
};

// Where a DOS path leads. node is null when nothing is there; then parent
// and name say where a new entry would go (when parent is not null) and
// reason why nothing was found.
struct FakeFileSystem::Found {
  // When true, resolve returns at once and the other fields keep their defaults.
  bool driveMissing = false;
  std::shared_ptr<Node> node;
  std::shared_ptr<Node> parent;
  std::string name;
  std::string host;  // the fake's own path of the entry
  // Stays "No such file" when the start directory itself cannot be found, in which case parent is
  // also null.
  const char* reason = NoSuchFile;
};

// Holds its node through a shared pointer, so bytes stay readable and writable after the entry is
// removed, renamed or replaced. Two handles on one node see each other's writes. Failures go into
// the file system's failures log as well as error().
class FakeFile final : public File {
 public:
  FakeFile(FakeFileSystem& fs, std::shared_ptr<FakeFileSystem::Node> node, std::string path,
           bool readable, bool writable)
      : fs_(fs),
        node_(std::move(node)),
        path_(std::move(path)),
        name_(lastPart(path_)),
        readable_(readable),
        writable_(writable) {}

  // The fault check runs first, so a read on a closed handle still counts and logs. With 10 bytes
  // of data, reading 8 at offset 6 copies min(8, 4) = 4 bytes, and any offset at or past the end
  // returns 0.
  std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    const std::string line =
        "read " + name_ + " " + std::to_string(buffer.size()) + "@" + std::to_string(offset);
    const char* reason = nullptr;
    auto fault = fs_.begin(FakeOperation::Read, line);
    if (fault) {
      reason = fault->c_str();
    } else if (!open_ || !readable_) {
      reason = BadDescriptor;
    } else if (node_->unreadable) {
      reason = Denied;
    }
    if (reason != nullptr) {
      fail(line, "read", reason);
      return -1;
    }
    const FakeFileSystem::Bytes& data = node_->data;
    if (offset >= data.size()) return 0;
    const std::size_t n = std::min<std::size_t>(buffer.size(), data.size() - offset);
    std::memcpy(buffer.data(), data.data() + offset, n);
    return static_cast<std::int64_t>(n);
  }

  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    const std::string line =
        "write " + name_ + " " + std::to_string(data.size()) + "@" + std::to_string(offset);
    const FakeFileSystem::Fault* fault = fs_.fault(FakeOperation::Write, line);
    // A plain fault fails before any byte is written. A short-write fault instead writes the first
    // half, so 10 bytes become 5, and then fails with its reason.
    if (fault != nullptr && !fault->shortWrite) return fail(line, "write", fault->reason);
    if (!open_ || !writable_) return fail(line, "write", BadDescriptor);
    std::size_t length = data.size();
    if (fault != nullptr) length /= 2;
    // What the disk still holds room for; rewriting bytes already there
    // takes none.
    const std::uint64_t room = node_->data.size() + static_cast<std::uint64_t>(fs_.spaceLeft());
    bool full = false;
    if (offset + length > room) {
      length = offset < room ? static_cast<std::size_t>(room - offset) : 0;
      full = true;
    }
    if (length > 0) {
      // A write past the end grows the data, and any gap before the offset fills with zeros.
      if (node_->data.size() < offset + length) node_->data.resize(offset + length);
      std::memcpy(node_->data.data() + offset, data.data(), length);
    }
    if (fault != nullptr) return fail(line, "write", fault->reason);
    if (full) return fail(line, "write", DiskFull);
    return true;
  }

  // Neither logged nor counted, and no fault can be scripted for it.
  std::int64_t size() override {
    if (!open_) {
      error_ = "Cannot read " + path_ + ": " + BadDescriptor;
      return -1;
    }
    return static_cast<std::int64_t>(node_->data.size());
  }

  // Changes no data and does not require a writable handle; the fault is checked before the closed
  // state.
  bool sync() override {
    const std::string line = "sync " + name_;
    // fsync's failures read as failed writes, as in the real one.
    if (auto fault = fs_.begin(FakeOperation::Sync, line)) return fail(line, "write", *fault);
    if (!open_) return fail(line, "write", BadDescriptor);
    return true;
  }

  // The handle is marked closed even when a fault fails the call, so a second close fails with
  // "Bad file descriptor".
  bool close() override {
    const std::string line = "close " + name_;
    auto fault = fs_.begin(FakeOperation::Close, line);
    if (!open_) return fail(line, "close", BadDescriptor);
    open_ = false;
    if (fault) return fail(line, "close", *fault);
    return true;
  }

  const std::string& error() const override { return error_; }

 private:
  // Always false: the call failed with error() set.
  bool fail(const std::string& line, const char* verb, const std::string& reason) {
    error_ = std::string("Cannot ") + verb + " " + path_ + ": " + reason;
    // Each entry pairs the logged line with the message, such as "write NAME2.DAT 10@0 -> Cannot
    // write ...: No space left on device".
    fs_.failures_.push_back(line + " -> " + error_);
    return false;
  }

  // A reference, so the FakeFileSystem must outlive every file it hands out.
  FakeFileSystem& fs_;
  std::shared_ptr<FakeFileSystem::Node> node_;
  std::string path_;
  std::string name_;
  bool readable_;
  bool writable_;
  bool open_ = true;
  std::string error_;
};

// The directory's lock, dropped with this object.
class FakeLock final : public DirectoryLock {
 public:
  // Copying is deleted so that only one object clears the flag. The shared pointer keeps the node
  // alive even if the directory is removed while locked.
  explicit FakeLock(std::shared_ptr<FakeFileSystem::Node> directory)
      : directory_(std::move(directory)) {
    directory_->locked = true;
  }
  ~FakeLock() override { directory_->locked = false; }
  FakeLock(const FakeLock&) = delete;
  FakeLock& operator=(const FakeLock&) = delete;

 private:
  std::shared_ptr<FakeFileSystem::Node> directory_;
};

FakeFileSystem::FakeFileSystem() : root_(newNode(true)) {}

FakeFileSystem::~FakeFileSystem() = default;

// Files, including entries later turned into Other, are recorded in files_ for bytesUsed. Entries
// read there through lock(), so a file counts toward the budget only while the tree or an open
// handle still holds it.
std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::newNode(bool directory) {
  auto node = std::make_shared<Node>();
  if (directory) {
    node->kind = EntryKind::Directory;
    node->mode = 0755;
  } else {
    files_.push_back(node);
  }
  return node;
}

// --- The tree -----------------------------------------------------------

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::nodeAt(std::string_view hostPath) const {
  // Walks exact spellings from the root with no drive mapping or case folding. A missing part, or
  // a part below a non-directory, gives null.
  std::shared_ptr<Node> node = root_;
  for (const std::string& part : hostParts(hostPath)) {
    if (node->kind != EntryKind::Directory) return nullptr;
    auto found = node->entries.find(part);
    if (found == node->entries.end()) return nullptr;
    node = found->second;
  }
  return node;
}

// Creates every missing directory along the path and keeps those already there. It throws if any
// part is a file or other entry.
void FakeFileSystem::makeDirectory(std::string_view hostPath) {
  std::shared_ptr<Node> node = root_;
  for (const std::string& part : hostParts(hostPath)) {
    auto& entry = node->entries[part];
    if (!entry) entry = newNode(true);
    if (entry->kind != EntryKind::Directory) {
      throw std::invalid_argument("fake file system: " + std::string(hostPath) +
                                  " passes through a file");
    }
    node = entry;
  }
}

// The parent directory must already exist. Any entry of that name, even a directory, is replaced
// by a new file node.
void FakeFileSystem::putFile(std::string_view hostPath, Bytes bytes) {
  std::vector<std::string> parts = hostParts(hostPath);
  if (parts.empty()) throw std::invalid_argument("fake file system: no file name in a path");
  std::string name = parts.back();
  parts.pop_back();
  std::string dir;
  for (const auto& part : parts) dir += "/" + part;
  std::shared_ptr<Node> parent = nodeAt(dir.empty() ? "/" : dir);
  if (!parent || parent->kind != EntryKind::Directory) {
    throw std::invalid_argument("fake file system: no directory for " + std::string(hostPath));
  }
  auto node = newNode(false);
  node->data = std::move(bytes);
  parent->entries[name] = node;
}

// Other entries make open fail with "No such device or address", while fileExists still reports
// them as present.
void FakeFileSystem::putOther(std::string_view hostPath) {
  putFile(hostPath, {});
  nodeAt(hostPath)->kind = EntryKind::Other;
}

// Copies only the regular files directly inside real, not subdirectories, replacing fake entries
// of the same names.
void FakeFileSystem::loadDirectory(const std::filesystem::path& real,
                                   std::string_view hostDirectory) {
  makeDirectory(hostDirectory);
  std::string dir(hostDirectory);
  if (dir.empty() || dir.back() != '/') dir += '/';
  for (const auto& entry : std::filesystem::directory_iterator(real)) {
    if (entry.is_regular_file()) {
      putFile(dir + entry.path().filename().string(), readBytes(entry.path()));
    }
  }
}

// Writes only file entries. A missing path or a non-directory writes nothing.
void FakeFileSystem::saveDirectory(std::string_view hostDirectory,
                                   const std::filesystem::path& real) const {
  std::shared_ptr<Node> dir = nodeAt(hostDirectory);
  if (!dir || dir->kind != EntryKind::Directory) return;
  for (const auto& [name, node] : dir->entries) {
    if (node->kind == EntryKind::File) writeBytes(real / name, node->data);
  }
}

// Returns a copy of the bytes, or nullopt for a missing path, a directory or an other entry.
std::optional<FakeFileSystem::Bytes> FakeFileSystem::bytes(std::string_view hostPath) const {
  std::shared_ptr<Node> node = nodeAt(hostPath);
  if (!node || node->kind != EntryKind::File) return std::nullopt;
  return node->data;
}

EntryKind FakeFileSystem::kindAt(std::string_view hostPath) const {
  std::shared_ptr<Node> node = nodeAt(hostPath);
  return node ? node->kind : EntryKind::Missing;
}

std::vector<std::string> FakeFileSystem::entries(std::string_view hostDirectory) const {
  std::vector<std::string> names;
  std::shared_ptr<Node> dir = nodeAt(hostDirectory);
  if (!dir || dir->kind != EntryKind::Directory) return names;
  for (const auto& entry : dir->entries) names.push_back(entry.first);
  return names;
}

void FakeFileSystem::mapDrive(char drive, std::string hostDirectory) {
  // Stored under the upper-case letter; resolve looks the parsed drive letter up in this map.
  drives_[asciiUpper(drive)] = std::move(hostDirectory);
}

void FakeFileSystem::setCurrentDirectory(std::string hostDirectory) {
  // The start of relative paths without a drive. Left empty, hostParts gives no parts, so such
  // paths start at the root.
  current_ = std::move(hostDirectory);
}

void FakeFileSystem::setMode(std::string_view hostPath, unsigned mode) {
  // Bits above 07777 are dropped, and a missing path is silently ignored.
  if (auto node = nodeAt(hostPath)) node->mode = mode & 07777;
}

unsigned FakeFileSystem::mode(std::string_view hostPath) const {
  auto node = nodeAt(hostPath);
  return node ? node->mode : 0;
}

void FakeFileSystem::setOwner(std::string_view hostPath, unsigned user, unsigned group) {
  if (auto node = nodeAt(hostPath)) {
    node->user = user;
    node->group = group;
  }
}

std::pair<unsigned, unsigned> FakeFileSystem::owner(std::string_view hostPath) const {
  auto node = nodeAt(hostPath);
  return node ? std::pair{node->user, node->group} : std::pair{0u, 0u};
}

void FakeFileSystem::makeUnreadable(std::string_view hostPath) {
  if (auto node = nodeAt(hostPath)) {
    // Both steps are needed: clearing the read bits makes new opens fail, and the flag makes reads
    // through handles already open fail with "Permission denied".
    node->mode &= ~0444u;
    node->unreadable = true;
  }
}

bool FakeFileSystem::isLocked(std::string_view hostPath) const {
  auto node = nodeAt(hostPath);
  return node && node->locked;
}

// --- Faults ---------------------------------------------------------------

void FakeFileSystem::failNth(FakeOperation operation, long n, std::string reason) {
  // n counts from 1 and matches the per-kind count after it is raised, so n = 2 fails the second
  // call. When several faults match, the one added first wins. resetCounts restarts the numbering
  // but keeps these faults.
  faults_.push_back({operation, n, false, std::move(reason)});
}

void FakeFileSystem::shortWriteNth(long n, std::string reason) {
  faults_.push_back({FakeOperation::Write, n, true, std::move(reason)});
}

// A negative budget means no limit. The budget covers the total size of all live files, not each
// file.
void FakeFileSystem::setSpaceBudget(std::int64_t bytes) {
  budget_ = bytes;
}

std::int64_t FakeFileSystem::bytesUsed() const {
  std::int64_t used = 0;
  for (const auto& file : files_) {
    if (auto node = file.lock()) used += static_cast<std::int64_t>(node->data.size());
  }
  return used;
}

std::int64_t FakeFileSystem::spaceLeft() const {
  if (budget_ < 0) return UnlimitedSpace;
  // Never negative: a budget of 100 with 130 bytes already used gives 0.
  return std::max<std::int64_t>(0, budget_ - bytesUsed());
}

void FakeFileSystem::clearFaults() {
  faults_.clear();
  budget_ = -1;
}

long FakeFileSystem::count(FakeOperation operation) const {
  auto found = counts_.find(operation);
  return found == counts_.end() ? 0 : found->second;
}

void FakeFileSystem::resetCounts() {
  counts_.clear();
}

// Every faultable call passes here once before its own checks, so counts include calls that later
// fail for other reasons. The returned pointer points into faults_ and is used before any fault
// can be added.
const FakeFileSystem::Fault* FakeFileSystem::fault(FakeOperation operation,
                                                   const std::string& line) {
  if (onOperation) onOperation(operation, line);
  log_.push_back(line);
  if (holdDepth_ > 0) whileHeld_.push_back(line);
  const long n = ++counts_[operation];
  for (const Fault& f : faults_) {
    if (f.operation == operation && f.n == n) return &f;
  }
  return nullptr;
}

// Copies the reason, for operations that have no short-write form.
std::optional<std::string> FakeFileSystem::begin(FakeOperation operation, const std::string& line) {
  const Fault* f = fault(operation, line);
  if (f == nullptr) return std::nullopt;
  return f->reason;
}

// Always returns false, so callers can return its result directly.
bool FakeFileSystem::failed(const std::string& line, std::string& error, std::string message) {
  failures_.push_back(line + " -> " + message);
  error = std::move(message);
  return false;
}

// --- What happened --------------------------------------------------------

std::vector<std::string> FakeFileSystem::logOf(FakeOperation operation) const {
  const std::string name = operationName(operation);
  std::vector<std::string> lines;
  for (const std::string& line : log_) {
    // Matches the operation's word followed by a space at the start of a line.
    if (line.rfind(name + " ", 0) != 0) continue;
    // "sync NAME" and "sync directory" share a word.
    const bool directorySync = line == "sync directory";
    if (operation == FakeOperation::Sync && directorySync) continue;
    lines.push_back(line);
  }
  return lines;
}

void FakeFileSystem::clearLogs() {
  // Counts, faults and the budget survive this.
  log_.clear();
  failures_.clear();
  whileHeld_.clear();
  lookups_.clear();
}

// --- Paths ----------------------------------------------------------------

namespace {

// The entries of a directory that name matches without regard to case.
std::vector<std::string> foldedMatches(const FakeFileSystem::Node& dir, const std::string& name);

}  // namespace

// The start directory comes from the drive mapping, the root for a rooted path, or else the
// current directory, and is walked by exact names without permission checks. Each later part needs
// a directory with the search bit. An exact name wins; otherwise, only in a readable directory, a
// single case-insensitive match is taken with its own spelling, so "NAME2.DAT" finds "name2.dat".
// Several matches count as none and fill ambiguity only if it is still empty. Parent and name are
// set only when just the last part is missing.
FakeFileSystem::Found FakeFileSystem::resolve(std::string_view path, bool newFile,
                                              std::string* ambiguity) const {
  Found found;
  DosPath dos = parseDosPath(path);
  std::string start = current_;
  if (dos.drive != 0) {
    auto mapped = drives_.find(dos.drive);
    if (mapped == drives_.end()) {
      found.driveMissing = true;
      return found;
    }
    start = mapped->second;
  } else if (dos.rooted) {
    start = "/";
  }
  // The way from the root, so that ".." can go back up.
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> way{{"", root_}};
  for (const std::string& part : hostParts(start)) {
    const auto& dir = way.back().second;
    auto next = dir->kind == EntryKind::Directory ? dir->entries.find(part) : dir->entries.end();
    if (next == dir->entries.end()) return found;
    way.emplace_back(part, next->second);
  }
  auto hostOf = [&way](const std::string& last) {
    std::string host;
    for (std::size_t i = 1; i < way.size(); ++i) host += "/" + way[i].first;
    return host + "/" + last;
  };
  for (std::size_t i = 0; i < dos.components.size(); ++i) {
    const std::string& part = dos.components[i];
    if (part == ".") continue;
    if (part == "..") {
      // ".." never climbs above the root.
      if (way.size() > 1) way.pop_back();
      continue;
    }
    const Node& dir = *way.back().second;
    if (dir.kind != EntryKind::Directory) {
      found.reason = NotDirectory;
      return found;
    }
    if ((dir.mode & CanSearch) == 0) {
      found.reason = Denied;
      return found;
    }
    std::shared_ptr<Node> child;
    std::string spelling = part;
    if (auto exact = dir.entries.find(part); exact != dir.entries.end()) {
      child = exact->second;
    } else if ((dir.mode & CanRead) != 0) {
      std::vector<std::string> several = foldedMatches(dir, part);
      if (several.size() == 1) {
        spelling = several.front();
        child = dir.entries.at(spelling);
      } else if (several.size() > 1 && ambiguity != nullptr && ambiguity->empty()) {
        *ambiguity = "Several entries match " + part + " without regard to letter case (";
        for (std::size_t k = 0; k < several.size(); ++k) {
          *ambiguity += (k == 0 ? "" : ", ") + several[k];
        }
        *ambiguity += ") and none is spelled exactly so.";
      }
    }
    if (!child) {
      if (i + 1 == dos.components.size()) {
        found.parent = way.back().second;
        // A name for a new entry may be re-spelled to match the directory's files, so "/data" plus
        // "NAME2.NEW" can give the host path "/data/name2.new".
        found.name = newFile ? newFileName(dir, part) : part;
        found.host = hostOf(found.name);
      }
      return found;
    }
    way.emplace_back(spelling, child);
  }
  found.node = way.back().second;
  found.name = way.back().first;
  // A path that resolves to the root has no parent.
  if (way.size() > 1) found.parent = way[way.size() - 2].second;
  // hostOf("") ends in a slash, which is popped, so the root itself gives "" and becomes "/".
  found.host = hostOf("");
  found.host.pop_back();
  if (found.host.empty()) found.host = "/";
  if (dos.trailingSeparator && found.node->kind != EntryKind::Directory) {
    found.node = nullptr;
    found.parent = nullptr;
    found.reason = NotDirectory;
  }
  return found;
}

namespace {

std::vector<std::string> foldedMatches(const FakeFileSystem::Node& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : dir.entries) {
    if (equalsFolded(entry.first, name)) found.push_back(entry.first);
  }
  return found;
}

}  // namespace

// Looks for the database's own files in the order listed, taking only an exact spelling or a
// single case-insensitive match. The first one found decides: if its spelling has no upper-case
// letter, the new name is lower-cased. A directory holding only "indiv2.dat" turns "NAME2.NEW"
// into "name2.new". With none found, the name stays as given.
std::string FakeFileSystem::newFileName(const Node& dir, const std::string& name) {
  for (const char* base : {"NAME2", "INDIV2", "MARR2"}) {
    for (const char* extension : {".DAT", ".OLD", ".NEW"}) {
      const std::string own = std::string(base) + extension;
      std::string spelling;
      if (dir.entries.count(own) != 0) {
        spelling = own;
      } else {
        std::vector<std::string> several = foldedMatches(dir, own);
        if (several.size() == 1) spelling = several.front();
      }
      if (!spelling.empty()) return hasUpperCaseLetter(spelling) ? name : asciiLower(name);
    }
  }
  return name;
}

// --- FileSystem -------------------------------------------------------------

bool FakeFileSystem::directoryExists(std::string_view path) {
  // Lookups are logged separately; they are neither counted nor faultable, like the other queries
  // here.
  lookups_.push_back("dir " + std::string(path));
  Found found = resolve(path, false);
  return found.node && found.node->kind == EntryKind::Directory;
}

bool FakeFileSystem::fileExists(std::string_view path) {
  lookups_.push_back("file " + std::string(path));
  Found found = resolve(path, false);
  return found.node && found.node->kind != EntryKind::Directory;
}

EntryKind FakeFileSystem::entryKind(std::string_view path) {
  lookups_.push_back("kind " + std::string(path));
  Found found = resolve(path, false);
  return found.node ? found.node->kind : EntryKind::Missing;
}

// Returns an empty string unless several entries matched a part without regard to case.
std::string FakeFileSystem::whyMissing(std::string_view path) {
  std::string ambiguity;
  resolve(path, false, &ambiguity);
  return ambiguity;
}

std::string FakeFileSystem::hostDirectory(std::string_view path) {
  Found found = resolve(path, false);
  if (!found.node || found.node->kind != EntryKind::Directory) return {};
  // Ends with "/" so callers can append a file name; it is empty when the path is not a directory.
  return found.host == "/" ? found.host : found.host + "/";
}

std::unique_ptr<File> FakeFileSystem::open(std::string_view path, OpenMode mode,
                                           std::string& error) {
  // The fault check comes before the path is resolved, so an injected failure fires even for a
  // path that does not exist. A write mode resolves with new-file spelling. An existing file needs
  // the read bit even for writing, and Truncate empties it at open. A missing file is created only
  // in write modes and needs the parent's write bit. The handle is always readable.
  const std::string line = "open " + lastPart(path) + " " + modeName(mode);
  const std::string prefix = "Cannot open " + std::string(path) + ": ";
  auto fail = [&](const std::string& reason) {
    failed(line, error, prefix + reason);
    return nullptr;
  };
  if (auto fault = begin(FakeOperation::Open, line)) return fail(*fault);
  Found found = resolve(path, mode != OpenMode::Read);
  if (found.driveMissing) return fail(missingDrive(path));
  const bool writing = mode != OpenMode::Read;
  std::shared_ptr<Node> node = found.node;
  if (node) {
    if (node->kind == EntryKind::Directory) return fail(IsDirectory);
    if (node->kind == EntryKind::Other) return fail(NoDevice);
    if ((node->mode & CanRead) == 0 || (writing && (node->mode & CanWrite) == 0)) {
      return fail(Denied);
    }
    if (mode == OpenMode::Truncate) node->data.clear();
  } else {
    if (!writing || !found.parent) return fail(found.reason);
    if ((found.parent->mode & CanWrite) == 0) return fail(Denied);
    node = newNode(false);
    found.parent->entries[found.name] = node;
  }
  return std::make_unique<FakeFile>(*this, node, std::string(path), true, writing);
}

bool FakeFileSystem::remove(std::string_view path, std::string& error) {
  const std::string line = "remove " + lastPart(path);
  const std::string prefix = "Cannot delete " + std::string(path) + ": ";
  if (auto fault = begin(FakeOperation::Remove, line)) return failed(line, error, prefix + *fault);
  Found found = resolve(path, false);
  if (found.driveMissing) return failed(line, error, prefix + missingDrive(path));
  if (!found.node) return failed(line, error, prefix + found.reason);
  if (found.node->kind == EntryKind::Directory) return failed(line, error, prefix + IsDirectory);
  // Directories are refused, and an open handle keeps the removed bytes.
  if ((found.parent->mode & CanWrite) == 0) return failed(line, error, prefix + Denied);
  found.parent->entries.erase(found.name);
  return true;
}

bool FakeFileSystem::rename(std::string_view from, std::string_view to, std::string& error) {
  const std::string line = "rename " + lastPart(from) + " " + lastPart(to);
  const std::string prefix = "Cannot rename " + std::string(from) + " to " + std::string(to) + ": ";
  if (auto fault = begin(FakeOperation::Rename, line)) return failed(line, error, prefix + *fault);
  Found source = resolve(from, false);
  if (source.driveMissing) return failed(line, error, prefix + missingDrive(from));
  Found target = resolve(to, true);
  if (target.driveMissing) return failed(line, error, prefix + missingDrive(to));
  // Like DOS, a rename never replaces a file: the caller deletes it first.
  if (target.node) return failed(line, error, prefix + Exists);
  if (!source.node) return failed(line, error, prefix + source.reason);
  if (!target.parent) return failed(line, error, prefix + target.reason);
  if ((source.parent->mode & CanWrite) == 0 || (target.parent->mode & CanWrite) == 0) {
    return failed(line, error, prefix + Denied);
  }
  // The node itself moves, so open handles follow it.
  target.parent->entries[target.name] = source.node;
  source.parent->entries.erase(source.name);
  return true;
}

bool FakeFileSystem::replace(std::string_view from, std::string_view to, std::string& error) {
  const std::string line = "replace " + lastPart(from) + " " + lastPart(to);
  const std::string prefix = "Cannot rename " + std::string(from) + " to " + std::string(to) + ": ";
  if (auto fault = begin(FakeOperation::Replace, line)) return failed(line, error, prefix + *fault);
  Found source = resolve(from, false);
  if (source.driveMissing) return failed(line, error, prefix + missingDrive(from));
  Found target = resolve(to, true);
  if (target.driveMissing) return failed(line, error, prefix + missingDrive(to));
  if (!source.node) return failed(line, error, prefix + source.reason);
  if (!target.parent) return failed(line, error, prefix + target.reason);
  // Two spellings that resolve to one node succeed with no change.
  if (target.node == source.node) return true;
  if (target.node && target.node->kind == EntryKind::Directory &&
      source.node->kind != EntryKind::Directory) {
    return failed(line, error, prefix + IsDirectory);
  }
  if ((source.parent->mode & CanWrite) == 0 || (target.parent->mode & CanWrite) == 0) {
    return failed(line, error, prefix + Denied);
  }
  // One step: the old file of that name is gone as the new one takes it.
  std::shared_ptr<Node> moving = source.node;
  source.parent->entries.erase(source.name);
  // Handles open on the replaced file keep its old node and bytes.
  target.parent->entries[target.name] = moving;
  return true;
}

bool FakeFileSystem::syncDirectory(std::string_view directory, std::string& error) {
  const std::string line = "sync directory";
  const std::string prefix = "Cannot update the directory " + std::string(directory) + ": ";
  if (auto fault = begin(FakeOperation::SyncDirectory, line)) {
    return failed(line, error, prefix + *fault);
  }
  Found found = resolve(directory, false);
  if (found.driveMissing) return failed(line, error, prefix + missingDrive(directory));
  if (!found.node) return failed(line, error, prefix + found.reason);
  if (found.node->kind != EntryKind::Directory) return failed(line, error, prefix + NotDirectory);
  if ((found.node->mode & CanRead) == 0) return failed(line, error, prefix + Denied);
  // Only checks the directory and changes nothing; the read bit is required.
  return true;
}

std::unique_ptr<DirectoryLock> FakeFileSystem::lockDirectory(std::string_view directory, bool& busy,
                                                             std::string& error) {
  // busy is set only when the directory is already locked. Locks do not nest, even for the same
  // caller, and the lock lasts as long as the returned object.
  busy = false;
  const std::string line = "lock directory";
  const std::string prefix = "Cannot lock the directory " + std::string(directory) + ": ";
  auto fail = [&](const std::string& reason) {
    failed(line, error, prefix + reason);
    return nullptr;
  };
  if (auto fault = begin(FakeOperation::Lock, line)) return fail(*fault);
  Found found = resolve(directory, false);
  if (found.driveMissing) return fail(missingDrive(directory));
  if (!found.node) return fail(found.reason);
  if (found.node->kind != EntryKind::Directory) return fail(NotDirectory);
  if ((found.node->mode & CanRead) == 0) return fail(Denied);
  if (found.node->locked) {
    busy = true;
    return fail(WouldBlock);
  }
  return std::make_unique<FakeLock>(found.node);
}

std::int64_t FakeFileSystem::freeSpace(std::string_view directory) {
  Found found = resolve(directory, false);
  // Every directory reports the same budget-wide figure, and a missing path or non-directory gives
  // -1.
  if (!found.node || found.node->kind != EntryKind::Directory) return -1;
  return spaceLeft();
}

bool FakeFileSystem::canChangeEntries(std::string_view directory) {
  Found found = resolve(directory, false);
  // Both the write and the search bit must be set.
  return found.node && found.node->kind == EntryKind::Directory &&
         (found.node->mode & (CanWrite | CanSearch)) == (CanWrite | CanSearch);
}

// Both paths are resolved before either drive error is reported. Mode, user and group are copied,
// but the unreadable flag is not.
bool FakeFileSystem::copyAttributes(std::string_view from, std::string_view to,
                                    std::string& error) {
  const std::string line = "copy attributes " + lastPart(from) + " " + lastPart(to);
  const std::string prefix =
      "Cannot give " + std::string(to) + " the permissions of " + std::string(from) + ": ";
  if (auto fault = begin(FakeOperation::CopyAttributes, line)) {
    return failed(line, error, prefix + *fault);
  }
  Found source = resolve(from, false);
  Found target = resolve(to, false);
  if (source.driveMissing) return failed(line, error, prefix + missingDrive(from));
  if (target.driveMissing) return failed(line, error, prefix + missingDrive(to));
  if (!source.node) return failed(line, error, prefix + source.reason);
  if (!target.node) return failed(line, error, prefix + target.reason);
  target.node->mode = source.node->mode;
  target.node->user = source.node->user;
  target.node->group = source.node->group;
  return true;
}

void FakeFileSystem::holdInterruptions(bool hold) {
  if (hold) {
    // Holds nest by depth: only the outermost hold and release are logged and counted in holds_. A
    // release at depth 0 is ignored, and while the depth is above zero, fault() also copies each
    // line to whileHeld_.
    if (holdDepth_++ == 0) {
      ++holds_;
      log_.push_back("hold interruptions");
    }
    return;
  }
  if (holdDepth_ == 0) return;
  if (--holdDepth_ == 0) log_.push_back("release interruptions");
}

}  // namespace talven::testing
