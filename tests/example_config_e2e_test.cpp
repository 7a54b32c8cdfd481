// The shipped examples/ZarnInfo.cfg, read by the built binary from beside a
// copy of it: every name of the table falls into a group, each kind of name
// lands in the folder the example's comments promise, and the groups marked
// N keep their dumps out of the miss list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "database/builtin_table.h"
#include "tests/test_support.h"

namespace zarn::test {
namespace {

const char kStats[] = "\nStats: 434 entries, 122 redumps, 6 hacks/trainers, 51 bad/overdumps\n";

std::string name(int entry) { return kBuiltinEntries[entry] + 9; }

uint32_t crcOf(const std::string& dump) {
  for (int i = 0; i < kBuiltinEntryCount; ++i)
    if (name(i) == dump) return static_cast<uint32_t>(std::stoul(std::string(kBuiltinEntries[i], 8), nullptr, 16));
  ADD_FAILURE() << "not in the table: " << dump;
  return 0;
}

struct ExampleConfig : ::testing::Test {
  TempDir program, work;
  void SetUp() override {
    writeFile(program / "ZarnInfo.cfg", readFile(std::string(ZARN_SOURCE_DIR) + "/examples/ZarnInfo.cfg"));
  }
  RunResult run(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
};

TEST_F(ExampleConfig, EveryNameFallsIntoAGroup) {
  const RunResult r = run({"audit"});
  EXPECT_EQ(r.status, 0);
  const size_t at = r.out.find(kStats);
  ASSERT_NE(at, std::string::npos) << r.out;
  // No line the loader could not read, no group over the limit, nothing
  // unmatched.
  EXPECT_EQ(r.out.substr(0, at), "Unable to open ZarnGG.db\n");
  EXPECT_EQ(r.out.substr(at + sizeof kStats - 1), "Unmatched listings in ZarnInfo.cfg\n[None found]\n \n");
}

TEST_F(ExampleConfig, SortsEachKindOfNameIntoItsFolder) {
  // A dump of each kind; the first group that matches wins, so the special
  // cases must stand before the region groups.
  const struct {
    const char* dump;
    const char* folder;
  } cases[] = {
      {"Lunar (J) [T-Eng1.0_AeonGenesis]", "Translations"},
      {"Lunar (J) [T-Eng_partial1][a1]", "Translations"},
      {"Pokemon Legends (Eternal Legend Hack)", "Hacks"},
      {"Sylvan Tale (J) [h1]", "Hacks"},
      {"Chuck Rock (JUE) [t1][o1]", "Hacks/Trainers"},
      {"Chaos 89 (PD)", "Public Domain"},
      {"BreakThru! (U) (Proto)", "Prototypes"},
      {"Battleship (UE) [b1][o1]", "Bad Dumps"},
      {"Home Alone (UE) [o1]", "Bad Dumps/Overdumps"},
      {"Lemmings (JUE) [a1][!]", "Alternates"},
      {"Sonic The Hedgehog 2 (JUE) [!]", "World"},
      {"Aladdin (UE) [!]", "USA-Europe"},
      {"Sonic The Hedgehog (JU) [!]", "Japan-USA"},
      {"Fantasy Zone (JE)", "Japan-Europe"},
      {"Aladdin (J)", "Japan"},
      {"Pete Sampras Tennis (U)", "USA"},
      {"Alien Syndrome (E)", "Europe"},
  };
  int n = 0;
  for (const auto& c : cases) writeFile(work / ("image" + std::to_string(n++) + ".gg"), imageWithCrc(crcOf(c.dump), 32768));
  const RunResult r = run({"rename", "dirs"});
  EXPECT_EQ(r.status, 0);
  for (const auto& c : cases)
    EXPECT_TRUE(exists(work / ("GGRen/" + std::string(c.folder) + "/" + c.dump + ".gg"))) << c.dump;
  EXPECT_EQ(listNames(work.path()), (std::vector<std::string>{"GGHave.txt", "GGMiss.txt", "GGRen"}));
}

TEST_F(ExampleConfig, MissListLeavesOutTheGroupsMarkedN) {
  const RunResult r = run({"list"});
  EXPECT_EQ(r.status, 0);
  // 46 bad dumps, 4 more overdumps, 2 alternates, 3 hacks, 3 trainers.
  EXPECT_NE(r.out.find("You are missing 376 of 376 known Sega Game Gear (0.999.4 BETA) ROMS (58 excluded)\n"),
            std::string::npos)
      << r.out;
  const std::string miss = readFile(work / "GGMiss.txt");
  // Translations are listed whatever else their names carry.
  std::istringstream lines(miss);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[T-") != std::string::npos) continue;
    for (const char* mark : {"[b", "[o", "[a", "[h", "[t", "Hack)"})
      EXPECT_EQ(line.find(mark), std::string::npos) << line;
  }
  EXPECT_NE(miss.find("\nLunar (J) [T-Eng_partial1][a1]\n"), std::string::npos);
  for (const char* listed : {"\nLunar (J) [T-Eng1.0_AeonGenesis]\n", "\nChaos 89 (PD)\n", "\nBreakThru! (U) (Proto)\n",
                             "\nAladdin (J)\n", "\nLemmings (JUE) [!]\n"})
    EXPECT_NE(miss.find(listed), std::string::npos) << listed;
}

}  // namespace
}  // namespace zarn::test
