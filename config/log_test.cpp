#include "config/log.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace zarn {
namespace {

TEST(OpenLog, StartDirectoryTxtAndDbRules) {
  test::TempDir start, program;
  test::makeDir(start / "sub");
  test::TestRun run(start.path(), program.path());
  ASSERT_TRUE(run.ctx.disk.changeDirectory(start / "sub"));  // the walk may be elsewhere

  std::FILE* f = openLog(run.ctx, "GGScan", "a");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(start / "GGScan.txt"));
  f = openLog(run.ctx, "notes.txt.bak", "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(start / "notes.txt.bak"));
  f = openLog(run.ctx, "ZarnGG.db", "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(program / "ZarnGG.db"));
  EXPECT_EQ(openLog(run.ctx, "None.db", "rb"), nullptr);  // no fallback for .db
  EXPECT_EQ(run.err.text(), "");
}

TEST(OpenLog, FallsBackToTheDriveRoot) {
  test::TempDir start, root;
  test::makeDir(start / "GGScan.txt");  // a directory where the log should be
  RealDisk disk(root.path());
  RunContext ctx(disk);
  test::Capture err;
  ctx.err = err.stream();
  ctx.startDirectory = start.path();
  std::FILE* f = openLog(ctx, "GGScan", "a");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(test::exists(root / "GGScan.txt"));
  EXPECT_EQ(err.text(), "Using default log: C:\\GGScan.txt\n");
  // Reading falls back too; nothing in either place gives nullptr silently.
  EXPECT_EQ(openLog(ctx, "GGHave", "r"), nullptr);
  EXPECT_EQ(err.text(), "Using default log: C:\\GGScan.txt\n");
}

}  // namespace
}  // namespace zarn
