// The command line through the built binary: a word that is no documented
// word is refused before anything is read or written; help is asked for;
// documented words and their leading parts work as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

constexpr uint32_t kAladdinJ = 0x770e95e1;  // Aladdin (J)
constexpr uint32_t kZoop = 0xf397f041;      // Zoop (UE) [!]

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Words : ::testing::Test {
  TempDir program, work;
  void SetUp() override {
    writeFile(work / "aladdin.gg", imageWithCrc(kAladdinJ, 0x8000));
    writeFile(work / "zoop.gg", imageWithCrc(kZoop, 0x8000));
    makeDir(work / "roms");
  }
  RunResult run(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
  // Nothing moved, made or written, here or beside the program.
  void expectUntouched() {
    EXPECT_EQ(listNames(work.path()), (std::vector<std::string>{"aladdin.gg", "roms", "zoop.gg"}));
    EXPECT_EQ(listNames(program.path()), std::vector<std::string>{programFile()});
  }
};

// Each of these moved every known image into GGRen (first letter R), or
// listed the wrong folder.
TEST_F(Words, StrayWordsAreRefusedAndNothingHappens) {
  const std::vector<std::vector<std::string>> lines = {
      {"report"}, {"restore"}, {"revert"}, {"readme"}, {"rename", "--dryrun"}, {"rename", "-x"},
      {"d"},      {"sca"},     {"audit7"}, {"list", work / "roms"},   {"list", "roms"}};
  for (const std::vector<std::string>& words : lines) {
    const std::string refused = words.back();
    SCOPED_TRACE(refused);
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("Unknown word: " + refused + "\n", 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, "Usage: ZarnGG [rename|"));
    EXPECT_FALSE(contains(r.err, "Hit ENTER"));  // a script never waits
    EXPECT_EQ(r.out, "");
    // A folder is named: the program works on the one it is started in.
    EXPECT_EQ(contains(r.err, refused + " is a folder: ZarnGG works on the folder it is started in (cd there first)\n"),
              refused.find("roms") != std::string::npos);
    expectUntouched();
  }
  // Every refused word is named.
  const RunResult r = run({"report", "list", "roms"});
  EXPECT_EQ(r.err.rfind("Unknown word: report\nUnknown word: roms\nroms is a folder", 0), 0u) << r.err;
}

TEST_F(Words, HelpShowsTheUsageAndDoesNothingElse) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"-h"}, {"HELP"}, {"rename", "--help"}, {"rename", "-h"}}) {
    SCOPED_TRACE(words.back());
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("ZarnGG: Game Gear collection auditor and renamer V 0.999.4 BETA\n", 0), 0u);
    EXPECT_TRUE(contains(r.out, "Usage: ZarnGG [rename|"));
    EXPECT_TRUE(contains(r.out, "--dry-run  = show what would be done, change nothing (also -n)\n\n"));
    EXPECT_FALSE(contains(r.out, "Hit ENTER"));
    EXPECT_FALSE(contains(r.out, "Stats:"));
    EXPECT_EQ(r.err, "");
    expectUntouched();
  }
}

// Both stray words of the issue that meant to preview: a dry run now.
TEST_F(Words, DryRunWordsMoveNothing) {
  for (const char* word : {"--dry-run", "-n"}) {
    const RunResult r = run({"rename", word});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "Would move aladdin.gg to GGRen\\Aladdin (J).gg\n")) << r.out;
    expectUntouched();
  }
}

// Documented words in any case and their leading parts work as before; a
// refused word is the only one with another exit status.
TEST_F(Words, DocumentedSpellingsStillWork) {
  RunResult r = run({"LiSt", "Q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "You have 2 of 434 known")) << r.out;
  r = run({"l", "nodb", "quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "You have 2 of 434 known"));
  r = run({"scann", "quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists(work / "GGScan.txt"));  // both images are known
  r = run({"sepn", "rename"});  // sepn is also a scan word: two modes
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.err, "Cannot use more than one of scan,list,rename\n"));
  r = run({"ren", "sep_", "changesn"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(work / "GGRen/Aladdin_(J).gg"));
  EXPECT_TRUE(exists(work / "GGRen/Zoop_(UE)_[!].gg"));
}

}  // namespace
}  // namespace zarn::test
