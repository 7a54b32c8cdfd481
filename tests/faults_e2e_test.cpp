// Faults around the images must never cost the user's record of a run: a
// console that goes away, a full disk, an unwritable start folder, damaged
// and empty archive members, hard-linked names, temporaries left by a
// killed run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/builtin_table.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn::test {
namespace {

uint32_t tableCrc(int entry) { return static_cast<uint32_t>(std::strtoul(std::string(kBuiltinEntries[entry], 8).c_str(), nullptr, 16)); }
std::string tableName(int entry) { return std::string(kBuiltinEntries[entry] + 9); }

size_t countLines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line repeated to fill one 4 KiB page exactly (the last copy cut).
std::string pageOf(const std::string& line) {
  std::string page;
  while (page.size() < 4096) page += line;
  page.resize(4095);
  return page + "\n";
}

// Runs the program with standard output and/or standard error on a pipe
// whose reader takes one line (or nothing) and goes away, as `| head -1`.
struct PipeRun {
  int status = -1;
  std::string firstLine, otherStream;
};
PipeRun runIntoClosedPipe(const std::string& programDir, const std::string& dir,
                          const std::vector<std::string>& words, bool outOnPipe, bool errOnPipe, bool readOneLine) {
  const std::string exe = installProgram(programDir);
  const TempDir home;  // the run's own: nothing of the real one is read
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  char otherName[] = "/tmp/zarn-other-XXXXXX";
  const int other = ::mkstemp(otherName);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::close(0);
    ::dup2(outOnPipe ? fds[1] : other, 1);
    ::dup2(errOnPipe ? fds[1] : other, 2);
    ::setenv("HOME", home.path().c_str(), 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  PipeRun r;
  if (readOneLine) {
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') r.firstLine += c;
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.otherStream = readFile(otherName);
  ::close(other);
  ::unlink(otherName);
  return r;
}

struct ClosedConsole : ::testing::Test {
  TempDir program, work;
  static constexpr int kImages = 150;  // several buffers of console lines
  void SetUp() override {
    for (int i = 0; i < kImages; ++i)
      writeFile(work / ("image " + std::to_string(i) + ".gg"), imageWithCrc(tableCrc(i * 2), 0x8000));
  }
  // Every move, the changes log, the reports and ZarnGG.db, as with a console.
  void expectWholeRecord() {
    EXPECT_EQ(listNames(work / "GGRen").size(), static_cast<size_t>(kImages));
    for (int i = 0; i < kImages; ++i) EXPECT_FALSE(exists(work / ("image " + std::to_string(i) + ".gg")));
    EXPECT_EQ(countLines(readFile(work / "GGLog.txt")), static_cast<size_t>(kImages));
    EXPECT_EQ(countLines(readFile(work / "GGHave.txt")), 2u + kImages);
    EXPECT_TRUE(exists(work / "GGMiss.txt"));
    EXPECT_EQ(readFile(program / "ZarnGG.db").size(), 8u + 4u * kImages);
  }
};

TEST_F(ClosedConsole, StandardOutputClosedAfterOneLine) {
  const PipeRun r = runIntoClosedPipe(program.path(), work.path(), {"rename", "changes"}, true, false, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.firstLine.empty());
  expectWholeRecord();
}

TEST_F(ClosedConsole, StandardErrorClosedBeforeTheBanner) {
  const PipeRun r = runIntoClosedPipe(program.path(), work.path(), {"rename", "changes"}, false, true, false);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.otherStream, "You have 150 of 434"));
  expectWholeRecord();
}

TEST_F(ClosedConsole, BothStreamsClosed) {
  const PipeRun r = runIntoClosedPipe(program.path(), work.path(), {"rename", "changes"}, true, true, false);
  EXPECT_EQ(r.status, 0);
  expectWholeRecord();
}

// A small file system of our own, full to the last byte; root only.
struct FullDisk : ::testing::Test {
  TempDir program, mountPoint;
  std::string work;
  bool mounted = false;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted = true;
    work = mountPoint / "collection";
    makeDir(work);
  }
  void TearDown() override {
    if (mounted) ::umount2(mountPoint.path().c_str(), MNT_DETACH);
  }
  // Takes every byte left.
  void fill() {
    const std::string filler = mountPoint / "filler";
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_TRUE(f);
    std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    std::FILE* g = std::fopen((mountPoint / "filler2").c_str(), "wb");
    if (g) {
      while (std::fputc('f', g) != EOF && std::fflush(g) == 0) {
      }
      std::fclose(g);
    }
  }
  std::string at(const std::string& name) const { return work + "/" + name; }
};

TEST_F(FullDisk, ReportsAndLogsKeepWhatTheyHeld) {
  writeFile(at("a.gg"), imageWithCrc(tableCrc(0), 0x8000));
  writeFile(at("b.gg"), imageWithCrc(tableCrc(1), 0x8000));
  writeFile(at("c.gg"), imageWithCrc(tableCrc(0), 0x8000));  // a second copy
  makeDir(at("GGRen"));
  // Appended logs of a whole page: a line more needs a page the disk has not.
  const std::map<std::string, std::string> before = {
      {"GGLog.txt", pageOf("N: \"earlier\"  O: \"line\"\n")},
      {"GGHave.txt", " You have 1 of 434 known Sega Game Gear (0.999.4 BETA) ROMS\n\nZoop (UE) [!]\n"},
      {"GGMiss.txt", " an earlier miss list\n"},
      {"GGDupesL.txt", pageOf("an earlier duplicate\n")},
  };
  for (const auto& [name, text] : before) writeFile(at(name), text);
  fill();

  const RunResult r = runProgram(program.path(), work, {"rename", "changes", "nodb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(at("GGRen/" + tableName(0) + ".gg")));
  EXPECT_TRUE(exists(at("GGRen/" + tableName(1) + ".gg")));
  for (const auto& [name, text] : before) EXPECT_EQ(readFile(at(name)), text) << name;
  EXPECT_TRUE(exists(at("GGDupes/" + tableName(0) + ".gg")));
  EXPECT_FALSE(exists(at("GGDupesG.txt")));
  for (const char* name : {"GGLog.txt", "GGHave.txt", "GGMiss.txt", "GGDupesG.txt", "GGDupesL.txt"}) {
    const std::string line = "Cannot write " + at(name) + ": No space left on device\n";
    const size_t first = r.err.find(line);
    EXPECT_NE(first, std::string::npos) << name << "\n" << r.err;
    EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << name << " told twice";
  }
  for (const std::string& name : listNames(work)) EXPECT_FALSE(contains(name, ".zarntmp-")) << name;
}

TEST_F(FullDisk, ScanListingKeepsWhatItHeld) {
  writeFile(at("unknown.gg"), gameGearImage(0x8000, 3));
  const std::string earlier = pageOf("\"00000000 earlier\",\n");
  writeFile(at("GGScan.txt"), earlier);
  fill();
  const RunResult r = runProgram(program.path(), work, {"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(at("GGScan.txt")), earlier);
  EXPECT_TRUE(contains(r.err, "Cannot write " + at("GGScan.txt") + ": No space left on device\n")) << r.err;
}

// A start folder where no report can be made: the fallback is the home
// directory, never the system root.
TEST(DriveRoot, FallbackAndCopyOutLandInTheHomeDirectory) {
  TempDir program, work, home;
  writeFile(work / "a.gg", imageWithCrc(tableCrc(0), 0x8000));
  for (const char* name : {"GGHave.txt", "GGMiss.txt", "GGLog.txt"}) makeDir(work / name);
  const bool rootHadMiss = exists("/GGMiss.txt");
  const RunResult r = runProgram(program.path(), work.path(), {"rename", "changes"}, home.path());
  makeDir(home / "moveit");
  writeFile(work / "b.gg", imageWithCrc(tableCrc(1), 0x8000));
  const RunResult copy = runProgram(program.path(), work.path(), {"moveit"}, home.path());

  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.err, "Using default log: C:\\GGMiss.txt\n"));
  EXPECT_TRUE(exists(home / "GGMiss.txt"));
  EXPECT_TRUE(exists(home / "GGHave.txt"));
  EXPECT_TRUE(exists(home / "GGLog.txt"));
  EXPECT_EQ(exists("/GGMiss.txt"), rootHadMiss);
  EXPECT_EQ(copy.status, 0);
  EXPECT_TRUE(exists(home / "moveit/b.gg"));
}

// Offsets past the end of the archive: seeking succeeds, the read fails.
TEST(ZipRows, ReadsPastTheEndNameTheReadingStep) {
  TempDir program, work;
  const Bytes image = imageWithCrc(0x0badc0de, 0x8000);
  BuiltArchive header = buildArchive({{"a.gg", image, 0}});
  put32(header.bytes, header.central[0] + 42, static_cast<uint32_t>(header.bytes.size() + 100));
  BuiltArchive stored = buildArchive({{"a.gg", image, 0}});
  put16(stored.bytes, stored.local[0] + 28, 60000);  // the data starts past the end
  BuiltArchive deflated = buildArchive({{"a.gg", image, 8}});
  put16(deflated.bytes, deflated.local[0] + 28, 60000);
  writeFile(work / "1 header.zip", header.bytes);
  writeFile(work / "2 stored.zip", stored.bytes);
  writeFile(work / "3 deflated.zip", deflated.bytes);
  const RunResult r = runProgram(program.path(), work.path(), {"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(work / "Zarn_ZIP.txt"),
            "Error in zipfile 1 header.zip: Reading header\n"
            "Error in zipfile 2 stored.zip: Reading compressed data\n"
            "inflate error: -5\n"
            "Error in zipfile 3 deflated.zip: Inflating compressed data\n");
}

// A clean archive whose member is too small to be an image is refused by
// its size, as a loose file would be, and not called corrupt.
TEST(ZipRows, EmptyMemberIsRefusedBySize) {
  TempDir program, work;
  writeFile(work / "empty.zip", buildArchive({{"empty.gg", {}, 0}}).bytes);
  if (std::system(("cd '" + work.path() + "' && mkdir folder && zip -qr folders.zip folder").c_str()) != 0)
    GTEST_SKIP() << "zip is not installed";
  writeFile(program / "ZarnInfo.cfg", "[GG]\nEXT=.\n");
  const RunResult r = runProgram(program.path(), work.path(), {"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "Unrecognized image size in empty.zip\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Unrecognized image size in folders.zip\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "corrupt")) << r.out;
  EXPECT_FALSE(exists(work / "Zarn_ZIP.txt"));
}

// Two names of one file: the move completes by removing the source name.
TEST(HardLinks, AParkedTwinIsFoldedIntoItsTarget) {
  TempDir program, work;
  const std::string name = tableName(0) + ".gg";
  writeFile(work / name, imageWithCrc(tableCrc(0), 0x8000));
  ASSERT_EQ(::link((work / name).c_str(), (work / ("{Zarn}" + name)).c_str()), 0);
  for (int run = 0; run < 2; ++run) {
    const RunResult r = runProgram(program.path(), work.path(), {"inplace"});
    EXPECT_EQ(r.status, 0);
  }
  struct stat st;
  ASSERT_EQ(::stat((work / name).c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_FALSE(exists(work / ("{Zarn}" + name)));
}

// Temporaries of ZarnGG.db left by a killed run are removed; nothing else is.
TEST(Temporaries, StaleOnesGoAndTheLiveFileStays) {
  TempDir program, work;
  installProgram(program.path());
  // A process id that no longer runs.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = "ZarnGG.db.zarntmp-" + std::to_string(gone);
  writeFile(program / stale, "half a state file");
  writeFile(program / "ZarnGG.db.backup", "the user's own copy");
  writeFile(work / "a.gg", imageWithCrc(tableCrc(0), 0x8000));
  const RunResult r = runProgram(program.path(), work.path(), {"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists(program / stale));
  EXPECT_EQ(readFile(program / "ZarnGG.db.backup"), "the user's own copy");
  EXPECT_EQ(readFile(program / "ZarnGG.db"), "ZARN" + bigEndian32(5) + bigEndian32(tableCrc(0)));
}

}  // namespace
}  // namespace zarn::test
