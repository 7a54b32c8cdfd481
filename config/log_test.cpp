#include "config/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

TEST(OpenLog, StartDirectoryTxtAndDbRules) {
  test::TempDir start, program;
  test::makeDir(start / "sub");
  test::TestRun run(start.path(), program.path());
  ASSERT_TRUE(run.disk.changeDirectory(start / "sub"));  // the walk may be elsewhere

  std::FILE* f = run.logs.open("GGScan", "a");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(start / "GGScan.txt"));
  f = run.logs.open("notes.txt.bak", "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(start / "notes.txt.bak"));
  f = run.logs.open("ZarnGG.db", "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(program / "ZarnGG.db"));
  EXPECT_EQ(run.logs.open("None.db", "rb"), nullptr);  // no fallback for .db
  EXPECT_EQ(run.err.text(), "");
}

TEST(OpenLog, FallsBackToTheDriveRoot) {
  test::TempDir start, root;
  test::makeDir(start / "GGScan.txt");  // a directory where the log should be
  RealDisk disk(root.path());
  test::Capture err;
  LogOpener logs(disk, err.stream());
  logs.startDirectory = start.path();
  std::FILE* f = logs.open("GGScan", "a");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(root / "GGScan.txt"));
  EXPECT_EQ(err.text(), "Using default log: C:\\GGScan.txt\n");
  // Reading falls back too; nothing in either place gives nullptr silently.
  EXPECT_EQ(logs.open("GGHave", "r"), nullptr);
  EXPECT_EQ(err.text(), "Using default log: C:\\GGScan.txt\n");
}

// A kept-open log opens at its first line, appends to what is there, stays
// open until closed, and opens again after that.
TEST(AppendLog, OpensOnceAndAppends) {
  test::TempDir start;
  test::writeFile(start / "GGLog.txt", "earlier\n");
  test::TestRun run(start.path());
  AppendLog& log = run.changesLog;
  EXPECT_FALSE(log.isOpen());
  log.printf("lost %d\n", 1);  // not open: nothing written
  ASSERT_TRUE(log.open());
  EXPECT_TRUE(log.isOpen());
  log.printf("%s %d\n", "line", 2);
  ASSERT_TRUE(log.open());  // already open: the same stream
  log.write("line 3\n");
  log.close();
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(test::readFile(start / "GGLog.txt"), "earlier\nline 2\nline 3\n");
  log.write("lost 4\n");
  ASSERT_TRUE(log.open());
  log.write("line 5\n");
  log.close();
  EXPECT_EQ(test::readFile(start / "GGLog.txt"), "earlier\nline 2\nline 3\nline 5\n");
}

// A log that cannot be opened anywhere is tried again at the next line.
TEST(AppendLog, UnopenableIsTriedAgain) {
  test::TempDir start;
  test::makeDir(start / "Zarn_ZIP.txt");
  test::TestRun run(start.path());
  test::makeDir(run.driveRoot / "Zarn_ZIP.txt");
  AppendLog& log = run.zipLog;
  EXPECT_FALSE(log.open());
  log.write("lost\n");
  EXPECT_FALSE(log.isOpen());
  ::rmdir((run.driveRoot / "Zarn_ZIP.txt").c_str());
  ASSERT_TRUE(log.open());
  log.write("kept\n");
  log.close();
  EXPECT_EQ(test::readFile(run.driveRoot / "Zarn_ZIP.txt"), "kept\n");
  EXPECT_EQ(run.err.text(), "Using default log: C:\\Zarn_ZIP.txt\n");
}

}  // namespace
}  // namespace zarn
