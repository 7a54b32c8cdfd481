/*
 * Checks loadConfig against configuration files written into a temporary folder, and checks the
 * pattern matching that uses the groups read. The fixture writes the file and clears `loaded`
 * before each load, because loadConfig returns at once after a file has been read. Printed
 * complaints are compared with the text of the run's captured stream.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

struct ConfigTest : ::testing::Test {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  Config& config = run.config;

  void loadAgain() { loadConfig(config, run.configSource(), run.out.stream()); }
  void load(const std::string& text) {
    test::writeFile(dir / "ZarnInfo.cfg", text);
    config.loaded = false;
    loadAgain();
  }
  // Counts stored groups up to the first empty pattern, the same end that matchGroup uses.
  int groupCount() const {
    int n = 0;
    while (n < kMaxGroups && !config.groups[n].groupPattern.empty()) ++n;
    return n;
  }
};

TEST_F(ConfigTest, MissingFileUsesDefaults) {
  // Cleared first, so the ".gg" checked below can only come from the system's defaults.
  config.extensionList.clear();
  loadAgain();
  EXPECT_EQ(run.out.text(), "Cannot open " + (dir / "ZarnInfo.cfg") + " Using Defaults\n");
  EXPECT_FALSE(config.loaded);
  EXPECT_EQ(config.extensionList, ".gg");
  loadAgain();  // tried again, message again
  EXPECT_EQ(run.out.text().size(), 2 * ("Cannot open " + (dir / "ZarnInfo.cfg") + " Using Defaults\n").size());
}

TEST_F(ConfigTest, SectionOnly) {
  load("[GG]\n");
  EXPECT_TRUE(config.loaded);
  EXPECT_EQ(groupCount(), 0);
  EXPECT_EQ(config.extensionList, ".gg");
  EXPECT_EQ(run.out.text(), "");
}

TEST_F(ConfigTest, ExtensionLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"EXT=gg.sms", ".gg.sms"}, {"EXT=.gg", ".gg"}, {"EXT=", "."}, {"EXT=.gg\x01junk", ".gg"}};
  for (auto [line, list] : cases) {
    load(std::string("[GG]\n") + line + "\n");
    EXPECT_EQ(config.extensionList, list) << line;
  }
}

// DAT= is read before the group rule (a Windows path has a colon); the
// path is taken from the configuration's folder unless it is absolute.
TEST_F(ConfigTest, DatLines) {
  struct Case {
    const char* text;
    const char* dat;
    int groups;
  };
  // loadConfig clears neither datFile nor xorKey, so the loop clears datFile after each case. The
  // last case shows that a later "DAT=" empties an earlier one; the third shows that a line before
  // the header is ignored.
  const Case cases[] = {
      {"[GG]\nDAT=dats\\Sega - Game Gear.dat\n", "dats\\Sega - Game Gear.dat", 0},
      {"[GG]\nDAT=C:\\dats\\gg.zip\x01x\n", "C:\\dats\\gg.zip", 0},
      {"DAT=outside.dat\n[GG]\n", "", 0},
      {"[GG]\ndat=C:\\lower.dat\n", "", 1},  // exact case: a group line
      {"[GG]\nDAT=a.dat\nDAT=\n", "", 0},
  };
  for (const Case& c : cases) {
    load(c.text);
    EXPECT_EQ(config.datFile, c.dat) << c.text;
    EXPECT_EQ(groupCount(), c.groups) << c.text;
    config.datFile.clear();
  }
  // A relative path is split at both '\' and '/' and placed under the program directory.
  config.datFile = "dats\\sub/gg.dat";
  EXPECT_EQ(datPath(config, "/prog/").native, "/prog/dats/sub/gg.dat");
  config.datFile = "/abs/gg.dat";
  EXPECT_EQ(datPath(config, "/prog/").native, "/abs/gg.dat");
}

TEST_F(ConfigTest, KeyOnlyInsideTheSection) {
  load("KEY=1234\n[GG]\n");
  EXPECT_EQ(config.xorKey, 0u);
  load("[GG]\nKEY=0badf00d\n");
  EXPECT_EQ(config.xorKey, 0x0badf00du);
}

TEST_F(ConfigTest, KeyReadAsA32BitConversion) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"KEY=ff", 0xff},          {"KEY=0x1F", 0x1f},        {"KEY=100000000", 0xffffffff},
      {"KEY=-1", 0xffffffff},    {"KEY= 10zz", 0x10},       {"KEY=zz", 0},
  };
  for (auto [line, key] : cases) {
    // Reset for each case, since loadConfig leaves the key alone when it reads no KEY= line. "zz"
    // reads as 0 and " 10zz" as 0x10, because the conversion stops at the first non-hex byte.
    config.xorKey = 0;
    load(std::string("[GG]\n") + line + "\n");
    EXPECT_EQ(config.xorKey, key) << line;
  }
}

TEST_F(ConfigTest, GroupLines) {
  // The comment line and the header are skipped, which leaves four group lines in file order.
  load("# comment\n[GG]\n(J)*[T-:Japanese\\Translated;gg;N\nPuzzle:Puzzle\\\nX:Dir;toolong\nY:;ab\n");
  ASSERT_EQ(groupCount(), 4);
  const GroupRule& g = config.groups[0];
  EXPECT_EQ(g.groupPattern, "(J)*[T-");
  EXPECT_EQ(g.groupDirectory, "Japanese\\Translated\\");
  EXPECT_EQ(g.groupExtension, "gg");
  EXPECT_FALSE(g.listMissing);
  EXPECT_EQ(config.groups[1].groupDirectory, "Puzzle\\");  // no second backslash
  EXPECT_TRUE(config.groups[1].listMissing);
  EXPECT_EQ(config.groups[2].groupExtension, "");  // over five characters: dropped
  EXPECT_EQ(config.groups[2].groupDirectory, "Dir\\");
  EXPECT_EQ(config.groups[3].groupDirectory, "\\");
  EXPECT_EQ(config.groups[3].groupExtension, "ab");

  // Both pieces in either order; first matching group wins.
  EXPECT_TRUE(patternMatches("(J)*[T-", "Lunar (J) [T-Eng_partial1]"));
  EXPECT_TRUE(patternMatches("(J)*[T-", "X [T-Eng] (J)"));
  EXPECT_FALSE(patternMatches("(J)*[T-", "Lunar (J)"));
  EXPECT_TRUE(patternMatches("", "anything"));
  EXPECT_EQ(matchGroup(config, "Lunar (J) [T-Eng_partial1]"), 0);
  EXPECT_EQ(matchGroup(config, "5 In 1 Funpak (UE) [!]"), -1);
}

TEST_F(ConfigTest, SectionsEndAndRestart) {
  // "[Other]" closes the section and the second "[GG]" reopens it, so "B:two" is never stored.
  load("[GG]\nA:one\n[Other]\nB:two\nbad line\n[GG]\n[x]:y\nC:three\n");
  ASSERT_EQ(groupCount(), 3);
  EXPECT_EQ(config.groups[0].groupPattern, "A");
  EXPECT_EQ(config.groups[1].groupPattern, "[x]");  // a group line, not a header
  EXPECT_EQ(config.groups[2].groupPattern, "C");
  EXPECT_EQ(run.out.text(), "");  // "bad line" stood outside the section
}

TEST_F(ConfigTest, UninterpretableLineKeepsItsLineBreak) {
  load("[GG]\nno colon here\r\nA:b\n");
  // The CR LF was read as one line break, and the message keeps that break because only settings
  // are cut at control bytes.
  EXPECT_EQ(run.out.text(), "Cannot interpret \"no colon here\n\"\n");
  EXPECT_EQ(groupCount(), 1);
}

TEST_F(ConfigTest, CrLfCountsAsOneCharacter) {
  // 198 characters and CR LF fit one 199-byte piece, as with LF alone.
  load("[GG]\r\n" + std::string(198, 'x') + "\r\nabc\r\n");
  EXPECT_EQ(run.out.text(),
            "Cannot interpret \"" + std::string(198, 'x') + "\n\"\nCannot interpret \"abc\n\"\n");
}

TEST_F(ConfigTest, AFolderNamedLikeTheFileIsNoFile) {
  // A folder at the file's name fails to open just like a missing file, so `loaded` stays false.
  test::makeDir(dir / "ZarnInfo.cfg");
  config.extensionList.clear();
  loadAgain();
  EXPECT_EQ(run.out.text(), "Cannot open " + (dir / "ZarnInfo.cfg") + " Using Defaults\n");
  EXPECT_FALSE(config.loaded);
}

TEST_F(ConfigTest, SixtyFourGroupsStopTheRead) {
  std::string text = "[GG]\n";
  // With seventy group lines, reading stops at the 64th, prints the limit once and never reaches
  // the KEY= line.
  for (int i = 0; i < 70; ++i) text += "P" + std::to_string(i) + ":D" + std::to_string(i) + "\n";
  text += "KEY=ff\n";
  load(text);
  EXPECT_EQ(groupCount(), 64);
  EXPECT_EQ(config.groups[63].groupPattern, "P63");
  EXPECT_EQ(run.out.text(), "Only 64 patterns allowed!\n");
  EXPECT_EQ(config.xorKey, 0u);
}

TEST_F(ConfigTest, HostileBytesAndLongLines) {
  std::string text = "[GG]\n";
  text += std::string(150, 'p') + ":" + std::string(150, 'd') + "\n";  // taken in pieces
  // The NUL cuts this line to nothing, so it is skipped; the next line has no colon and is
  // reported as not understood.
  text += std::string("\x00\xff\xfe:zz\n", 6);
  text += "\x80\x81\x82\x83\n";
  text += "A:";
  text += std::string(120, 'q');
  text += "\n";
  load(text);
  // Whatever pieces the long lines are read in, each stored pattern stays within 99 characters and
  // each directory within 100, counting its closing backslash.
  for (int i = 0; i < groupCount(); ++i) {
    EXPECT_LE(config.groups[i].groupPattern.size(), 99u);
    EXPECT_LE(config.groups[i].groupDirectory.size(), 100u);
    EXPECT_EQ(config.groups[i].groupDirectory.back(), '\\');
  }
  EXPECT_EQ(config.groups[0].groupPattern, std::string(99, 'p'));
}

}  // namespace
}  // namespace zarn
