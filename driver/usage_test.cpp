/*
 * Checks the usage screen and the banner by capturing the two console streams separately. The
 * helper usageFor sets kGameGear to another system type and calls showUsage with no input stream.
 * Called with four arguments, showUsage takes the pause: the prompt is printed but nothing is
 * read. The last two usage tests pass a real file as input and check how far it was read
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

// The exact two lines printBanner writes for kGameGear.
constexpr const char* kBanner =
    "ZarnGG: Game Gear collection auditor and renamer V 0.999.4 BETA\n"
    "Keep a backup of your collection; this program moves files.\n";

// Both streams are kept so that each test can check which stream every part went to.
struct Screen {
  std::string out, err;
};

// The usage screen of a build of `type`, without a pause.
Screen usageFor(SystemType type, bool bannerToStdout = false) {
  test::Capture out, err;
  showUsage(withSystemType(kGameGear, type), bannerToStdout, Console{out.stream(), err.stream()}, nullptr);
  return {out.text(), err.text()};
}

TEST(Usage, ScreenAndTypeBranches) {
  const Screen screen = usageFor(SystemType::GameGear);
  EXPECT_EQ(screen.out, "");  // banner on standard error unless asked for
  const std::string& gg = screen.err;
  // rfind with position 0 matches only at the very start, so the banner must open the screen.
  EXPECT_EQ(gg.rfind(kBanner, 0), 0u);
  // The Game Gear mode list ends right after "audit[2]", with no "|convert".
  EXPECT_NE(gg.find("Usage: ZarnGG [rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n"
                    "       [changes[-]] [changesnew[-]] [quiet] [dirs|inplace] [deep] [sep_]\n\n"
                    "rename     = rename ROMs\n"),
            std::string::npos);
  EXPECT_NE(gg.find("scan       = generate listing of all ROMs [w/dirs]\n"), std::string::npos);
  EXPECT_EQ(gg.find("convert"), std::string::npos);
  // With no input, the newline printed after the pause ends the prompt line at once.
  EXPECT_NE(gg.find("force63    = force all filenames into Joliet CD format\n"
                    "Hit ENTER to continue \n"
                    "Several output files are created depending on selected options:\n\n"
                    "ZarnGG.db    = database of scanned ROMs\n"
                    "GGMiss       = ROMs missing (if in rename/move/list mode)\n"),
            std::string::npos);
  // The final line is followed by the screen's closing blank line.
  EXPECT_NE(gg.find("Zarn_ZIP     = log of ZIP errors\n\n"), std::string::npos);
  EXPECT_EQ(gg.find("--dry-run"), std::string::npos);  // only where asked for

  // The Genesis branch adds convert both to the mode list and to the descriptions.
  const std::string genesis = usageFor(SystemType::Genesis).err;
  EXPECT_NE(genesis.find("audit[2]|convert\n"), std::string::npos);
  EXPECT_NE(genesis.find("audit      = prints names not matching any line in Zarninfo.cfg\n"
                         "convert    = convert SMD format files to BIN format\n"),
            std::string::npos);

  const std::string n64 = usageFor(SystemType::Nintendo64).err;
  EXPECT_NE(n64.find("scan       = generate listing of all ROMs [w/dirs] [deep]\n"
                     "scannew    = generate listing of unknown ROMs [w/dirs] [deep]\n"),
            std::string::npos);
}

// Asked for, the banner alone goes to standard output; the screen stays on
// standard error.
TEST(Usage, BannerToStandardOutput) {
  const Screen asked = usageFor(SystemType::GameGear, true);
  // Asked for, the banner alone is on standard output.
  EXPECT_EQ(asked.out, kBanner);
  EXPECT_EQ(asked.err.find(kBanner), std::string::npos);
  // Putting the banner in front of the asked-for screen gives back the default one exactly, so
  // nothing else changed streams.
  EXPECT_EQ(kBanner + asked.err, usageFor(SystemType::GameGear).err);
}

TEST(Usage, PauseConsumesOneLine) {
  test::TempDir dir;
  test::Capture out, err;
  // Two lines are given: after the pause, the next read must return the second one.
  test::writeFile(dir / "in", "first line\nsecond\n");
  std::FILE* in = std::fopen((dir / "in").c_str(), "r");
  ASSERT_TRUE(in);
  showUsage(kGameGear, false, Console{out.stream(), err.stream()}, in);
  char rest[32] = {};
  ASSERT_TRUE(std::fgets(rest, sizeof rest, in));
  EXPECT_STREQ(rest, "second\n");
  std::fclose(in);
}

// Without the prompt (help asked for, a word refused) nothing is read: a
// blank line stands where the prompt was.
TEST(Usage, WithoutThePromptNothingIsRead) {
  test::TempDir dir;
  test::Capture out, err;
  test::writeFile(dir / "in", "first line\n");
  std::FILE* in = std::fopen((dir / "in").c_str(), "r");
  ASSERT_TRUE(in);
  // The fifth argument turns the pause off.
  showUsage(kGameGear, false, Console{out.stream(), err.stream()}, in, false);
  char rest[32] = {};
  ASSERT_TRUE(std::fgets(rest, sizeof rest, in));
  // The first line is still unread, so nothing was consumed.
  EXPECT_STREQ(rest, "first line\n");
  std::fclose(in);
  EXPECT_EQ(err.text().find("Hit ENTER"), std::string::npos);
  // The dry-run line directly follows force63, and the blank line after it stands where the prompt
  // would be.
  EXPECT_NE(err.text().find("force63    = force all filenames into Joliet CD format\n"
                            "--dry-run  = show what would be done, change nothing (also -n)\n\n"
                            "Several output files"),
            std::string::npos);
}

// The banner alone, written to any stream, is exactly the two expected lines.
TEST(Banner, NameVersionAndWarning) {
  test::Capture to;
  printBanner(kGameGear, to.stream());
  EXPECT_EQ(to.text(), kBanner);
}

}  // namespace
}  // namespace zarn
