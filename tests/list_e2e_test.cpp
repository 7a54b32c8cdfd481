// List runs of the built binary: ZarnGG.db beside the executable, the have
// list, and the have, miss and duplicate reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

using namespace std::string_literals;

std::string be(uint32_t v) { return test::bigEndian32(v); }

// The reports and ZarnGG.db hold these in table order, so Funpak comes before Aerial even though
// aerial.gg sorts first by file name.
constexpr uint32_t kFunpak = 0xf85a8ce8, kAerial = 0x3e549b7a, kZoop = 0xf397f041;  // entries 0, 4, 433
// The 8-byte header of ZarnGG.db, and each record after it is one big-endian CRC; a file headed by
// another value, as in the type 7 case, is not taken as a database.
const std::string kHeader = "ZARN" + be(5);
// Stands for an absent file, so an absent file can be compared the same way as file contents.
const std::string kNone = "<none>";

// excluded is inserted before the newline, e.g. " (14 excluded)"; the trailing blank line
// separates this line from the have line in the output.
std::string missLine(int missing, int known, const std::string& excluded = "") {
  return "You are missing " + std::to_string(missing) + " of " + std::to_string(known) +
         " known Sega Game Gear (0.999.4 BETA) ROMS" + excluded + "\n\n";
}
std::string haveLine(int have) {
  return "You have " + std::to_string(have) + " of 434 known Sega Game Gear (0.999.4 BETA) ROMS\n\n";
}

// Used to check report length: two header lines plus one line per name, e.g. 2 + 431 for the miss
// list after three finds.
size_t countLines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

struct ListRun : ::testing::Test {
  TempDir program, work;
  // Prepends the mode word, so callers pass only options.
  RunResult list(std::vector<std::string> words = {}) {
    words.insert(words.begin(), "list");
    return runProgram(program.path(), work.path(), words);
  }
  void image(const std::string& name, uint32_t crc) { writeFile(work / name, imageWithCrc(crc, 0x8000)); }
  std::string database() { return exists(program / "ZarnGG.db") ? readFile(program / "ZarnGG.db") : kNone; }
};

TEST_F(ListRun, ThreeKnownImagesWithNoEarlierState) {
  image("aerial.gg", kAerial);
  image("funpak.gg", kFunpak);
  image("zoop.gg", kZoop);
  RunResult r = list();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Unable to open ZarnGG.db\n"), std::string::npos);
  EXPECT_NE(r.out.find(missLine(431, 434) + haveLine(3)), std::string::npos);
  EXPECT_EQ(r.out.find("duplicates"), std::string::npos);
  const std::string have = readFile(work / "GGHave.txt");
  EXPECT_EQ(have, " " + haveLine(3) + "5 In 1 Funpak (UE) [!]\nAerial Assault (UE)\nZoop (UE) [!]\n");
  const std::string miss = readFile(work / "GGMiss.txt");
  EXPECT_EQ(miss.rfind(" " + missLine(431, 434) + "Aa Harimanada (J)\n", 0), 0u);
  EXPECT_EQ(countLines(miss), 2u + 431u);
  EXPECT_EQ(database(), kHeader + be(kFunpak) + be(kAerial) + be(kZoop));
  std::vector<std::string> programFiles = {programFile(), "ZarnGG.db"};
  std::sort(programFiles.begin(), programFiles.end());
  EXPECT_EQ(listNames(program.path()), programFiles);
  EXPECT_EQ(listNames(work.path()), (std::vector<std::string>{"GGHave.txt", "GGMiss.txt", "aerial.gg",
                                                              "funpak.gg", "zoop.gg"}));
}

// The second run loads ZarnGG.db, which already holds all three CRCs, so each image counts as a
// second copy: GGDupesG records 2 copies of each and the total is 3, yet nothing is a duplicate
// within this session, so no GGDupesL is written and the database does not grow.
TEST_F(ListRun, SameRunRepeatedCountsTwo) {
  image("aerial.gg", kAerial);
  image("funpak.gg", kFunpak);
  image("zoop.gg", kZoop);
  list();
  RunResult r = list();
  EXPECT_NE(r.out.find("Found ZarnGG.db, Ignoring GGHave\n"), std::string::npos);
  EXPECT_NE(r.out.find(missLine(431, 434) + haveLine(3)), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("3 duplicates in total were found (previous + this session)\n"));
  EXPECT_EQ(r.out.find("Multiple copies"), std::string::npos);
  EXPECT_EQ(readFile(work / "GGDupesG.txt"),
            "5 In 1 Funpak (UE) [!] [2 copies]\nAerial Assault (UE) [2 copies]\nZoop (UE) [!] [2 copies]\n");
  EXPECT_FALSE(exists(work / "GGDupesL.txt"));
  EXPECT_EQ(database(), kHeader + be(kFunpak) + be(kAerial) + be(kZoop));
}

// Two files with Zoop's CRC in one run: GGDupesL gains a line after its earlier text, while
// GGDupesG adds copies known from before, 2 + 1 = 3 when ZarnGG.db already held Zoop; the database
// still stores the CRC once.
TEST_F(ListRun, TwoCopiesInOneRun) {
  struct Case {
    const char* name;
    std::string before;  // ZarnGG.db before the run
    const char* dupesG;
  };
  const Case cases[] = {
      {"first run", kNone, "Zoop (UE) [!] [2 copies]\n"},
      {"known from before", kHeader + be(kZoop), "Zoop (UE) [!] [3 copies]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir program, work;
    if (c.before != kNone) writeFile(program / "ZarnGG.db", c.before);
    writeFile(work / "GGDupesL.txt", "earlier\n");
    writeFile(work / "a.gg", imageWithCrc(kZoop, 0x8000));
    writeFile(work / "b.gg", imageWithCrc(kZoop, 0x8000));
    RunResult r = runProgram(program.path(), work.path(), {"list"});
    EXPECT_TRUE(r.out.ends_with(haveLine(1) +
                                "Multiple copies of the following were found (this session):\n"
                                "Zoop (UE) [!] [2 copies]\n"
                                "1 duplicates in total were found (previous + this session)\n"));
    EXPECT_EQ(readFile(work / "GGDupesG.txt"), c.dupesG);
    EXPECT_EQ(readFile(work / "GGDupesL.txt"), "earlier\nZoop (UE) [!] [2 copies]\n");
    EXPECT_EQ(readFile(program / "ZarnGG.db"), kHeader + be(kZoop));
  }
}

// A group marked N takes 14 table names out of both counts, 434 - 14 = 420, and out of GGMiss.txt;
// with no images, no have report is written and no database is created.
TEST_F(ListRun, GroupMarkedNIsExcluded) {
  writeFile(program / "ZarnInfo.cfg", "[GG]\ntion:Other;;N\n");
  RunResult r = list();
  EXPECT_TRUE(r.out.ends_with(missLine(420, 420, " (14 excluded)")));
  const std::string miss = readFile(work / "GGMiss.txt");
  EXPECT_EQ(countLines(miss), 2u + 420u);
  EXPECT_EQ(miss.find("tion"), std::string::npos);
  EXPECT_FALSE(exists(work / "GGHave.txt"));
  EXPECT_EQ(database(), kNone);
}

// Where the counts come from at start-up, and what the run leaves in ZarnGG.db.
struct StateCase {
  const char* name;
  std::string before;    // ZarnGG.db beside the executable, or kNone
  std::string haveList;  // GGHave.txt in the start directory, or kNone
  std::vector<std::string> words;
  // Substrings that standard output must contain, and substrings it must not contain.
  std::vector<std::string> outHas, outLacks;
  // Names known after the run, zoop.gg included; the expected miss count is 434 minus this.
  int have;
  std::string after;  // ZarnGG.db after the run, or kNone
};

TEST(ListState, Table) {
  // Two names in the have report's own form: a header line starting with a space, a blank line,
  // then one name per line.
  const std::string oldList = " " + haveLine(2) + "5 In 1 Funpak (UE) [!]\nAerial Assault (UE)\n";
  // Without a database, GGHave.txt is read whatever its order or line endings; an 8-byte header
  // alone is found and makes the run ignore GGHave, leaving 1; an unknown CRC and a 2-byte
  // fragment are dropped when the file is rewritten; nodb reads GGHave but leaves ZarnGG.db as it
  // was, or absent.
  const StateCase cases[] = {
      {"have list when there is no database file",
       kNone, oldList, {},
       {"Unable to open ZarnGG.db\n"}, {"Found ZarnGG.db"},
       3, kHeader + be(kFunpak) + be(kAerial) + be(kZoop)},
      {"have list read out of order",
       kNone, "Aerial Assault (UE)\n5 In 1 Funpak (UE) [!]\n", {},
       {"Unable to open ZarnGG.db\n"}, {},
       2, kHeader + be(kAerial) + be(kZoop)},
      {"CRLF have list",
       kNone, " You have 2\r\n\r\n5 In 1 Funpak (UE) [!]\r\nAerial Assault (UE)\r\n", {},
       {}, {},
       3, kHeader + be(kFunpak) + be(kAerial) + be(kZoop)},
      {"database file of 8 bytes",
       kHeader, oldList, {},
       {"Found ZarnGG.db, Ignoring GGHave\n"}, {"Unable to open"},
       1, kHeader + be(kZoop)},
      {"database file of type 7",
       "ZARN" + be(7) + be(kFunpak), "Aerial Assault (UE)\n", {},
       {}, {"Found ZarnGG.db", "Unable to open"},
       2, kHeader + be(kAerial) + be(kZoop)},
      {"database file with an unknown record and a fragment",
       kHeader + be(0x12345678) + be(kAerial) + "\x3e\x54", oldList, {},
       {"Found ZarnGG.db, Ignoring GGHave\n"}, {},
       2, kHeader + be(kAerial) + be(kZoop)},
      {"nodb",
       kHeader + be(kAerial), "5 In 1 Funpak (UE) [!]\n", {"nodb"},
       {"NODB specified, ignoring ZarnGG.db\n", haveLine(2) + "NODB specified, ZarnGG.db NOT updated\n"},
       {"Found ZarnGG.db", "Unable to open"},
       2, kHeader + be(kAerial)},
      {"nodb quiet",
       kNone, kNone, {"nodb", "quiet"},
       {haveLine(1) + "NODB specified, ZarnGG.db NOT updated\n"}, {"ignoring"},
       1, kNone},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir program, work;
    // Each case gets fresh folders, so no state carries over between cases.
    if (c.before != kNone) writeFile(program / "ZarnGG.db", c.before);
    if (c.haveList != kNone) writeFile(work / "GGHave.txt", c.haveList);
    writeFile(work / "zoop.gg", imageWithCrc(kZoop, 0x8000));
    std::vector<std::string> words = {"list"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = runProgram(program.path(), work.path(), words);
    for (const std::string& s : c.outHas) EXPECT_NE(r.out.find(s), std::string::npos) << s;
    for (const std::string& s : c.outLacks) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
    EXPECT_NE(r.out.find(missLine(434 - c.have, 434) + haveLine(c.have)), std::string::npos) << r.out;
    // GGHave.txt is rewritten on every run, nodb included, and starts with the have line.
    EXPECT_EQ(readFile(work / "GGHave.txt").rfind(" " + haveLine(c.have), 0), 0u);
    EXPECT_EQ(exists(program / "ZarnGG.db") ? readFile(program / "ZarnGG.db") : kNone, c.after);
    // In every case, ZarnGG.db is never written into the start directory; it goes only beside the
    // executable.
    EXPECT_FALSE(exists(work / "ZarnGG.db"));
  }
}

}  // namespace
}  // namespace zarn::test
