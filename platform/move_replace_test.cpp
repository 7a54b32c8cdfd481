// Moves onto a second name of the same file, and replacements that leave
// no temporaries behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/disk.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::exists;
using test::listNames;
using test::readFile;
using test::TempDir;
using test::writeFile;

nlink_t links(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

struct SameFileMove : ::testing::TestWithParam<bool> {
  TempDir dir;
  RealDisk disk;
  void SetUp() override { disk.forceLinkFallback = GetParam(); }
};

// Two entries of one file (an interrupted link-then-unlink, a hard-linked
// pair): the move completes by removing the source name.
TEST_P(SameFileMove, SecondNameOfTheTargetIsRemoved) {
  writeFile(dir / "a.gg", std::string("image"));
  ASSERT_EQ(::link((dir / "a.gg").c_str(), (dir / "b.gg").c_str()), 0);
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / "b.gg").ok());
  EXPECT_FALSE(exists(dir / "a.gg"));
  EXPECT_EQ(readFile(dir / "b.gg"), "image");
  EXPECT_EQ(links(dir / "b.gg"), 1u);
}

TEST_P(SameFileMove, SecondNameInAnotherFolderIsRemoved) {
  test::makeDir(dir / "GGRen");
  writeFile(dir / "a.gg", std::string("image"));
  ASSERT_EQ(::link((dir / "a.gg").c_str(), (dir / "GGRen/A.gg").c_str()), 0);
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / "GGRen/A.gg").ok());
  EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"GGRen"});
  EXPECT_EQ(links(dir / "GGRen/A.gg"), 1u);
}

// One entry: nothing to do, and the last name of a file is never removed,
// even when the file has other names elsewhere.
TEST_P(SameFileMove, TheSameEntryStays) {
  writeFile(dir / "a.gg", std::string("image"));
  ASSERT_EQ(::link((dir / "a.gg").c_str(), (dir / "other.gg").c_str()), 0);
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / "a.gg").ok());
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir.path() + "/./a.gg").ok());
  EXPECT_TRUE(disk.moveFile("a.gg", "./a.gg").ok() || !exists("a.gg"));
  EXPECT_EQ(readFile(dir / "a.gg"), "image");
  EXPECT_EQ(links(dir / "a.gg"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFileMove, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LinkThenUnlink" : "RenameNoReplace"; });

std::vector<std::string> temporariesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : listNames(dir))
    if (name.find(".zarntmp-") != std::string::npos) found.push_back(name);
  return found;
}

struct Replace : ::testing::TestWithParam<bool> {
  TempDir dir;
  RealDisk disk;
  void SetUp() override { disk.forceNamedTemporary = GetParam(); }
};

TEST_P(Replace, LeavesNoTemporaryOnSuccessOrFailure) {
  writeFile(dir / "ZarnGG.db", std::string("old"));
  EXPECT_TRUE(disk.replaceAtomically(dir / "ZarnGG.db", "new", 3).ok());
  EXPECT_EQ(readFile(dir / "ZarnGG.db"), "new");
  EXPECT_TRUE(temporariesIn(dir.path()).empty());

  test::makeDir(dir / "GGHave.txt");  // a folder where the file should be
  const FsStatus s = disk.replaceAtomically(dir / "GGHave.txt", "text", 4);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.step, FsStep::Create);
  EXPECT_EQ(s.error, EISDIR);
  EXPECT_TRUE(temporariesIn(dir.path()).empty());

  const FsStatus missing = disk.replaceAtomically(dir / "no folder/GGHave.txt", "text", 4);
  EXPECT_EQ(missing.step, FsStep::Create);
}

// Temporaries of processes that are gone are removed at the next
// replacement in their folder; a running process's and names that only
// look alike stay.
TEST_P(Replace, RemovesStaleTemporariesOnly) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = temporaryNameFor("ZarnGG.db", gone);
  const std::string running = temporaryNameFor("ZarnGG.db", ::getppid());
  const std::string otherFile = temporaryNameFor("GGHave.txt", gone);
  for (const std::string& name : {stale, running, otherFile, std::string("ZarnGG.db.zarntmp-12x"),
                                  std::string("ZarnGG.db.backup"), std::string(".zarntmp-1")})
    writeFile(dir / name, std::string("x"));
  EXPECT_TRUE(disk.replaceAtomically(dir / "ZarnGG.db", "new", 3).ok());
  EXPECT_FALSE(exists(dir / stale));
  EXPECT_FALSE(exists(dir / otherFile));
  for (const std::string& name : {running, std::string("ZarnGG.db.zarntmp-12x"), std::string("ZarnGG.db.backup"),
                                  std::string(".zarntmp-1")})
    EXPECT_TRUE(exists(dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Files, Replace, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedTemporary" : "UnnamedFile"; });

TEST(RealDisk, HomeIsTheDriveRoot) {
  const char* saved = std::getenv("HOME");
  const std::string home = saved ? saved : "";
  ::setenv("HOME", "/somewhere/home", 1);
  EXPECT_EQ(homeDriveRoot(), "/somewhere/home");
  ::unsetenv("HOME");
  EXPECT_EQ(homeDriveRoot(), "/");
  if (saved) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace zarn
