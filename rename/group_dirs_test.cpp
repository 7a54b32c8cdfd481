/*
 * Tests that createGroupDirectories makes the rename directory and then every level of each
 * distinct group directory, in order, and prints the announcements two to a console line. They
 * also check that existing directories count as success and that a regular file in the way stops
 * the work. Each case gets a fresh TempDir and a DirRun that makes it the current folder, so the
 * relative rename directory (GGRen in the expectations) lands inside it. RecordingDisk then lists
 * each native path tried, and the captured out and err streams hold the console text.
 */
#include "rename/group_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "base/system.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::TempDir;

// One announcement: the directory left-aligned in 25 columns, two spaces.
std::string cell(const std::string& dir) {
  // Pads like %-25s, which never truncates, so names of 25 or more characters get no padding. For
  // example, "Puzzle\\" is 7 characters, giving 18 pad spaces plus 2, the 20 spaces expected in
  // the two-group test.
  return "Creating " + dir + std::string(dir.size() < 25 ? 25 - dir.size() : 0, ' ') + "  ";
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Records every directory it is asked to make.
class RecordingDisk : public RealDisk {
 public:
  // Records the path before delegating, so a failed attempt is listed too, as the file-in-the-way
  // cases expect.
  FsStatus makeDirectory(const std::string& path) override {
    made.push_back(path);
    return RealDisk::makeDirectory(path);
  }
  std::vector<std::string> made;
};

// The parts the group directories take, in `dir` made the current folder.
struct DirRun {
  explicit DirRun(const std::string& dir) {
    console.out = out.stream();
    console.err = err.stream();
    // Throwing here keeps a run from making directories in whatever folder was current before.
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir");
  }
  bool createGroups() {
    return createGroupDirectories(disk, console, quiet, config, FsPath::of(kGameGear.tagged("Ren")));
  }
  RecordingDisk disk;
  test::Capture out, err;
  Console console;
  Config config;
  bool quiet = false;
};

TEST(GroupDirs, ConsoleLineOfTheTwoGroupExample) {
  TempDir dir;
  DirRun run(dir.path());
  run.config.groups[0].groupDirectory = "Sports\\Golf\\";
  run.config.groups[1].groupDirectory = "Puzzle\\";
  run.createGroups();
  // The second announcement ends the shared line, so exactly one newline follows the pair.
  EXPECT_EQ(run.out.text(), "Creating Sports\\Golf\\" + std::string(15, ' ') + "Creating Puzzle\\" +
                                std::string(20, ' ') + "\n");
}

TEST(GroupDirs, AnnouncesInPairsAndCreatesEveryLevel) {
  // Cases cover an odd count closing the last line alone, exact and case-sensitive duplicate
  // skipping, an overlong name, '/' as a separator, no groups, and quiet runs that still create
  // everything.
  struct Case {
    std::vector<std::string> dirs;
    bool quiet;
    std::string console;
    std::vector<std::string> made;
  } cases[] = {
      {{"Sports\\Golf\\", "Puzzle\\"},
       false,
       cell("Sports\\Golf\\") + cell("Puzzle\\") + "\n",
       {"GGRen", "GGRen/Sports", "GGRen/Sports/Golf", "GGRen/Puzzle"}},
      {{"A\\", "B\\", "C\\"},
       false,
       cell("A\\") + cell("B\\") + "\n" + cell("C\\") + "\n",
       {"GGRen", "GGRen/A", "GGRen/B", "GGRen/C"}},
      {{"A\\B\\C\\"}, false, cell("A\\B\\C\\") + "\n",
       {"GGRen", "GGRen/A", "GGRen/A/B", "GGRen/A/B/C"}},
      {{"Japan\\", "Euro\\", "Japan\\"},
       false,
       cell("Japan\\") + cell("Euro\\") + "\n",
       {"GGRen", "GGRen/Japan", "GGRen/Euro"}},
      {{"Japan\\", "JAPAN\\"},
       false,
       cell("Japan\\") + cell("JAPAN\\") + "\n",
       {"GGRen", "GGRen/Japan", "GGRen/JAPAN"}},
      {{"A very long group directory name\\"}, false,
       "Creating A very long group directory name\\  \n",
       {"GGRen", "GGRen/A very long group directory name"}},
      {{"x/y\\"}, false, cell("x/y\\") + "\n", {"GGRen", "GGRen/x", "GGRen/x/y"}},
      {{}, false, "", {"GGRen"}},
      {{"A\\", "B\\", "C\\"}, true, "", {"GGRen", "GGRen/A", "GGRen/B", "GGRen/C"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DirRun run(dir.path());
    run.quiet = c.quiet;
    for (size_t i = 0; i < c.dirs.size(); ++i) run.config.groups[i].groupDirectory = c.dirs[i];
    EXPECT_TRUE(run.createGroups());
    EXPECT_EQ(run.out.text(), c.console);
    EXPECT_EQ(run.disk.made, c.made);
    // Beyond the recorded calls, each listed path must really be a directory on disk.
    for (const std::string& d : c.made) {
      EXPECT_TRUE(isDirectory(dir / d)) << d;
    }
    EXPECT_EQ(run.err.text(), "");
  }
}

TEST(GroupDirs, ExistingDirectoriesAreSuccess) {
  TempDir dir;
  test::makeDir(dir / "GGRen");
  test::makeDir(dir / "GGRen/A");
  // The existing file proves that reusing A leaves its contents alone.
  test::writeFile(dir / "GGRen/A/keep.gg", "k");
  DirRun run(dir.path());
  run.config.groups[0].groupDirectory = "A\\B\\";
  EXPECT_TRUE(run.createGroups());
  EXPECT_TRUE(test::exists(dir / "GGRen/A/B"));
  EXPECT_EQ(test::readFile(dir / "GGRen/A/keep.gg"), "k");
  EXPECT_EQ(run.err.text(), "");
}

TEST(GroupDirs, AFileInTheWayStopsTheCreation) {
  struct Case {
    const char* file;  // a regular file standing at this path
    const char* error;
    std::vector<std::string> made;
  } cases[] = {
      {"GGRen", "Error creating dir: 'GGRen'\n", {"GGRen"}},
      {"GGRen/Sports", "Error creating dir: 'GGRen\\Sports'\n", {"GGRen", "GGRen/Sports"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // When the file itself sits at GGRen, the rename directory must not be made first.
    if (std::string(c.file) != "GGRen") test::makeDir(dir / "GGRen");
    test::writeFile(dir / c.file, "user data");
    DirRun run(dir.path());
    run.config.groups[0].groupDirectory = "Sports\\Golf\\";
    run.config.groups[1].groupDirectory = "Puzzle\\";
    EXPECT_FALSE(run.createGroups());
    // The message uses the shown form with backslashes, while the recorded paths are native.
    EXPECT_EQ(run.err.text(), c.error);
    // Puzzle is never attempted, because creation returns at the first failure.
    EXPECT_EQ(run.disk.made, c.made);  // the later records are not handled
    EXPECT_EQ(test::readFile(dir / c.file), "user data");
  }
}

TEST(CreateDirectory, ExistingDirectoryYesFileNo) {
  TempDir dir;
  test::makeDir(dir / "D");
  test::writeFile(dir / "F", "");
  DirRun run(dir.path());
  EXPECT_TRUE(createDirectory(run.disk, run.err.stream(), FsPath::of("D")));
  EXPECT_TRUE(createDirectory(run.disk, run.err.stream(), FsPath::of("New")));
  EXPECT_FALSE(createDirectory(run.disk, run.err.stream(), FsPath::of("F")));
  // Creating Missing\Sub fails because makeDirectory does not create missing parents.
  EXPECT_FALSE(createDirectory(run.disk, run.err.stream(), FsPath::of("Missing").with("Sub")));
  EXPECT_EQ(run.err.text(), "Error creating dir: 'F'\nError creating dir: 'Missing\\Sub'\n");
}

}  // namespace
}  // namespace zarn
