// The in-memory file system of the tests: the same answers and messages as
// the real one for the paths and operations the program uses, and the
// faults, the disk budget, the lock and the log it adds.

#include "fake_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace talven::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Each character of the text becomes one byte, so the tests can spell file contents as plain
// strings.
Bytes bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The inverse of bytesOf, so the bytes read back can be compared with string literals.
std::string textOf(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// One tree, made on the disk and in the fake: mixed-case names, two
// directories equal apart from case, databases spelled in upper and lower
// case, and a directory standing for drive D:.
const std::vector<std::string> TreeDirectories = {"Mixed/Sub", "EXACT", "exact", "Twin",
                                                  "twin",      "lower", "upper", "drive_d"};
const std::map<std::string, std::string> TreeFiles = {
    {"Mixed/Sub/file.txt", "abc"},
    {"lower/name2.dat", "low"},
    {"upper/NAME2.DAT", "UP"},
    {"drive_d/file.txt", "d"},
    {"Twin/x", "1"},
    {"twin/x", "2"},
};

// Every file of a real or fake tree with its contents, "dir/" for
// directories, so the two can be compared after an operation.
std::map<std::string, std::string> realTree(const fs::path& root) {
  // Keys are paths relative to root with '/' separators, and directories end in '/' with empty
  // text, so this map and the one fakeTree builds compare directly.
  std::map<std::string, std::string> tree;
  // The iteration is recursive, so nested directories and their files are included. Its order does
  // not matter because the map sorts the keys.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_string();
    tree[entry.is_directory() ? name + "/" : name] =
        entry.is_directory() ? "" : textOf(readBytes(entry.path()));
  }
  return tree;
}

// Builds the same shape of map as realTree by walking the fake with entries and kindAt. The prefix
// is the path so far relative to the starting directory, and it grows by one name and '/' per
// level.
void fakeTree(const FakeFileSystem& fake, const std::string& dir, const std::string& prefix,
              std::map<std::string, std::string>& tree) {
  for (const std::string& name : fake.entries(dir)) {
    const std::string path = dir + "/" + name;
    if (fake.kindAt(path) == EntryKind::Directory) {
      tree[prefix + name + "/"] = "";
      fakeTree(fake, path, prefix + name + "/", tree);
    } else {
      // Any entry that is not a directory is taken as a file. One with no bytes, such as an entry
      // from putOther, shows as empty text through value_or.
      tree[prefix + name] = textOf(fake.bytes(path).value_or(Bytes{}));
    }
  }
}

// An operation on either file system, described in words.
using Action = std::function<std::string(FileSystem&)>;

// Puts the outcome of an open into one line: the refusal with its message, or the size, then for
// any mode but Read a write of "new" at offset 0, then the close. The size is taken before the
// write, so it shows what the open mode left of the file.
std::string openResult(FileSystem& files, const std::string& path, OpenMode mode) {
  std::string error;
  auto file = files.open(path, mode, error);
  if (!file) return "refused: " + error;
  std::string out = "opened, size " + std::to_string(file->size());
  if (mode != OpenMode::Read) {
    out += file->writeAt(0, bytesOf("new")) ? ", written" : ", " + file->error();
  }
  if (!file->close()) out += ", close failed: " + file->error();
  return out;
}

// Turns a success flag and its error into text, so the results from the two file systems compare
// as strings.
std::string done(bool ok, const std::string& error) {
  return ok ? "done" : "refused: " + error;
}

// The name is used only for SCOPED_TRACE, and the action runs once on each file system.
struct ParityCase {
  std::string what;
  Action action;
};

// The helpers below capture their paths by value because the returned actions outlive this call.
// Each action is run on a fresh tree twice, once per file system.
std::vector<ParityCase> parityCases() {
  // Combines the three lookups into one line. The kind is printed as its integer, so every enum
  // value compares without needing a name.
  auto exists = [](std::string path) {
    return [path](FileSystem& f) {
      return std::string("dir ") + (f.directoryExists(path) ? "yes" : "no") + ", file " +
             (f.fileExists(path) ? "yes" : "no") + ", kind " +
             std::to_string(static_cast<int>(f.entryKind(path)));
    };
  };
  auto open = [](std::string path, OpenMode mode) {
    return [path, mode](FileSystem& f) { return openResult(f, path, mode); };
  };
  auto remove = [](std::string path) {
    return [path](FileSystem& f) {
      std::string error;
      return done(f.remove(path, error), error);
    };
  };
  auto rename = [](std::string from, std::string to) {
    return [from, to](FileSystem& f) {
      std::string error;
      return done(f.rename(from, to, error), error);
    };
  };
  auto replace = [](std::string from, std::string to) {
    return [from, to](FileSystem& f) {
      std::string error;
      return done(f.replace(from, to, error), error);
    };
  };
  // These cases rely on the tree above. For example, "exact" exists both as EXACT and as exact,
  // "d:" works only through the drive mapping, and nothing maps E:, so E: is missing on both file
  // systems.
  return {
      {"both separators, any case", exists("mixed\\SUB/File.Txt")},
      {"a directory with a trailing separator", exists("MIXED\\")},
      {"a file named as a directory", exists("Mixed\\Sub\\file.txt\\")},
      {"the exact spelling wins", exists("exact")},
      {"a missing name", exists("NOPE\\NAME2.DAT")},
      {"a mapped drive", exists("D:\\FILE.TXT")},
      {"the root of a mapped drive", exists("d:")},
      {"a missing drive", exists("E:\\NAME2.DAT")},
      {"the current directory", exists("")},
      {"up and back down", exists("Mixed\\..\\UPPER\\.\\name2.dat")},
      {"two matches, none exact",
       [](FileSystem& f) {
         // TWIN matches Twin and twin with neither exact, so the lookup must fail. The text from
         // whyMissing for a path under it must also match the real one's word for word.
         return std::string(f.directoryExists("TWIN") ? "found" : "not found") + "; " +
                f.whyMissing("TWIN\\X");
       }},
      {"nothing ambiguous", [](FileSystem& f) { return f.whyMissing("MIXED\\NOPE"); }},
      {"read an existing file", open("MIXED\\SUB\\FILE.TXT", OpenMode::Read)},
      {"read a missing file", open("MIXED\\NAME2.DAT", OpenMode::Read)},
      {"read a directory", open("MIXED", OpenMode::Read)},
      {"read on a missing drive", open("E:\\NAME2.DAT", OpenMode::Read)},
      {"create in a missing directory", open("NOPE\\NAME2.NEW", OpenMode::Truncate)},
      {"create beside an upper-case database", open("UPPER\\NAME2.NEW", OpenMode::Truncate)},
      {"create beside a lower-case database", open("LOWER\\NAME2.NEW", OpenMode::Truncate)},
      {"create where there is no database", open("MIXED\\NAME2.NEW", OpenMode::ReadWrite)},
      {"empty an existing file", open("mixed\\sub\\FILE.TXT", OpenMode::Truncate)},
      {"keep an existing file", open("mixed\\sub\\FILE.TXT", OpenMode::ReadWrite)},
      {"write through a read handle",
       [](FileSystem& f) {
         // The handle is opened for reading, so whatever writeAt reports, and the message it
         // leaves, must agree between the two file systems.
         std::string error;
         auto file = f.open("UPPER\\NAME2.DAT", OpenMode::Read, error);
         bool written = file->writeAt(0, bytesOf("x"));
         std::string out = (written ? "written; " : file->error() + "; ");
         // The second close acts on a handle that has already been closed, so the report of a
         // double close is compared too.
         if (!file->close()) out += "first close failed: " + file->error() + "; ";
         return out + (file->close() ? "closed twice" : file->error());
       }},
      {"remove in any case", remove("MIXED\\SUB\\FILE.TXT")},
      {"remove a missing file", remove("MIXED\\GONE.TXT")},
      {"remove a directory", remove("DRIVE_D\\")},
      {"rename, the new name in the database's case",
       rename("LOWER\\NAME2.DAT", "LOWER\\NAME2.OLD")},
      {"rename onto an existing file", rename("UPPER\\NAME2.DAT", "MIXED\\SUB\\FILE.TXT")},
      {"rename a missing file", rename("UPPER\\GONE", "UPPER\\X")},
      {"rename on a missing drive", rename("E:\\A.DAT", "E:\\B.DAT")},
      {"replace an existing file, keeping its spelling",
       replace("UPPER\\NAME2.DAT", "lower\\NAME2.DAT")},
      {"replace where there is nothing yet", replace("UPPER\\NAME2.DAT", "LOWER\\NAME2.OLD")},
      {"replace a missing file", replace("UPPER\\GONE", "UPPER\\NAME2.DAT")},
      {"replace a directory", replace("UPPER\\NAME2.DAT", "MIXED\\SUB")},
      {"sync a directory",
       [](FileSystem& f) {
         // The same error string is reused, and each done call reads it right after its own call.
         // The first sync names an existing directory with a trailing separator, the second a
         // missing one.
         std::string error;
         return done(f.syncDirectory("MIXED\\SUB\\", error), error) + "; " +
                done(f.syncDirectory("NOPE\\", error), error);
       }},
      {"copy the attributes of a missing file",
       [](FileSystem& f) {
         std::string error;
         // The source is missing, so only the message of the refusal is compared.
         return done(f.copyAttributes("UPPER\\GONE", "UPPER\\NAME2.DAT", error), error);
       }},
      {"entries may change here",
       [](FileSystem& f) {
         // Checks that both file systems agree for an existing directory and for a missing one.
         return std::string(f.canChangeEntries("MIXED") ? "yes" : "no") + ", " +
                (f.canChangeEntries("NOPE") ? "yes" : "no");
       }},
  };
}

// The fake holding the tree, with the current directory at its root.
void makeFakeTree(FakeFileSystem& fake) {
  // Builds the disk tree under /tree in the fake. The current directory is then set to /tree so
  // relative DOS paths resolve there, just as they do on disk after current_path changes.
  for (const auto& d : TreeDirectories) fake.makeDirectory("/tree/" + d);
  for (const auto& [name, text] : TreeFiles) fake.putFile("/tree/" + name, bytesOf(text));
  // This is the fake's side of the D: drive. The real side is the lookup given to PosixFileSystem
  // below.
  fake.mapDrive('D', "/tree/drive_d");
  fake.setCurrentDirectory("/tree");
}

// Each case runs on a fresh tree on the disk and in the fake, with the
// current directory at the tree's root so that the same relative DOS paths,
// and so the same messages, work on both.
TEST(FakeParity, AnswersAndMessagesMatchTheRealFileSystem) {
  // The process's current directory is changed for each case and restored at the end of it, so
  // later tests start where they began.
  const fs::path saved = fs::current_path();
  for (const auto& c : parityCases()) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh tree because some actions remove, rename or empty files.
    TempDir disk;
    for (const auto& d : TreeDirectories) fs::create_directories(disk.path() / d);
    for (const auto& [name, text] : TreeFiles) writeBytes(disk / name, bytesOf(text));
    fs::current_path(disk.path());
    // The lookup answers only TALVEN_DRIVE_D, with the disk's drive_d directory, and nothing else.
    // D: therefore maps as in the fake, and every other drive is missing on both.
    PosixFileSystem real([&disk](const std::string& name) -> std::optional<std::string> {
      if (name == "TALVEN_DRIVE_D") return (disk.path() / "drive_d").string();
      return std::nullopt;
    });
    FakeFileSystem fake;
    makeFakeTree(fake);

    // The real run goes first. After both runs, the whole trees are compared as well, so side
    // effects must agree and not only messages.
    const std::string onDisk = c.action(real);
    EXPECT_EQ(c.action(fake), onDisk);
    std::map<std::string, std::string> fakeFiles;
    // Starting at /tree with an empty prefix gives keys relative to the tree's root, like realTree
    // gives for disk.path().
    fakeTree(fake, "/tree", "", fakeFiles);
    EXPECT_EQ(fakeFiles, realTree(disk.path()));
    fs::current_path(saved);
  }
}

// The host directory the run then works in: the fake's own spelling.
TEST(FakeParity, HostDirectoryIsTheFakesOwnSpelling) {
  FakeFileSystem fake_;
  makeFakeTree(fake_);
  // The result is the fake's own spelling with a trailing '/', whatever case the DOS path used. A
  // drive gives its mapped directory, "\" gives the root, and a path naming a file gives an empty
  // string.
  EXPECT_EQ(fake_.hostDirectory("mixed\\sub"), "/tree/Mixed/Sub/");
  EXPECT_EQ(fake_.hostDirectory("D:"), "/tree/drive_d/");
  EXPECT_EQ(fake_.hostDirectory("\\"), "/");
  EXPECT_EQ(fake_.hostDirectory("UPPER\\NAME2.DAT"), "");
  // And it leads to the same place as the DOS path did.
  EXPECT_TRUE(fake_.fileExists(fake_.hostDirectory("UPPER") + "NAME2.DAT"));
}

// Every test here starts with /DB holding NAME2.DAT of ten bytes, "0123456789", which the offsets
// below count in.
class Fake : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.makeDirectory("/DB");
    fake_.putFile("/DB/NAME2.DAT", bytesOf("0123456789"));
  }

  // Returns the open error alone when the open fails. Otherwise it returns "written" or the
  // write's error, with any close failure appended.
  std::string write(const std::string& path, std::string_view text, std::uint64_t at = 0) {
    std::string error;
    auto file = fake_.open(path, OpenMode::ReadWrite, error);
    if (!file) return error;
    bool ok = file->writeAt(at, bytesOf(text));
    std::string out = ok ? "written" : file->error();
    if (!file->close()) out += ", close failed: " + file->error();
    return out;
  }

  FakeFileSystem fake_;
};

// Log lines name a file by the last part of the path as the program spelled it. So the lowercase
// open logs name2.dat, while the rename logs NAME2.DAT.
TEST_F(Fake, LogsEveryOperationByFileName) {
  std::string error;
  auto file = fake_.open("\\db\\name2.dat", OpenMode::Read, error);
  std::vector<std::uint8_t> buffer(4);
  // readAt returns the count read: four bytes from offset 2 of "0123456789" give "2345".
  ASSERT_EQ(file->readAt(2, buffer), 4);
  EXPECT_EQ(textOf(buffer), "2345");
  EXPECT_TRUE(file->sync());
  EXPECT_TRUE(file->close());
  // INDIV2.NEW does not exist yet, so the ReadWrite open creates it. The write logs as 3@92, three
  // bytes at offset 92.
  ASSERT_EQ(write("\\DB\\INDIV2.NEW", "abc", 92), "written");
  EXPECT_TRUE(fake_.rename("\\DB\\NAME2.DAT", "\\DB\\NAME2.OLD", error));
  EXPECT_TRUE(fake_.copyAttributes("\\DB\\NAME2.OLD", "\\DB\\INDIV2.NEW", error));
  EXPECT_TRUE(fake_.remove("\\DB\\INDIV2.NEW", error));
  EXPECT_TRUE(fake_.syncDirectory("\\DB\\", error));
  EXPECT_EQ(fake_.log(), (std::vector<std::string>{
                             "open name2.dat read",
                             "read name2.dat 4@2",
                             "sync name2.dat",
                             "close name2.dat",
                             "open INDIV2.NEW readwrite",
                             "write INDIV2.NEW 3@92",
                             "close INDIV2.NEW",
                             "rename NAME2.DAT NAME2.OLD",
                             "copy attributes NAME2.OLD INDIV2.NEW",
                             "remove INDIV2.NEW",
                             "sync directory",
                         }));
  EXPECT_EQ(fake_.logOf(FakeOperation::Sync), std::vector<std::string>{"sync name2.dat"});
  // The two opens are the read of name2.dat and the one inside write. After the removal, only the
  // renamed NAME2.OLD is left.
  EXPECT_EQ(fake_.count(FakeOperation::Open), 2);
  EXPECT_EQ(fake_.entries("/DB"), std::vector<std::string>{"NAME2.OLD"});
}

// Each kind of operation fails at its own n-th call, with the real one's
// message, and leaves the files as a failed call would.
TEST_F(Fake, TheNthOperationOfAKindFails) {
  // Each case pairs a fault with a sequence of calls that reaches the n-th operation of that kind,
  // the message the failed call must give, and the files of /DB afterwards.
  struct Case {
    FakeOperation operation;
    long n;
    std::function<std::string(FakeFileSystem&)> act;  // the error of the failed call, or ""
    std::string message;
    std::map<std::string, std::string> after;  // the files of /DB afterwards
  };
  // The first handle stays open while the second open is made. With Open failing at n = 2, only
  // the second open fails.
  auto openTwice = [](FakeFileSystem& f) {
    std::string error;
    auto first = f.open("\\DB\\NAME2.DAT", OpenMode::Read, error);
    auto second = f.open("\\DB\\NAME2.DAT", OpenMode::Read, error);
    return second ? std::string() : error;
  };
  // The second read is the second Read operation, so n = 2 fails there and n = 1 would fail at
  // offset 0.
  auto readTwice = [](FakeFileSystem& f) {
    std::string error;
    auto file = f.open("\\DB\\NAME2.DAT", OpenMode::Read, error);
    std::vector<std::uint8_t> buffer(3);
    if (file->readAt(0, buffer) < 0) return file->error();
    return file->readAt(3, buffer) < 0 ? file->error() : std::string();
  };
  // The Truncate open creates NAME2.NEW empty. A fault on write 1 leaves it empty, and a fault on
  // write 2 leaves "ab" from the first write.
  auto writeTwice = [](FakeFileSystem& f) {
    std::string error;
    auto file = f.open("\\DB\\NAME2.NEW", OpenMode::Truncate, error);
    if (!file->writeAt(0, bytesOf("ab"))) return file->error();
    return file->writeAt(2, bytesOf("cd")) ? std::string() : file->error();
  };
  // A failed sync is reported as "Cannot write". After a failed close, the second close finds the
  // handle already closed and gives "Bad file descriptor".
  auto syncAndClose = [](FakeFileSystem& f) {
    std::string error;
    auto file = f.open("\\DB\\NAME2.DAT", OpenMode::Read, error);
    if (!file->sync()) return file->error();
    if (!file->close()) {
      std::string first = file->error();
      return first + (file->close() ? "" : "; then " + file->error());
    }
    return std::string();
  };
  // The expected files follow where the chain stops. A failed rename leaves NAME2.DAT, a failed
  // remove leaves NAME2.OLD, and a failed directory sync leaves /DB empty, since the remove has
  // already happened.
  auto swap = [](FakeFileSystem& f) {
    std::string error;
    if (!f.rename("\\DB\\NAME2.DAT", "\\DB\\NAME2.OLD", error)) return error;
    if (!f.remove("\\DB\\NAME2.OLD", error)) return error;
    return f.syncDirectory("\\DB", error) ? std::string() : error;
  };
  // busy starts true, so the Lock case, whose message has no "(busy)", shows that a failed lock
  // clears it. The lock is a temporary and is released before copyAttributes runs.
  auto lockAndCopy = [](FakeFileSystem& f) {
    std::string error;
    bool busy = true;
    if (!f.lockDirectory("\\DB", busy, error)) return error + (busy ? " (busy)" : "");
    return f.copyAttributes("\\DB\\NAME2.DAT", "\\DB\\NAME2.DAT", error) ? std::string() : error;
  };
  const std::map<std::string, std::string> untouched = {{"NAME2.DAT", "0123456789"}};
  const std::vector<Case> cases = {
      {FakeOperation::Open, 2, openTwice, "Cannot open \\DB\\NAME2.DAT: Input/output error",
       untouched},
      {FakeOperation::Read, 2, readTwice, "Cannot read \\DB\\NAME2.DAT: Input/output error",
       untouched},
      {FakeOperation::Write,
       1,
       writeTwice,
       "Cannot write \\DB\\NAME2.NEW: Input/output error",
       {{"NAME2.DAT", "0123456789"}, {"NAME2.NEW", ""}}},
      {FakeOperation::Write,
       2,
       writeTwice,
       "Cannot write \\DB\\NAME2.NEW: Input/output error",
       {{"NAME2.DAT", "0123456789"}, {"NAME2.NEW", "ab"}}},
      {FakeOperation::Sync, 1, syncAndClose, "Cannot write \\DB\\NAME2.DAT: Input/output error",
       untouched},
      // A failed close has closed the file all the same.
      {FakeOperation::Close, 1, syncAndClose,
       "Cannot close \\DB\\NAME2.DAT: Input/output error; then Cannot close \\DB\\NAME2.DAT: Bad "
       "file descriptor",
       untouched},
      {FakeOperation::Rename, 1, swap,
       "Cannot rename \\DB\\NAME2.DAT to \\DB\\NAME2.OLD: Input/output error", untouched},
      {FakeOperation::Remove,
       1,
       swap,
       "Cannot delete \\DB\\NAME2.OLD: Input/output error",
       {{"NAME2.OLD", "0123456789"}}},
      {FakeOperation::SyncDirectory,
       1,
       swap,
       "Cannot update the directory \\DB: Input/output error",
       {}},
      {FakeOperation::Lock, 1, lockAndCopy, "Cannot lock the directory \\DB: Input/output error",
       untouched},
      {FakeOperation::CopyAttributes, 1, lockAndCopy,
       "Cannot give \\DB\\NAME2.DAT the permissions of \\DB\\NAME2.DAT: Input/output error",
       untouched},
  };
  // A fresh fake per case makes every count start at 1. The same calls must then succeed on a fake
  // without faults, which shows the failure came from the fault alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(operationName(c.operation) + " " + std::to_string(c.n));
    FakeFileSystem fake;
    fake.makeDirectory("/DB");
    fake.putFile("/DB/NAME2.DAT", bytesOf("0123456789"));
    fake.failNth(c.operation, c.n);
    EXPECT_EQ(c.act(fake), c.message);
    std::map<std::string, std::string> after;
    fakeTree(fake, "/DB", "", after);
    EXPECT_EQ(after, c.after);
    ASSERT_FALSE(fake.failures().empty());
    // The failure line must carry the error, which always begins with "Cannot ".
    EXPECT_NE(fake.failures().front().find(" -> Cannot "), std::string::npos);
    // Without the fault the same steps go through.
    FakeFileSystem sound;
    sound.makeDirectory("/DB");
    sound.putFile("/DB/NAME2.DAT", bytesOf("0123456789"));
    EXPECT_EQ(c.act(sound), "");
  }
}

// The first write puts "ab" over "01", giving "ab23456789". The second write is the short one: it
// stores "WX", half of "WXYZ", at offset 8, giving "ab234567WX".
TEST_F(Fake, AShortWriteStoresHalfThenFails) {
  fake_.shortWriteNth(2);
  EXPECT_EQ(write("\\DB\\NAME2.DAT", "ab"), "written");
  EXPECT_EQ(write("\\DB\\NAME2.DAT", "WXYZ", 8),
            "Cannot write \\DB\\NAME2.DAT: No space left on device");
  EXPECT_EQ(textOf(*fake_.bytes("/DB/NAME2.DAT")), "ab234567WX");
}

// The budget is the whole disk: a write stores what fits, then reports a
// full disk; rewriting bytes already there needs no room; freed room comes
// back when a file is emptied or deleted.
TEST_F(Fake, ASpaceBudgetFillsTheDisk) {
  // A budget of 15 with the 10 bytes of NAME2.DAT leaves 5 free. A missing directory reports -1.
  fake_.setSpaceBudget(15);
  EXPECT_EQ(fake_.bytesUsed(), 10);
  EXPECT_EQ(fake_.freeSpace("\\DB"), 5);
  EXPECT_EQ(fake_.freeSpace("\\NOPE"), -1);
  EXPECT_EQ(write("\\DB\\MARR2.NEW", "abcd"), "written");
  // After "abcd" only 1 byte is free. Writing "efgh" at 2 rewrites c and d without needing room,
  // "g" takes the last byte, and "h" does not fit, leaving "abefg".
  EXPECT_EQ(write("\\DB\\MARR2.NEW", "efgh", 2),
            "Cannot write \\DB\\MARR2.NEW: No space left on device");
  EXPECT_EQ(textOf(*fake_.bytes("/DB/MARR2.NEW")), "abefg");
  EXPECT_EQ(fake_.freeSpace("\\DB"), 0);
  // These bytes lie within the file's existing ten, so the write needs no free room.
  EXPECT_EQ(write("\\DB\\NAME2.DAT", "XY", 8), "written");
  std::string error;
  ASSERT_TRUE(fake_.remove("\\DB\\MARR2.NEW", error));
  EXPECT_EQ(fake_.freeSpace("\\DB"), 5);
  // A file deleted while open keeps its room until it is closed.
  auto open = fake_.open("\\DB\\NAME2.DAT", OpenMode::Read, error);
  // The open handle keeps the deleted file's 10 bytes counted. Only resetting the handle brings
  // the free space back up from 5 to 15.
  ASSERT_TRUE(fake_.remove("\\DB\\NAME2.DAT", error));
  EXPECT_EQ(fake_.freeSpace("\\DB"), 5);
  open.reset();
  EXPECT_EQ(fake_.freeSpace("\\DB"), 15);
  fake_.clearFaults();
  // clearFaults also drops the budget, so the space becomes effectively unlimited.
  EXPECT_GT(fake_.freeSpace("\\DB"), std::int64_t{1} << 30);
}

// The lock belongs to the directory, whatever path leads there, until the
// holder drops it.
TEST_F(Fake, ASecondLockOnTheSameDirectoryIsBusy) {
  // C: is mapped to /DB, so "\db\", "C:" and "C:\" all reach the same directory and so the same
  // lock.
  fake_.mapDrive('C', "/DB");
  bool busy = false;
  std::string error;
  auto first = fake_.lockDirectory("\\db\\", busy, error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_TRUE(fake_.isLocked("/DB"));
  auto second = fake_.lockDirectory("C:", busy, error);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(busy);
  // The message quotes the path as given, hence "C::". A busy lock sets busy, while a missing
  // directory clears it and gives a different reason.
  EXPECT_EQ(error, "Cannot lock the directory C:: Resource temporarily unavailable");
  first.reset();
  EXPECT_FALSE(fake_.isLocked("/DB"));
  auto third = fake_.lockDirectory("C:\\", busy, error);
  EXPECT_NE(third, nullptr);
  EXPECT_FALSE(busy);
  EXPECT_EQ(fake_.lockDirectory("\\NOPE", busy, error), nullptr);
  EXPECT_FALSE(busy);
  EXPECT_EQ(error, "Cannot lock the directory \\NOPE: No such file or directory");
}

// This handle is opened before the read permission is removed, to show that reads through an
// existing handle fail as well.
TEST_F(Fake, PermissionsRefuseAsForAnOrdinaryUser) {
  std::string error;
  auto early = fake_.open("\\DB\\NAME2.DAT", OpenMode::Read, error);
  fake_.makeUnreadable("/DB/NAME2.DAT");
  EXPECT_EQ(fake_.open("\\DB\\NAME2.DAT", OpenMode::Read, error), nullptr);
  EXPECT_EQ(error, "Cannot open \\DB\\NAME2.DAT: Permission denied");
  std::vector<std::uint8_t> buffer(2);
  EXPECT_EQ(early->readAt(0, buffer), -1);
  EXPECT_EQ(early->error(), "Cannot read \\DB\\NAME2.DAT: Permission denied");

  // A directory that cannot be passed through hides what is in it.
  fake_.makeDirectory("/DB/INNER");
  // Mode 0600 drops the search bit, so /DB itself is found but nothing inside it is, and creating
  // in it is refused.
  fake_.setMode("/DB", 0600);
  EXPECT_TRUE(fake_.directoryExists("\\DB"));
  EXPECT_FALSE(fake_.directoryExists("\\DB\\INNER"));
  EXPECT_EQ(fake_.open("\\DB\\INNER\\X", OpenMode::Truncate, error), nullptr);
  EXPECT_EQ(error, "Cannot open \\DB\\INNER\\X: Permission denied");
  // One that cannot be listed finds only the exact spelling.
  fake_.setMode("/DB", 0300);
  EXPECT_TRUE(fake_.directoryExists("\\DB\\INNER"));
  EXPECT_FALSE(fake_.directoryExists("\\DB\\inner"));
  // One that cannot be written takes no new, renamed or deleted entry.
  fake_.setMode("/DB", 0500);
  EXPECT_FALSE(fake_.canChangeEntries("\\DB"));
  EXPECT_EQ(fake_.open("\\DB\\NEW", OpenMode::Truncate, error), nullptr);
  EXPECT_EQ(error, "Cannot open \\DB\\NEW: Permission denied");
  EXPECT_FALSE(fake_.rename("\\DB\\NAME2.DAT", "\\DB\\NAME2.OLD", error));
  EXPECT_FALSE(fake_.remove("\\DB\\NAME2.DAT", error));
  EXPECT_EQ(error, "Cannot delete \\DB\\NAME2.DAT: Permission denied");
}

// The destination is given in lowercase to show that the lookup ignores case. The mode and owner
// are copied, and the source keeps its own.
TEST_F(Fake, CopyAttributesGivesModeAndOwner) {
  fake_.putFile("/DB/NAME2.NEW", {});
  fake_.setMode("/DB/NAME2.DAT", 0604);
  fake_.setOwner("/DB/NAME2.DAT", 7, 8);
  std::string error;
  ASSERT_TRUE(fake_.copyAttributes("\\DB\\NAME2.DAT", "\\db\\name2.new", error)) << error;
  EXPECT_EQ(fake_.mode("/DB/NAME2.NEW"), 0604u);
  EXPECT_EQ(fake_.owner("/DB/NAME2.NEW"), std::pair(7u, 8u));
  EXPECT_EQ(fake_.mode("/DB/NAME2.DAT"), 0604u);
}

// Which operations ran while interruptions were held, holds nesting.
TEST_F(Fake, OperationsWhileInterruptionsAreHeld) {
  // The two holds nest: only the outer one is logged and counted in holds(). The sync after the
  // first release still runs while held, because one hold remains.
  std::string error;
  EXPECT_TRUE(fake_.rename("\\DB\\NAME2.DAT", "\\DB\\NAME2.OLD", error));
  fake_.holdInterruptions(true);
  fake_.holdInterruptions(true);
  EXPECT_TRUE(fake_.rename("\\DB\\NAME2.OLD", "\\DB\\NAME2.DAT", error));
  fake_.holdInterruptions(false);
  EXPECT_TRUE(fake_.interruptionsHeld());
  EXPECT_TRUE(fake_.syncDirectory("\\DB", error));
  fake_.holdInterruptions(false);
  EXPECT_FALSE(fake_.interruptionsHeld());
  EXPECT_TRUE(fake_.remove("\\DB\\NAME2.DAT", error));
  EXPECT_EQ(fake_.holds(), 1);
  EXPECT_EQ(fake_.whileHeld(),
            (std::vector<std::string>{"rename NAME2.OLD NAME2.DAT", "sync directory"}));
  EXPECT_EQ(fake_.log(),
            (std::vector<std::string>{"rename NAME2.DAT NAME2.OLD", "hold interruptions",
                                      "rename NAME2.OLD NAME2.DAT", "sync directory",
                                      "release interruptions", "remove NAME2.DAT"}));
}

// Loading creates /PAF/DATA, entries lists the names sorted, and a name that was never loaded
// gives nullopt. Saving to a second directory must reproduce the source tree exactly.
TEST_F(Fake, LoadsAndSavesRealDirectories) {
  TempDir from;
  writeBytes(from / "NAME2.DAT", bytesOf("names"));
  writeBytes(from / "INDIV2.DAT", bytesOf("people"));
  fake_.loadDirectory(from.path(), "/PAF/DATA");
  EXPECT_EQ(fake_.entries("/PAF/DATA"), (std::vector<std::string>{"INDIV2.DAT", "NAME2.DAT"}));
  EXPECT_EQ(textOf(*fake_.bytes("/PAF/DATA/INDIV2.DAT")), "people");
  EXPECT_EQ(fake_.bytes("/PAF/DATA/MARR2.DAT"), std::nullopt);
  TempDir to;
  fake_.saveDirectory("/PAF/DATA", to.path());
  EXPECT_EQ(realTree(to.path()), realTree(from.path()));
}

}  // namespace
}  // namespace talven::testing
