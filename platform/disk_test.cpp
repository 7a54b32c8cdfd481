/*
 * Checks the POSIX disk layer against real files, each test in a fresh temporary directory, along
 * with the pure path and ordering helpers. FIFOs, symbolic links and directories are put at names
 * the code is asked to open, move or write, to show that only regular files are used and that no
 * open blocks. The move tests run once per move path through a boolean parameter, and the source
 * test repeats its checks for RealDisk's own sources and for the stream sources of the Disk base.
 */
#include "platform/disk.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/test_source_reads.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// add takes its argument as a single component, so a backslash inside it stays part of the native
// name and ".." there is no parent; addRelativeDir instead splits on backslashes, and the shown
// form always joins with backslashes.
TEST(FsPath, ShowsBackslashesAndPassesComponentsWhole) {
  FsPath p = FsPath::of("GGRen");
  p.add("..\\x.gg");
  EXPECT_EQ(p.shown, "GGRen\\..\\x.gg");
  EXPECT_EQ(p.native, "GGRen/..\\x.gg");  // one component, never a way out

  FsPath g = FsPath::of("GGRen");
  g.addRelativeDir("Japanese\\Translated\\");
  g.add("A (J).gg");
  EXPECT_EQ(g.shown, "GGRen\\Japanese\\Translated\\A (J).gg");
  EXPECT_EQ(g.native, "GGRen/Japanese/Translated/A (J).gg");

  // A drive maps the shown prefix "i:" onto a native root directory.
  FsPath d = FsPath::drive("i:", "/tmp/root");
  d.add("moveit").add("a.gg");
  EXPECT_EQ(d.shown, "i:\\moveit\\a.gg");
  EXPECT_EQ(d.native, "/tmp/root/moveit/a.gg");

  FsPath s = FsPath::nativeDir("/");
  s.add("GGScan.txt");
  EXPECT_EQ(s.native, "/GGScan.txt");  // no second separator after a root
}

// Traced: "a.gg" precedes "aa" because '.' (0x2E) is below 'A', and "A.gg" precedes "a.gg" only
// through the final byte comparison.
TEST(ListingOrder, CaseBlindThenBytes) {
  std::vector<std::string> names = {"b.gg", "A.gg", "a.gg", "_x", "B.GG", "aa"};
  std::sort(names.begin(), names.end(), listingOrder);
  // '_' (0x5F) sorts after the upper-cased letters.
  EXPECT_EQ(names, (std::vector<std::string>{"A.gg", "a.gg", "aa", "B.GG", "b.gg", "_x"}));
}

// The expected names follow listingOrder: ".hidden" comes first, as '.' sorts below letters, and
// "Sub" last, as 'S' follows the other first letters; the symlink and FIFO still appear as
// entries.
TEST(RealDisk, ListsOnceSortedWithKindHiddenAndSize) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "b.gg", std::string(10, 'x'));
  writeFile(dir / "A.gg", std::string(3, 'x'));
  writeFile(dir / ".hidden", "");
  test::makeDir(dir / "Sub");
  ASSERT_EQ(::symlink("A.gg", (dir / "link.gg").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo.gg").c_str(), 0600), 0);
  // A sparse file beyond 32 bits keeps its size.
  int fd = ::open((dir / "big.gg").c_str(), O_CREAT | O_WRONLY, 0600);
  // 5LL << 30 is 5 GiB, set by truncation without writing any data.
  ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0);
  ::close(fd);

  auto list = disk.listDirectory(dir.path());
  std::vector<std::string> names;
  for (auto& e : list) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.gg", "b.gg", "big.gg", "fifo.gg", "link.gg", "Sub"}));
  auto find = [&](const std::string& n) {
    for (auto& e : list)
      if (e.name == n) return e;
    return DirEntry{};
  };
  EXPECT_TRUE(find(".hidden").hidden);
  EXPECT_EQ(find("A.gg").kind, EntryKind::File);
  EXPECT_EQ(find("b.gg").size, 10u);
  EXPECT_EQ(find("big.gg").size, 5ull << 30);
  EXPECT_EQ(find("Sub").kind, EntryKind::Directory);
  EXPECT_EQ(find("link.gg").kind, EntryKind::Other);  // links are never followed
  EXPECT_EQ(find("fifo.gg").kind, EntryKind::Other);
  // A missing folder lists as empty, and fileSize gives 0 both for a directory and for a name that
  // does not exist.
  EXPECT_TRUE(disk.listDirectory(dir / "missing").empty());
  EXPECT_EQ(disk.fileSize(dir / "b.gg"), 10u);
  EXPECT_EQ(disk.fileSize(dir / "Sub"), 0u);
  EXPECT_EQ(disk.fileSize(dir / "none"), 0u);
}

TEST(RealDisk, OpenForReadRefusesFifosAndReadsWhatIsThere) {
  TempDir dir;
  RealDisk disk;
  ASSERT_EQ(::mkfifo((dir / "fifo.gg").c_str(), 0600), 0);
  // A plain open of a FIFO for reading waits for a writer; the test returning at all shows
  // openForRead does not.
  EXPECT_EQ(disk.openForRead(dir / "fifo.gg"), -1);  // does not block either
  EXPECT_EQ(disk.openForRead(dir / "none"), -1);
  writeFile(dir / "a.gg", "hello");
  int h = disk.openForRead(dir / "a.gg");
  ASSERT_GE(h, 0);
  // Zeroed so the five bytes read form a C string for EXPECT_STREQ.
  char buf[16] = {};
  EXPECT_EQ(disk.readUpTo(h, buf, sizeof buf), 5u);
  disk.closeRead(h);
  EXPECT_STREQ(buf, "hello");
}

// A disk whose sources read through openFile's stream (the default of Disk).
class StreamSourceDisk : public RealDisk {
 public:
  // Calls the base Disk::openSource explicitly, past RealDisk's override, so the StreamSource path
  // is the one tested.
  SourceOpening openSource(const std::string& path) override { return Disk::openSource(path); }
};

// Both kinds of source: the platform's reads at an offset and the stream's.
// Only regular files open; reads at any offset give what is there, past the
// end nothing; two threads read one source at once.
TEST(RealDisk, SourcesReadAtAnOffsetFromTwoThreads) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
  test::makeDir(dir / "folder.zip");
  // i * 7 + i / 251 does not repeat every 256 bytes, so a read from a wrong offset shows up as a
  // mismatch.
  std::string bytes(300000, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  writeFile(dir / "a.zip", bytes);
  writeFile(dir / "empty.zip", "");
  RealDisk real;
  StreamSourceDisk stream;
  for (Disk* disk : {static_cast<Disk*>(&real), static_cast<Disk*>(&stream)}) {
    // A FIFO, a folder and a missing name all fail with SourceFailure::Open for both kinds of
    // disk.
    for (const char* name : {"fifo.zip", "folder.zip", "none.zip"}) {
      const SourceOpening o = disk->openSource(dir / name);
      EXPECT_FALSE(o.ok()) << name;
      EXPECT_EQ(o.failure, SourceFailure::Open) << name;
    }
    const SourceOpening empty = disk->openSource(dir / "empty.zip");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.source->length(), 0u);
    SourceOpening o = disk->openSource(dir / "a.zip");
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.failure, SourceFailure::None);
    ByteSource& src = *o.source;
    EXPECT_EQ(src.length(), bytes.size());
    char tail[100];
    // Asking 100 bytes from 10 before the end gives those 10; from 5 past the end it gives none,
    // yet reaches still succeeds there.
    EXPECT_EQ(src.readAt(bytes.size() - 10, tail, sizeof tail), 10u);
    EXPECT_EQ(std::string(tail, 10), bytes.substr(bytes.size() - 10));
    EXPECT_EQ(src.readAt(bytes.size() + 5, tail, sizeof tail), 0u);
    EXPECT_TRUE(src.reaches(bytes.size() + 5));
    // Each thread reads its own pieces, all over the file, many times.
    EXPECT_TRUE(test::twoThreadsReadAlike(src, bytes, 400));
  }
}

// Both move paths: the kernel's no-replace rename and link-then-unlink.
class MoveTest : public ::testing::TestWithParam<bool> {
 protected:
  // True selects the link-then-unlink path and false the no-replace rename, set before each test
  // body runs.
  void SetUp() override { disk.forceLinkFallback = GetParam(); }
  TempDir dir;
  RealDisk disk;
};

TEST_P(MoveTest, NeverReplacesAnExistingFile) {
  writeFile(dir / "a.gg", "AAA");
  writeFile(dir / "b.gg", "BBB");
  FsStatus s = disk.moveFile(dir / "a.gg", dir / "b.gg");
  EXPECT_EQ(s.result, FsResult::AlreadyExists);
  EXPECT_EQ(readFile(dir / "a.gg"), "AAA");
  EXPECT_EQ(readFile(dir / "b.gg"), "BBB");
}

// A missing source reports its errno, ENOENT, under the generic Other result, and a missing target
// folder leaves the source where it was.
TEST_P(MoveTest, MovesAndTellsFailuresApart) {
  writeFile(dir / "a.gg", "AAA");
  test::makeDir(dir / "Ren");
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / "Ren/A (J).gg").ok());
  EXPECT_FALSE(exists(dir / "a.gg"));
  EXPECT_EQ(readFile(dir / "Ren/A (J).gg"), "AAA");

  FsStatus missing = disk.moveFile(dir / "gone.gg", dir / "x.gg");
  EXPECT_EQ(missing.result, FsResult::Other);
  EXPECT_EQ(missing.error, ENOENT);

  FsStatus noDir = disk.moveFile(dir / "Ren/A (J).gg", dir / "NoSuchDir/x.gg");
  EXPECT_EQ(noDir.result, FsResult::Other);
  EXPECT_TRUE(exists(dir / "Ren/A (J).gg"));
}

TEST_P(MoveTest, SameFileSucceedsWithoutChange) {
  writeFile(dir / "a.gg", "AAA");
  // "./a.gg" names the same file under another spelling; the move succeeds and the bytes remain.
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / "./a.gg").ok());
  EXPECT_EQ(readFile(dir / "a.gg"), "AAA");
}

// A name one byte over NAME_MAX fails with ENAMETOOLONG and leaves the source alone; a name of
// exactly NAME_MAX bytes is accepted, so the limit is inclusive.
TEST_P(MoveTest, OverlongTargetIsNotTried) {
  writeFile(dir / "a.gg", "AAA");
  FsStatus s = disk.moveFile(dir / "a.gg", dir / std::string(NAME_MAX + 1, 'n'));
  EXPECT_EQ(s.result, FsResult::Other);
  EXPECT_EQ(s.error, ENAMETOOLONG);
  EXPECT_TRUE(exists(dir / "a.gg"));
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / std::string(NAME_MAX, 'n')).ok());
}

// The last argument names each instance after its path, so test names end in LinkFallback or
// NoReplaceRename.
INSTANTIATE_TEST_SUITE_P(Paths, MoveTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LinkFallback" : "NoReplaceRename"; });

// Every mode, including "w" and "a", which could create or truncate, returns null for a folder or
// a FIFO; then "a" adds to the end across opens and "w" empties the file.
TEST(RealDisk, OpenFileTakesOnlyRegularFiles) {
  TempDir dir;
  RealDisk disk;
  test::makeDir(dir / "ZarnInfo.cfg");
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  for (const char* mode : {"r", "rb", "a", "w"}) {
    EXPECT_EQ(disk.openFile(dir / "ZarnInfo.cfg", mode), nullptr) << mode;
    EXPECT_EQ(disk.openFile(dir / "fifo.txt", mode), nullptr) << mode;  // and does not block
  }
  std::FILE* f = disk.openFile(dir / "log.txt", "a");
  ASSERT_TRUE(f);
  std::fputs("one\n", f);
  std::fclose(f);
  f = disk.openFile(dir / "log.txt", "a");
  std::fputs("two\n", f);
  std::fclose(f);
  EXPECT_EQ(readFile(dir / "log.txt"), "one\ntwo\n");
  f = disk.openFile(dir / "log.txt", "w");
  std::fclose(f);
  EXPECT_EQ(readFile(dir / "log.txt"), "");
  EXPECT_EQ(disk.openFile(dir / "none", "r"), nullptr);
}

// Logs: appended to a regular file or a new one; a folder, a link (even to
// a regular file) or a FIFO at the name is left alone, and no open blocks.
TEST(RealDisk, AppendOnlyToRegularFilesNeverThroughALink) {
  TempDir dir;
  RealDisk disk;
  int error = 0;
  for (const char* line : {"one\n", "two\n"}) {
    const int h = disk.openAppend(dir / "log.txt", &error);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(disk.append(h, line, 4).ok());
    EXPECT_TRUE(disk.closeAppend(h).ok());
  }
  EXPECT_EQ(readFile(dir / "log.txt"), "one\ntwo\n");
  test::makeDir(dir / "folder.txt");
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("log.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.txt", (dir / "dangling.txt").c_str()), 0);
  // For each name openAppend fails with a nonzero error, and replaceAtomically stops at the Create
  // step: EISDIR for the folder, EPERM for the FIFO and both links.
  for (const char* name : {"folder.txt", "fifo.txt", "link.txt", "dangling.txt"}) {
    EXPECT_LT(disk.openAppend(dir / name, &error), 0) << name;
    EXPECT_NE(error, 0) << name;
    const FsStatus s = disk.replaceAtomically(dir / name, "x", 1);
    EXPECT_EQ(s.step, FsStep::Create) << name;
    EXPECT_EQ(s.error, std::string(name) == "folder.txt" ? EISDIR : EPERM) << name;
  }
  // Afterwards the link's target is unchanged, the dangling link's target was never made, and
  // lstat shows the link and the FIFO still standing as they were.
  EXPECT_EQ(readFile(dir / "log.txt"), "one\ntwo\n");
  EXPECT_FALSE(exists(dir / "nowhere.txt"));
  struct stat st;
  ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat((dir / "fifo.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(RealDisk, LookUpAndFoldersThatCannotBeListed) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  test::makeDir(dir / "sub");
  ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);
  // With followLink false a symlink to a folder reports as Other, with true as Directory; a
  // missing path gives no entry.
  const std::optional<DirEntry> file = disk.lookUp(dir / "a.gg", false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_EQ(file->size, 3u);
  EXPECT_EQ(disk.lookUp(dir / "link", false)->kind, EntryKind::Other);
  EXPECT_EQ(disk.lookUp(dir / "link", true)->kind, EntryKind::Directory);
  EXPECT_FALSE(disk.lookUp(dir / "none", true));
  EXPECT_EQ(disk.writeError(dir / "a.gg"), 0);
  EXPECT_EQ(disk.writeError(dir / "none"), ENOENT);
  // Starts at -1, so the check shows listDirectory sets 0 for an empty readable folder, telling it
  // apart from the ENOENT and ENOTDIR cases.
  int error = -1;
  EXPECT_TRUE(disk.listDirectory(dir / "sub", &error).empty());
  EXPECT_EQ(error, 0);  // empty, and read
  EXPECT_TRUE(disk.listDirectory(dir / "none", &error).empty());
  EXPECT_EQ(error, ENOENT);
  disk.listDirectory(dir / "a.gg", &error);
  EXPECT_EQ(error, ENOTDIR);
}

TEST(Paths, AbsoluteNativePaths) {
  // absoluteNative joins a relative path to the base, collapses "." and "..", drops a trailing
  // slash, keeps an absolute path as given and never climbs above "/".
  EXPECT_EQ(absoluteNative("/roms", "GGRen/x.gg"), "/roms/GGRen/x.gg");
  EXPECT_EQ(absoluteNative("/roms/sub", "./../x/./y/"), "/roms/x/y");
  EXPECT_EQ(absoluteNative("/roms", "/home/me/ZarnGG.db"), "/home/me/ZarnGG.db");
  EXPECT_EQ(absoluteNative("/", ".."), "/");
  EXPECT_EQ(absoluteNative("/roms", "a\\b.gg"), "/roms/a\\b.gg");  // one name
  // splitNative keeps "/" as the folder of a top-level name and gives an empty name for the root
  // itself.
  EXPECT_EQ(splitNative("/roms/x.gg"), (std::pair<std::string, std::string>{"/roms", "x.gg"}));
  EXPECT_EQ(splitNative("/x.gg"), (std::pair<std::string, std::string>{"/", "x.gg"}));
  EXPECT_EQ(splitNative("/").second, "");
  bool inside = false;
  // belowFolder gives the part below the folder in backslash form and sets inside only on a
  // whole-component match, so "/romsx" is not inside "/roms".
  EXPECT_EQ(belowFolder("/roms", "/roms/GGRen/x.gg", &inside), "GGRen\\x.gg");
  EXPECT_TRUE(inside);
  belowFolder("/roms", "/romsx/a", &inside);
  EXPECT_FALSE(inside);
  belowFolder("/", "/a/b", &inside);
  EXPECT_TRUE(inside);
  EXPECT_EQ(nameKey("Aladdin (J).gg"), "Aladdin (J).gg");
}

TEST(RealDisk, CopyAndCreateNeverOverwrite) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  writeFile(dir / "b.gg", "BBB");
  // Neither copyFile nor createExclusive touches an existing target, and a failed copy leaves no
  // target behind.
  EXPECT_EQ(disk.copyFile(dir / "a.gg", dir / "b.gg").result, FsResult::AlreadyExists);
  EXPECT_EQ(readFile(dir / "b.gg"), "BBB");
  EXPECT_TRUE(disk.copyFile(dir / "a.gg", dir / "c.gg").ok());
  EXPECT_EQ(readFile(dir / "c.gg"), "AAA");
  EXPECT_EQ(readFile(dir / "a.gg"), "AAA");
  EXPECT_EQ(disk.copyFile(dir / "none", dir / "d.gg").result, FsResult::Other);
  EXPECT_FALSE(exists(dir / "d.gg"));

  EXPECT_EQ(disk.createExclusive(dir / "b.gg", "new", 3).result, FsResult::AlreadyExists);
  EXPECT_EQ(readFile(dir / "b.gg"), "BBB");
  EXPECT_TRUE(disk.createExclusive(dir / "e.smd", "new", 3).ok());
  EXPECT_EQ(readFile(dir / "e.smd"), "new");
}

TEST(RealDisk, ReplaceAtomicallyKeepsTheOldFileOnFailure) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "Z.db", "old");
  // A user's file named like a plain ".new" temporary must survive the replace, so the replacement
  // cannot be written under that name.
  writeFile(dir / "Z.db.new", "a file of the user's");
  EXPECT_TRUE(disk.replaceAtomically(dir / "Z.db", "newer", 5).ok());
  EXPECT_EQ(readFile(dir / "Z.db"), "newer");
  EXPECT_EQ(readFile(dir / "Z.db.new"), "a file of the user's");
  // A directory where the file should be: the rename over it fails.
  test::makeDir(dir / "D.db");
  EXPECT_FALSE(disk.replaceAtomically(dir / "D.db", "x", 1).ok());
  // The failed replace leaves the folder empty and no temporary anywhere in the directory.
  EXPECT_TRUE(test::listNames(dir / "D.db").empty());
  EXPECT_EQ(test::listNames(dir.path()), (std::vector<std::string>{"D.db", "Z.db", "Z.db.new"}));
}

TEST(RealDisk, DirectoriesAndCurrentDirectory) {
  TempDir dir;
  RealDisk disk;
  // makeDirectory reports AlreadyExists for a file as well as a folder at the name, and Other when
  // the parent is missing.
  EXPECT_TRUE(disk.makeDirectory(dir / "GGRen").ok());
  EXPECT_EQ(disk.makeDirectory(dir / "GGRen").result, FsResult::AlreadyExists);
  writeFile(dir / "file", "");
  EXPECT_EQ(disk.makeDirectory(dir / "file").result, FsResult::AlreadyExists);
  EXPECT_EQ(disk.makeDirectory(dir / "no/such").result, FsResult::Other);

  // The working directory belongs to the whole process, so it is put back before the test ends.
  const std::string before = disk.currentDirectory();
  ASSERT_TRUE(disk.changeDirectory(dir / "GGRen"));
  EXPECT_EQ(disk.currentDirectory(), dir / "GGRen");
  EXPECT_FALSE(disk.changeDirectory(dir / "none"));
  EXPECT_TRUE(disk.changeDirectory(before));

  // executableDirectory ends in '/', as driveRoot does for the root a RealDisk is given.
  const std::string exe = disk.executableDirectory();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  EXPECT_EQ(RealDisk("/tmp/r").driveRoot(), "/tmp/r/");
}

}  // namespace
}  // namespace zarn
