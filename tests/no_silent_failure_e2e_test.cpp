// Failures that said nothing, and files that were not the program's to
// change: unreadable folders, a byte-order mark, group folders leading out
// of GGRen, something other than a regular file at a report's name, and the
// tests' own home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

constexpr uint32_t kAladdinJ = 0x770e95e1;  // Aladdin (J)
constexpr uint32_t kZoop = 0xf397f041;      // Zoop (UE) [!]
constexpr char kBom[] = "\xEF\xBB\xBF";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool isFifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs the installed program in `dir` as a user without privileges (root
// reads any folder): through setpriv as nobody when the tests run as root.
RunResult runUnprivileged(const std::string& programDir, const std::string& dir, const std::vector<std::string>& words,
                          const std::string& home) {
  std::vector<std::string> command;
  if (::geteuid() == 0) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  command.push_back(installProgram(programDir));
  command.insert(command.end(), words.begin(), words.end());
  return runCommand(command, dir, home);
}

struct Unreadable : ::testing::Test {
  TempDir program, work, home;
  void SetUp() override {
    if (::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "setpriv is not installed";
    installProgram(program.path());
    for (const std::string& dir : {program.path(), work.path(), home.path()}) ::chmod(dir.c_str(), 0777);
  }
  void TearDown() override { ::chmod(work.path().c_str(), 0777); }
};

// A start folder that cannot be read was walked as an empty one.
TEST_F(Unreadable, StartFolderIsToldAndTheRunGoesOn) {
  writeFile(work / "a.gg", imageWithCrc(kAladdinJ, 0x8000));
  ::chmod(work.path().c_str(), 0311);
  const RunResult r = runUnprivileged(program.path(), work.path(), {"list"}, home.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.err, "Cannot read folder " + work.path() + ": Permission denied\n"), 1u) << r.err;
  EXPECT_TRUE(contains(r.out, "You are missing 434 of 434 known")) << r.out;
  EXPECT_TRUE(contains(r.err, "Using default log: C:\\GGMiss.txt\n"));
}

TEST_F(Unreadable, SubFolderIsToldOnceAndTheOthersAreWalked) {
  makeDir(work / "locked");
  makeDir(work / "open");
  writeFile(work / "locked/a.gg", imageWithCrc(kAladdinJ, 0x8000));
  writeFile(work / "open/z.gg", imageWithCrc(kZoop, 0x8000));
  ::chmod((work / "open").c_str(), 0777);
  ::chmod((work / "locked").c_str(), 0311);
  const RunResult r = runUnprivileged(program.path(), work.path(), {"listd"}, home.path());
  ::chmod((work / "locked").c_str(), 0777);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("Cannot read folder"), r.err.rfind("Cannot read folder"));
  EXPECT_TRUE(contains(r.err, "Cannot read folder " + work.path() + "/locked: Permission denied\n")) << r.err;
  EXPECT_TRUE(contains(r.out, "Scanning .\\locked\\*.gg\nScanning .\\open\\*.gg\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "You have 1 of 434 known"));
}

// Editors on Windows save text with a UTF-8 byte-order mark: the
// configuration was ignored whole, the have list lost its first name.
TEST(ByteOrderMark, ConfigurationAndHaveListAreRead) {
  TempDir program, work;
  writeFile(program / "ZarnInfo.cfg", std::string(kBom) + "[GG]\r\n(J):Japan\r\n");
  writeFile(work / "a.gg", imageWithCrc(kAladdinJ, 0x8000));
  RunResult r = runProgram(program.path(), work.path(), {"rename", "dirs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(work / "GGRen/Japan/Aladdin (J).gg")) << r.out;

  TempDir other;
  writeFile(other / "GGHave.txt", std::string(kBom) + "Aladdin (J)\r\n");
  writeFile(other / "z.gg", imageWithCrc(kZoop, 0x8000));
  r = runProgram(program.path(), other.path(), {"list", "nodb"});
  EXPECT_TRUE(contains(r.out, "You have 2 of 434 known")) << r.out;
}

// A configuration is often someone else's: its folders stay under GGRen.
TEST(GroupFolders, ThoseLeadingOutOfGGRenAreRefused) {
  TempDir program, base;
  const std::string work = base / "collection";
  makeDir(work);
  const std::vector<std::string> lines = {"(J):..\\..\\escaped", "(UE):/tmp/zarn-absolute", "[!]:C:\\games",
                                           "(J):Japan\\..\\..\\..\\up", "(E):\\rooted"};
  std::string config = "[GG]\n";
  for (const std::string& line : lines) config += line + "\n";
  config += "(J)*Aladdin:Japan\\Aladdin\n";  // stays: and takes the image
  writeFile(program / "ZarnInfo.cfg", config);
  writeFile(work + "/a.gg", imageWithCrc(kAladdinJ, 0x8000));
  writeFile(work + "/z.gg", imageWithCrc(kZoop, 0x8000));
  const RunResult r = runProgram(program.path(), work, {"rename", "dirs"});
  EXPECT_EQ(r.status, 0);
  for (const std::string& line : lines) EXPECT_TRUE(contains(r.out, "Cannot interpret \"" + line + "\n\"\n")) << line;
  EXPECT_EQ(listNames(base.path()), std::vector<std::string>{"collection"});
  EXPECT_FALSE(exists("/tmp/zarn-absolute"));
  EXPECT_TRUE(exists(work + "/GGRen/Japan/Aladdin/Aladdin (J).gg")) << r.out;
  EXPECT_TRUE(exists(work + "/GGRen/Zoop (UE) [!].gg"));
}

// What stands at a report's or log's name and is no regular file (a FIFO,
// a link) stays as it is; the report goes to the fallback, the state file
// is kept and said so.
TEST(NotRegularFiles, AreNeverReplacedOrWrittenThrough) {
  TempDir program, work, home, elsewhere;
  writeFile(work / "a.gg", imageWithCrc(kAladdinJ, 0x8000));
  writeFile(elsewhere / "mine.txt", std::string("mine\n"));
  writeFile(elsewhere / "state", std::string("keep"));
  ASSERT_EQ(::mkfifo((work / "GGMiss.txt").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((elsewhere / "mine.txt").c_str(), (work / "GGHave.txt").c_str()), 0);
  ASSERT_EQ(::symlink((elsewhere / "mine.txt").c_str(), (work / "GGLog.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((work / "Zarn_ZIP.txt").c_str(), 0600), 0);
  writeFile(work / "broken.zip", std::string("PK"));
  installProgram(program.path());
  ASSERT_EQ(::symlink((elsewhere / "state").c_str(), (program / "ZarnGG.db").c_str()), 0);

  const RunResult r = runProgram(program.path(), work.path(), {"rename", "changes"}, home.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(isFifo(work / "GGMiss.txt"));
  EXPECT_TRUE(isFifo(work / "Zarn_ZIP.txt"));
  EXPECT_TRUE(isLink(work / "GGHave.txt"));
  EXPECT_TRUE(isLink(work / "GGLog.txt"));
  EXPECT_TRUE(isLink(program / "ZarnGG.db"));
  EXPECT_EQ(readFile(elsewhere / "mine.txt"), "mine\n");
  EXPECT_EQ(readFile(elsewhere / "state"), "keep");
  for (const char* name : {"GGMiss.txt", "GGHave.txt", "GGLog.txt", "Zarn_ZIP.txt"}) {
    EXPECT_TRUE(contains(r.err, std::string("Using default log: C:\\") + name + "\n")) << name << r.err;
    EXPECT_TRUE(exists(home / name)) << name;
  }
  EXPECT_TRUE(contains(r.err, "Cannot write " + program / "ZarnGG.db" + ": Operation not permitted; the previous file is kept\n"))
      << r.err;
  EXPECT_TRUE(exists(work / "GGRen/Aladdin (J).gg"));
}

// A have list in the home folder of whoever runs the tests (where the
// fallback reads it) changes no run of them.
TEST(TestHome, EveryRunHasAHomeOfItsOwn) {
  TempDir program, work, userHome;
  writeFile(userHome / "GGHave.txt", std::string(" You have 1 of 434\n\nZoop (UE) [!]\n"));
  writeFile(work / "a.gg", imageWithCrc(kAladdinJ, 0x8000));
  const char* saved = std::getenv("HOME");
  const std::string savedHome = saved ? saved : "";
  ::setenv("HOME", userHome.path().c_str(), 1);
  const RunResult r = runProgram(program.path(), work.path(), {"list", "nodb"});
  if (saved) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_TRUE(contains(r.out, "You have 1 of 434 known")) << r.out;
  EXPECT_EQ(readFile(userHome / "GGHave.txt"), " You have 1 of 434\n\nZoop (UE) [!]\n");
}

}  // namespace
}  // namespace zarn::test
