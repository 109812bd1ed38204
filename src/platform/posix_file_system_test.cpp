/*
 * Checks PosixFileSystem against a small tree that the fixture builds in a temporary directory,
 * with an injected environment in which C: is a home directory, D: a real directory, F: a
 * directory that does not exist and E: unmapped. Each test drives one part of the DOS-path
 * interface and then checks the host entries it leaves behind, or the exact error text it returns.
 * Some tests change the process's current directory and put it back before they end. One test runs
 * its checks in an unprivileged child process, and the ownership check runs only as root.
 */
#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "temp_dir.h"
#include "unprivileged.h"

namespace talven {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Copies each character into a byte, so "abc" gives {'a','b','c'}; used both to write fixture
// files and to compare what is read back.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The map is captured by value, so the lookup outlives the argument; a name missing from the map
// reads as unset, which is how E: stays unmapped and how an empty map leaves even HOME unset.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
  return [variables](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// A small tree: mixed-case names, two entries equal apart from case, a
// hidden directory, a home directory for C: and a directory for drive D:.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  // fs_ is built from root_, and members initialize in declaration order (dir_, root_, fs_), so
  // moving fs_ above root_ would pass it an empty root.
  PosixFileSystemTest()
      : root_(dir_.path().string()),
        fs_(environmentOf({{"HOME", root_ + "/home"},
                           {"TALVEN_DRIVE_D", root_ + "/drive_d"},
                           {"TALVEN_DRIVE_F", root_ + "/not_there"}})) {
    // "EXACT" and "exact" are the pair that differ only in case; lower, upper and camel each hold
    // a NAME2.DAT spelled in a different case, which decides how new names are spelled there.
    for (const char* d : {"Mixed/Sub", "EXACT", "exact", ".hidden", "home/Paf", "drive_d", "lower",
                          "upper", "camel"}) {
      fs::create_directories(dir_.path() / d);
    }
    // Every file holds the three bytes "abc", which the size, read and write tests count on.
    for (const char* f : {"Mixed/Sub/file.txt", "drive_d/file.txt", "lower/name2.dat",
                          "upper/NAME2.DAT", "camel/Name2.dat"}) {
      writeBytes(dir_.path() / f, bytesOf("abc"));
    }
  }

  TempDir dir_;
  std::string root_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, MapsDosPathsOntoHostPaths) {
  struct Case {
    std::string dos;
    std::optional<std::string> host;
  };
  const std::string r = root_;
  const Case cases[] = {
      // Separators of both kinds; host paths work as they are.
      {r + "/Mixed/Sub/file.txt", r + "/Mixed/Sub/file.txt"},
      {r + "\\Mixed\\Sub\\file.txt", r + "/Mixed/Sub/file.txt"},
      // Every component matched whatever its case.
      {r + "\\MIXED\\SUB\\FILE.TXT", r + "/Mixed/Sub/file.txt"},
      {r + "/mixed\\sUB/File.Txt", r + "/Mixed/Sub/file.txt"},
      // The same spelling wins; of several others none is guessed at, so
      // the name stays as given and leads nowhere.
      {r + "\\exact", r + "/exact"},
      {r + "\\EXACT", r + "/EXACT"},
      {r + "\\Exact", r + "/Exact"},
      // A missing name is kept as given, after the matched directories.
      {r + "\\MIXED\\NOPE.TXT", r + "/Mixed/NOPE.TXT"},
      {r + "\\MIXED\\", r + "/Mixed/"},
      // Drives: mapped, C: as home, unmapped, and "X:" forms of the root.
      {"D:\\FILE.TXT", r + "/drive_d/file.txt"},
      {"d:file.txt", r + "/drive_d/file.txt"},
      {"D:", r + "/drive_d"},
      {"D:\\", r + "/drive_d/"},
      {"C:\\PAF", r + "/home/Paf"},
      {"E:\\X", std::nullopt},
      {"\\", "/"},
  };
  // The DOS path is streamed with each failure so the message shows which input mapped wrongly; an
  // expected nullopt means the drive is missing.
  for (const auto& c : cases) EXPECT_EQ(fs_.hostPath(c.dos), c.host) << c.dos;
}

// A relative path stays relative in the result ("Sub/file.txt"), and the empty path maps to ".".
TEST_F(PosixFileSystemTest, ResolvesRelativePathsFromTheCurrentDirectory) {
  fs::path saved = fs::current_path();
  fs::current_path(dir_.path() / "Mixed");
  EXPECT_EQ(fs_.hostPath("SUB\\FILE.TXT"), "Sub/file.txt");
  EXPECT_TRUE(fs_.fileExists("sub/file.txt"));
  EXPECT_TRUE(fs_.directoryExists("SUB\\"));
  EXPECT_EQ(fs_.hostPath(""), ".");
  // The checks above are EXPECTs, which do not return early, so the working directory is always
  // restored for the tests that follow.
  fs::current_path(saved);
}

TEST_F(PosixFileSystemTest, TellsDirectoriesFromFiles) {
  struct Case {
    std::string path;
    bool directory;
    bool file;
  };
  const std::string r = root_;
  const Case cases[] = {
      {r + "\\MIXED", true, false},
      {r + "\\MIXED\\", true, false},
      {r + "\\.HIDDEN", true, false},
      {r + "\\MIXED\\SUB\\FILE.TXT", false, true},
      // A file is not a directory, even named with a trailing separator.
      {r + "\\MIXED\\SUB\\FILE.TXT\\", false, false},
      {r + "\\NOPE", false, false},
      {r + "\\NOPE\\FILE.TXT", false, false},
      {"\\", true, false},
      {"D:\\", true, false},
      {"d:", true, false},
      {"D:\\FILE.TXT", false, true},
      {"C:\\", true, false},
      // Unmapped, and mapped to a directory that is not there.
      {"E:\\", false, false},
      {"E:", false, false},
      {"E:\\NAME2.DAT", false, false},
      {"F:\\", false, false},
  };
  // Both tests are asked of every path, so a path that is neither, such as a file named with a
  // trailing separator, is checked against each.
  for (const auto& c : cases) {
    EXPECT_EQ(fs_.directoryExists(c.path), c.directory) << c.path;
    EXPECT_EQ(fs_.fileExists(c.path), c.file) << c.path;
  }
}

// Checked in a process that permissions bind: as root, one that has become
// nobody, to whom the way to the tree is open and "locked" closed.
TEST_F(PosixFileSystemTest, UnreadableDirectoryInThePathIsNotThere) {
  // The tree root gets read and search rights for everyone so the unprivileged child can reach it,
  // while "locked" gets no rights at all.
  fs::create_directories(dir_.path() / "locked/inner");
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::permissions(dir_.path() / "locked", fs::perms::none);
  const testing::ChildResult seen = testing::runUnprivileged([this] {
    auto answer = [this](const std::string& path) {
      return path + (fs_.directoryExists(root_ + path) ? " there" : " not there") + "; ";
    };
    // The last two lookups check that a case-insensitive search cannot list a directory it has no
    // right to read, whether or not the case matches.
    return answer("\\LOCKED") + answer("\\LOCKED\\INNER") + answer("\\locked\\inner");
  });
  // Owner rights come back before any skip or assertion can end the test, so the temporary tree
  // can still be deleted.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  if (seen.unavailable) GTEST_SKIP() << seen.problem;
  ASSERT_TRUE(seen.ran) << seen.problem;
  // If even "locked" itself cannot be seen, some directory above the tree is closed to the child,
  // and the test could not separate the two results.
  if (seen.output.find("\\LOCKED not there") != std::string::npos) {
    GTEST_SKIP() << "the temporary directory " << root_ << " is out of an ordinary user's reach";
  }
  // The directory itself is seen; nothing inside it can be.
  EXPECT_EQ(seen.output, "\\LOCKED there; \\LOCKED\\INNER not there; \\locked\\inner not there; ");
}

// TALVEN_DRIVE_C is preferred to HOME: C:\FILE.TXT is found in drive_d, which holds file.txt, and
// not in home, which holds no file.
TEST_F(PosixFileSystemTest, EnvironmentCanMapDriveC) {
  PosixFileSystem mapped(
      environmentOf({{"HOME", root_ + "/home"}, {"TALVEN_DRIVE_C", root_ + "/drive_d"}}));
  EXPECT_TRUE(mapped.fileExists("C:\\FILE.TXT"));
  // With neither variable set, C: is a missing drive like any other.
  PosixFileSystem homeless(environmentOf({}));
  EXPECT_FALSE(homeless.directoryExists("C:\\"));
}

// Only an all-lower-case NAME2.DAT lowers new names; an upper-case or mixed one, or none at all,
// keeps the name exactly as given, whichever case that is.
TEST_F(PosixFileSystemTest, NewFilesFollowTheCaseOfTheDatabase) {
  struct Case {
    std::string dir;
    std::string given;
    std::string created;
  };
  const Case cases[] = {
      {"lower", "NAME2.NEW", "name2.new"},
      {"lower", "CHANGES.LST", "changes.lst"},
      {"upper", "NAME2.NEW", "NAME2.NEW"},
      {"upper", "changes.lst", "changes.lst"},
      // Any capital in the database's name keeps new names as given.
      {"camel", "NAME2.NEW", "NAME2.NEW"},
      // No database at all.
      {"Mixed", "NAME2.NEW", "NAME2.NEW"},
  };
  for (const auto& c : cases) {
    std::string error;
    std::string path = root_ + "\\" + c.dir + "\\" + c.given;
    // Truncate creates the file when it is missing; closing it checks that nothing fails before
    // the host name is inspected.
    auto file = fs_.open(path, OpenMode::Truncate, error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_TRUE(file->close());
    EXPECT_TRUE(fs::exists(dir_.path() / c.dir / c.created)) << path;
    // Found again whatever the case it was created in.
    EXPECT_TRUE(fs_.fileExists(path)) << path;
  }
}

// Follows the order of a database swap: the old file is renamed away, the new one is written, and
// then the new one is renamed into place.
TEST_F(PosixFileSystemTest, RenameTargetFollowsTheCaseOfTheDatabase) {
  std::string error;
  std::string dir = root_ + "\\LOWER\\";
  ASSERT_TRUE(fs_.rename(dir + "NAME2.DAT", dir + "NAME2.OLD", error)) << error;
  EXPECT_TRUE(fs::exists(dir_.path() / "lower/name2.old"));
  EXPECT_FALSE(fs::exists(dir_.path() / "lower/name2.dat"));
  // With NAME2.DAT renamed away, as in the middle of the swap, the next
  // names still follow the database's case.
  auto fresh = fs_.open(dir + "NAME2.NEW", OpenMode::Truncate, error);
  ASSERT_NE(fresh, nullptr) << error;
  EXPECT_TRUE(fresh->close());
  // The final name lands as name2.dat, not NAME2.DAT, so the database keeps its lower-case
  // spelling across the whole swap.
  ASSERT_TRUE(fs_.rename(dir + "NAME2.NEW", dir + "NAME2.DAT", error)) << error;
  EXPECT_TRUE(fs::exists(dir_.path() / "lower/name2.dat"));
  EXPECT_FALSE(fs::exists(dir_.path() / "lower/NAME2.DAT"));
}

// ReadWrite keeps existing bytes and creates a missing file; Truncate empties. Writing "Z" at
// offset 1 over "abc" gives "aZc".
TEST_F(PosixFileSystemTest, OpenModesKeepCreateOrEmpty) {
  std::string error;
  std::string existing = root_ + "\\MIXED\\SUB\\FILE.TXT";
  auto kept = fs_.open(existing, OpenMode::ReadWrite, error);
  ASSERT_NE(kept, nullptr) << error;
  EXPECT_EQ(kept->size(), 3);
  EXPECT_TRUE(kept->writeAt(1, bytesOf("Z")));
  EXPECT_TRUE(kept->sync());
  EXPECT_TRUE(kept->close());
  EXPECT_EQ(readBytes(dir_.path() / "Mixed/Sub/file.txt"), bytesOf("aZc"));

  // emptied is never closed here and is left to be released when it goes out of scope.
  auto emptied = fs_.open(existing, OpenMode::Truncate, error);
  ASSERT_NE(emptied, nullptr) << error;
  EXPECT_EQ(emptied->size(), 0);

  auto created = fs_.open(root_ + "\\MIXED\\NEW.DAT", OpenMode::ReadWrite, error);
  ASSERT_NE(created, nullptr) << error;
  EXPECT_EQ(created->size(), 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "Mixed/NEW.DAT"));
}

// readAt returns the count of bytes read: from offset 1 of the 3-byte file into an 8-byte buffer
// that is 2, and at or past the end it is 0.
TEST_F(PosixFileSystemTest, ReadsUpToTheEndOfTheFile) {
  std::string error;
  auto file = fs_.open(root_ + "/Mixed/Sub/file.txt", OpenMode::Read, error);
  ASSERT_NE(file, nullptr) << error;
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(file->readAt(1, buffer), 2);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(file->readAt(3, buffer), 0);
  EXPECT_EQ(file->readAt(100, buffer), 0);
}

// Each message names the path as the caller typed it, not the host path, followed by the system's
// reason; a missing drive's message names the variable to set.
TEST_F(PosixFileSystemTest, OpenFailuresNameThePathAndTheReason) {
  struct Case {
    std::string path;
    OpenMode mode;
    std::string message;
  };
  const std::string missing = root_ + "\\MIXED\\NAME2.DAT";
  const std::string directory = root_ + "\\MIXED";
  const std::string noParent = root_ + "\\NOPE\\NAME2.NEW";
  const Case cases[] = {
      {missing, OpenMode::Read, "Cannot open " + missing + ": No such file or directory"},
      {directory, OpenMode::Read, "Cannot open " + directory + ": Is a directory"},
      {noParent, OpenMode::Truncate, "Cannot open " + noParent + ": No such file or directory"},
      {"E:\\NAME2.DAT", OpenMode::Read,
       "Cannot open E:\\NAME2.DAT: drive E: is missing or not ready (set TALVEN_DRIVE_E to a "
       "directory to use it)"},
  };
  // A fresh error string for each case keeps a stale message from an earlier case from passing.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(fs_.open(c.path, c.mode, error), nullptr) << c.path;
    EXPECT_EQ(error, c.message);
  }
  // Reading never creates.
  EXPECT_FALSE(fs::exists(dir_.path() / "Mixed/NAME2.DAT"));
}

// A file opened for reading refuses writes with the descriptor error; a second close fails because
// the first one already released the descriptor.
TEST_F(PosixFileSystemTest, WriteAndCloseFailuresNameThePathAndTheReason) {
  std::string error;
  std::string path = root_ + "\\MIXED\\SUB\\FILE.TXT";
  auto readOnly = fs_.open(path, OpenMode::Read, error);
  ASSERT_NE(readOnly, nullptr) << error;
  EXPECT_FALSE(readOnly->writeAt(0, bytesOf("x")));
  EXPECT_EQ(readOnly->error(), "Cannot write " + path + ": Bad file descriptor");
  EXPECT_TRUE(readOnly->close());
  EXPECT_FALSE(readOnly->close());
  EXPECT_EQ(readOnly->error(), "Cannot close " + path + ": Bad file descriptor");

  // The skip comes after the read-only checks, so their results still count on hosts without
  // /dev/full.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  auto full = fs_.open("/dev/full", OpenMode::ReadWrite, error);
  ASSERT_NE(full, nullptr) << error;
  EXPECT_FALSE(full->writeAt(0, bytesOf("x")));
  EXPECT_EQ(full->error(), "Cannot write /dev/full: No space left on device");
}

// Sub holds no NAME2.DAT, so the rename keeps the mixed case given ("Moved.Txt"), and the removal
// then finds it through an upper-case spelling.
TEST_F(PosixFileSystemTest, RemovesAndRenamesWhateverTheCase) {
  std::string error;
  std::string sub = root_ + "\\MIXED\\SUB\\";
  ASSERT_TRUE(fs_.rename(sub + "FILE.TXT", sub + "Moved.Txt", error)) << error;
  EXPECT_TRUE(fs::exists(dir_.path() / "Mixed/Sub/Moved.Txt"));
  ASSERT_TRUE(fs_.remove(sub + "MOVED.TXT", error)) << error;
  EXPECT_TRUE(fs::is_empty(dir_.path() / "Mixed/Sub"));
  EXPECT_TRUE(fs_.syncDirectory(sub, error)) << error;
}

TEST_F(PosixFileSystemTest, RemoveAndRenameFailuresNameThePathsAndTheReason) {
  const std::string d = root_ + "\\DRIVE_D\\";
  const std::string file = d + "FILE.TXT";
  const std::string gone = d + "GONE.TXT";
  const std::string other = root_ + "\\UPPER\\NAME2.DAT";
  std::string error;
  EXPECT_FALSE(fs_.remove(gone, error));
  EXPECT_EQ(error, "Cannot delete " + gone + ": No such file or directory");
  EXPECT_FALSE(fs_.remove(d, error));
  EXPECT_EQ(error, "Cannot delete " + d + ": Is a directory");
  EXPECT_FALSE(fs_.rename(gone, d + "X.TXT", error));
  EXPECT_EQ(error, "Cannot rename " + gone + " to " + d + "X.TXT: No such file or directory");
  // A rename never replaces an existing file, whatever its case.
  EXPECT_FALSE(fs_.rename(other, file, error));
  EXPECT_EQ(error, "Cannot rename " + other + " to " + file + ": File exists");
  EXPECT_TRUE(fs::exists(dir_.path() / "upper/NAME2.DAT"));
  EXPECT_FALSE(fs_.rename("E:\\A.DAT", "E:\\B.DAT", error));
  EXPECT_EQ(error,
            "Cannot rename E:\\A.DAT to E:\\B.DAT: drive E: is missing or not ready (set "
            "TALVEN_DRIVE_E to a directory to use it)");
  // A directory that cannot be synced is reported as "Cannot update the directory" with the path
  // as given.
  EXPECT_FALSE(fs_.syncDirectory(root_ + "\\NOPE\\", error));
  EXPECT_EQ(error, "Cannot update the directory " + root_ + "\\NOPE\\: No such file or directory");
}

// Unlike rename, replace overwrites an existing target, and it writes into that file's own
// spelling rather than creating a second entry in another case.
TEST_F(PosixFileSystemTest, ReplaceTakesTheExistingSpellingAndKeepsTheOldFileWhenItFails) {
  std::string error;
  const std::string d = root_ + "\\LOWER\\";
  writeBytes(dir_.path() / "lower/talven.dct", bytesOf("old"));
  writeBytes(dir_.path() / "lower/new.tmp", bytesOf("new"));
  // The existing file of that name, whatever the case typed, gets the bytes.
  ASSERT_TRUE(fs_.replace(d + "NEW.TMP", d + "TALVEN.DCT", error)) << error;
  EXPECT_EQ(readBytes(dir_.path() / "lower/talven.dct"), bytesOf("new"));
  EXPECT_FALSE(fs::exists(dir_.path() / "lower/new.tmp"));
  EXPECT_FALSE(fs::exists(dir_.path() / "lower/TALVEN.DCT"));
  // Without a target it is a plain rename, the name in the database's case.
  writeBytes(dir_.path() / "lower/new.tmp", bytesOf("first"));
  // With no target, the new name takes the lower case of this directory's name2.dat.
  ASSERT_TRUE(fs_.replace(d + "NEW.TMP", d + "OTHER.DCT", error)) << error;
  EXPECT_EQ(readBytes(dir_.path() / "lower/other.dct"), bytesOf("first"));
  // A missing source or a directory in the way changes nothing.
  EXPECT_FALSE(fs_.replace(d + "GONE.TMP", d + "TALVEN.DCT", error));
  EXPECT_EQ(error,
            "Cannot rename " + d + "GONE.TMP to " + d + "TALVEN.DCT: No such file or directory");
  EXPECT_EQ(readBytes(dir_.path() / "lower/talven.dct"), bytesOf("new"));
  fs::create_directories(dir_.path() / "lower/in_the_way");
  EXPECT_FALSE(fs_.replace(d + "TALVEN.DCT", d + "IN_THE_WAY", error));
  // Only the reason is checked here, since the rest of this message is not pinned down.
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(readBytes(dir_.path() / "lower/talven.dct"), bytesOf("new"));
}

// whyMissing explains a lookup that failed only because of ambiguity and lists the matching
// entries; it is empty when an exact spelling exists or when nothing matches at all.
TEST_F(PosixFileSystemTest, SaysWhichEntriesMatchWhenNoneIsSpelledExactly) {
  EXPECT_FALSE(fs_.directoryExists(root_ + "\\Exact"));
  EXPECT_EQ(fs_.whyMissing(root_ + "\\Exact\\"),
            "Several entries match Exact without regard to letter case (EXACT, exact) and none "
            "is spelled exactly so.");
  EXPECT_EQ(fs_.whyMissing(root_ + "\\exact\\"), "");
  EXPECT_EQ(fs_.whyMissing(root_ + "\\NOPE"), "");
  // hostDirectory returns the host path with a trailing slash, or an empty string when the path
  // cannot be resolved.
  EXPECT_EQ(fs_.hostDirectory(root_ + "\\MIXED\\SUB"), root_ + "/Mixed/Sub/");
  EXPECT_EQ(fs_.hostDirectory(root_ + "\\Exact"), "");
}

// A dangling symbolic link counts as Other, not Missing, and a path on a missing drive counts as
// Missing rather than as an error.
TEST_F(PosixFileSystemTest, TellsWhatKindOfEntryANameIs) {
  fs::create_symlink(dir_.path() / "gone", dir_.path() / "dangling");
  const std::pair<std::string, EntryKind> cases[] = {
      {root_ + "\\MIXED\\SUB\\FILE.TXT", EntryKind::File},
      {root_ + "\\MIXED", EntryKind::Directory},
      {root_ + "\\NOPE", EntryKind::Missing},
      {root_ + "/dangling", EntryKind::Other},
      {"E:\\X", EntryKind::Missing},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(fs_.entryKind(path), kind) << path;
}

// other is a second instance in the same process. It is refused the lock for every spelling that
// reaches Mixed: absolute, through a symbolic link, relative in lower case, and through "..". So
// the lock belongs to the directory, not to the spelling of its path.
TEST_F(PosixFileSystemTest, OneLockPerDirectoryWhateverPathLeadsThere) {
  fs::create_directory_symlink(dir_.path() / "Mixed", dir_.path() / "link");
  PosixFileSystem other;
  bool busy = false;
  std::string error;
  auto lock = fs_.lockDirectory(root_ + "\\MIXED\\", busy, error);
  ASSERT_TRUE(lock) << error;
  fs::path saved = fs::current_path();
  fs::current_path(dir_.path());
  for (const std::string& path :
       {root_ + "/Mixed", root_ + "/link/", std::string("mixed"), std::string("./link/Sub/..")}) {
    EXPECT_FALSE(other.lockDirectory(path, busy, error)) << path;
    EXPECT_TRUE(busy) << path;
  }
  fs::current_path(saved);
  // Another directory is free, and the lock leaves no file behind.
  EXPECT_TRUE(other.lockDirectory(root_ + "/EXACT", busy, error)) << error;
  // Mixed holds only Sub, so while the lock is held it has created no entry there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "Mixed"), fs::directory_iterator()),
            1);
  // Dropping the lock frees the directory, even when it is reached through the link.
  lock.reset();
  EXPECT_TRUE(other.lockDirectory(root_ + "/link", busy, error)) << error;
  // A directory that does not exist is a failure, not a busy lock, and the error names the path.
  EXPECT_FALSE(other.lockDirectory(root_ + "/NOPE", busy, error));
  EXPECT_FALSE(busy);
  EXPECT_NE(error.find("NOPE"), std::string::npos) << error;
}

// Each mode is copied exactly onto the new file, including a read-only one; the source is named
// name2.dat to show that it is found whatever the case.
TEST_F(PosixFileSystemTest, CopiesPermissionsAndOwnerOntoTheNewFile) {
  const fs::path original = dir_.path() / "NAME2.DAT", fresh = dir_.path() / "NAME2.NEW";
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write, fs::perms::owner_read,
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
    writeBytes(original, bytesOf("old"));
    writeBytes(fresh, bytesOf("new"));
    fs::permissions(original, mode);
    std::string error;
    ASSERT_TRUE(fs_.copyAttributes(root_ + "/name2.dat", root_ + "/NAME2.NEW", error)) << error;
    EXPECT_EQ(fs::status(fresh).permissions(), mode);
    fs::remove(original);
    fs::remove(fresh);
  }
  // Changing a file's owner needs root, so the ownership half runs only then, with arbitrary ids
  // that belong to no one in particular.
  if (::geteuid() == 0) {
    // Run as root on someone else's files, the new ones must be theirs too.
    writeBytes(original, bytesOf("old"));
    writeBytes(fresh, bytesOf("new"));
    ASSERT_EQ(::chown(original.c_str(), 4321, 8765), 0);
    std::string error;
    ASSERT_TRUE(fs_.copyAttributes(root_ + "/NAME2.DAT", root_ + "/NAME2.NEW", error)) << error;
    struct stat info;
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
  }
}

TEST_F(PosixFileSystemTest, HeldSignalsWaitUntilTheHoldEnds) {
  // The handler is a lambda without captures so that it converts to a plain function pointer; it
  // can therefore only reach a static flag.
  static volatile sig_atomic_t arrived = 0;
  struct sigaction action {
  }, previous{};
  action.sa_handler = [](int) { arrived = 1; };
  ASSERT_EQ(::sigaction(SIGTERM, &action, &previous), 0);
  fs_.holdInterruptions(true);
  // Two holds are taken, so releasing one still keeps SIGTERM pending, and only the second release
  // lets it be delivered.
  fs_.holdInterruptions(true);  // holds nest
  ::raise(SIGTERM);
  fs_.holdInterruptions(false);
  EXPECT_EQ(arrived, 0);
  fs_.holdInterruptions(false);
  EXPECT_EQ(arrived, 1);
  ::sigaction(SIGTERM, &previous, nullptr);
}

}  // namespace
}  // namespace talven
