// Writes to logs and reports that fail: told once, and what the files held
// before is kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "config/log.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// A disk whose logs take `room` more bytes in all, then fail as a full
// disk does (what fits of a line is written, then taken back); replacements
// fail at the step given.
class FullDisk : public RealDisk {
 public:
  using RealDisk::RealDisk;
  size_t room = 0;
  FsStep replaceFailsAt = FsStep::None;

  FsStatus append(int handle, const void* data, uint64_t length) override {
    const off_t before = ::lseek(handle, 0, SEEK_END);
    const size_t take = std::min<size_t>(length, room);
    room -= take;
    if (take == length) return RealDisk::append(handle, data, length);
    if (take > 0 && ::write(handle, data, take) < 0) return FsStatus::fromErrno(errno, FsStep::Write);
    EXPECT_EQ(::ftruncate(handle, before), 0);
    return FsStatus::fromErrno(ENOSPC, FsStep::Write);
  }
  FsStatus replaceAtomically(const std::string& path, const void* data, uint64_t length) override {
    if (replaceFailsAt != FsStep::None) return FsStatus::fromErrno(ENOSPC, replaceFailsAt);
    return RealDisk::replaceAtomically(path, data, length);
  }
};

struct LogFaults : ::testing::Test {
  TempDir start, root;
  FullDisk disk{root.path()};
  test::Capture err;
  LogOpener logs{disk, err.stream()};
  void SetUp() override { logs.startDirectory = start.path(); }
};

TEST_F(LogFaults, AFailedLineIsToldOnceAndTakenBack) {
  writeFile(start / "GGLog.txt", std::string("earlier line\n"));
  AppendLog log(logs, "GGLog");
  ASSERT_TRUE(log.open());
  disk.room = 12;  // one line and a half
  log.write("first new\n");
  log.write("second new\n");
  log.write("third new\n");
  log.close();
  EXPECT_EQ(readFile(start / "GGLog.txt"), "earlier line\nfirst new\n");
  EXPECT_EQ(err.text(), "Cannot write " + (start / "GGLog.txt") + ": No space left on device\n");
  EXPECT_FALSE(log.open());  // no more lines in this run
}

TEST_F(LogFaults, ReplacedReportKeepsThePreviousFileOnAFailedWrite) {
  writeFile(start / "GGHave.txt", std::string("the previous have list\n"));
  disk.replaceFailsAt = FsStep::Write;
  EXPECT_EQ(logs.replace("GGHave", "a new have list\n"), LogOpener::Replaced::Failed);
  EXPECT_EQ(readFile(start / "GGHave.txt"), "the previous have list\n");
  EXPECT_EQ(err.text(), "Cannot write " + (start / "GGHave.txt") + ": No space left on device\n");
}

// No file can be made in the start folder (or a folder stands at the name):
// the fallback takes it, as an open that fails.
TEST_F(LogFaults, ReplacedReportFallsBackWhereNoFileCanBeMade) {
  test::makeDir(start / "GGMiss.txt");
  EXPECT_EQ(logs.replace("GGMiss", "miss\n"), LogOpener::Replaced::Written);
  EXPECT_EQ(readFile(root / "GGMiss.txt"), "miss\n");
  logs.startDirectory = start / "gone";
  EXPECT_EQ(logs.replace("GGHave", "have\n"), LogOpener::Replaced::Written);
  EXPECT_EQ(readFile(root / "GGHave.txt"), "have\n");
  EXPECT_EQ(err.text(), "Using default log: C:\\GGMiss.txt\nUsing default log: C:\\GGHave.txt\n");

  TempDir missingRoot;
  FullDisk nowhere(missingRoot / "none");
  LogOpener noPlace(nowhere, err.stream());
  noPlace.startDirectory = start / "gone";
  EXPECT_EQ(noPlace.replace("GGHave", "have\n"), LogOpener::Replaced::NoPlace);
}

}  // namespace
}  // namespace zarn
