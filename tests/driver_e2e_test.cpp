// The built binary: mode count, banner, usage, statistics, exit status.
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

// Ends the standard output of every full run; the leading newline makes ends_with also check that
// the statistics line stands apart from what precedes it.
const char kStats[] = "\nStats: 434 entries, 122 redumps, 6 hacks/trainers, 51 bad/overdumps\n";
// Ends standard error when words conflict; the check below prepends a newline, so these two lines
// must start on a fresh line.
const char kConflict[] =
    "Cannot use more than one of scan,list,rename\n"
    "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n";

// Each test gets fresh folders: program receives the installed executable, and work is the start
// directory the run begins in.
struct DriverE2E : ::testing::Test {
  TempDir program, work;
  RunResult run(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
};

TEST_F(DriverE2E, NoWordsShowsUsageAndStatistics) {
  RunResult r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("ZarnGG: ", 0), 0u);  // banner on standard output
  EXPECT_NE(r.out.find(" V 0.999.4 BETA\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(kStats));
  EXPECT_EQ(r.err.rfind("Usage: ZarnGG [rename|", 0), 0u);
  EXPECT_NE(r.err.find("Hit ENTER to continue \n"), std::string::npos);  // closed stdin continues
  EXPECT_EQ(listNames(work.path()), std::vector<std::string>{});
  // The program folder keeps only the executable, so a run that only shows usage writes no
  // ZarnGG.db.
  EXPECT_EQ(listNames(program.path()), std::vector<std::string>{programFile()});
}

TEST_F(DriverE2E, ConflictsShowUsageAndTheTwoLines) {
  // Each word set is expected to trip the conflict check; words[0] labels the failing case.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"scan", "rename"}, {"dirs", "inplace", "rename"}, {"sep-", "nosep"},
        {"move", "inplace"}, {"messyears", "list"}, {"sepn", "rename"}}) {
    RunResult r = run(words);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.ends_with(std::string("\n") + kConflict)) << words[0];
    EXPECT_NE(r.err.find("Usage: ZarnGG"), std::string::npos);
    // A conflicting run prints no statistics line, yet its exit status stays 0.
    EXPECT_EQ(r.out.find("Stats:"), std::string::npos);
  }
  EXPECT_EQ(listNames(work.path()), std::vector<std::string>{});
}

// dirs without a mode word is not a conflict, and the run still finishes with the statistics line.
TEST_F(DriverE2E, DirsAloneIsNoMode) {
  RunResult r = run({"dirs"});
  EXPECT_TRUE(r.out.ends_with(kStats));
  EXPECT_EQ(r.err.find("Cannot use"), std::string::npos);
}

TEST_F(DriverE2E, VersionWalksWithoutListingOrReports) {
  writeFile(work / "a.gg", imageWithCrc(0xf397f041));
  RunResult r = run({"VERSION"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("ZarnGG: ", 0), 0u);
  EXPECT_NE(r.out.find(kStats), std::string::npos);
  EXPECT_NE(r.out.find("Scanning .\\*.gg\n"), std::string::npos);
  // Only a.gg remains: the version walk neither renames the image nor writes a report.
  EXPECT_EQ(listNames(work.path()), std::vector<std::string>{"a.gg"});
}

TEST_F(DriverE2E, ConvertIsRefusedAndLeadsToUsage) {
  RunResult r = run({"convert"});
  EXPECT_EQ(r.out.rfind("Cannot convert this system to other formats\nZarnGG: ", 0), 0u);
  EXPECT_NE(r.err.find("Usage: ZarnGG"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(kStats));
}

TEST_F(DriverE2E, ScanRunCapturesDirectoriesAndReturns) {
  writeFile(program / "ZarnInfo.cfg", "[GG]\nEXT=.gg.sms\n");
  RunResult r = run({"Sc", "quiet"});
  // "Sc" is too short for the scan word: no mode.
  EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  r = run({"SCAN", "quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("ZarnGG: ", 0), 0u);  // banner on standard error
  EXPECT_NE(r.out.find("Scanning .\\*.gg.sms\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Cannot open"), std::string::npos);  // the configuration beside the executable was read
}

TEST_F(DriverE2E, MissingConfigurationIsReported) {
  RunResult r = run({"scan"});
  // The path appears as shownPath renders it, and the run carries on with defaults.
  EXPECT_NE(r.out.find("Cannot open " + shownPath(program / "ZarnInfo.cfg") + " Using Defaults\n"), std::string::npos);
}

}  // namespace
}  // namespace zarn::test
