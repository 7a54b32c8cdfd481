/*
 * Checks the table that the test run loads against known rows and covers the lookups, the XOR key,
 * base 85, other types' columns and the statistics line. The fixture's db refers to the run's
 * table, so a parseTable call replaces it for the rest of that test.
 */
#include "database/database.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

// Members initialize in declaration order, so the directory exists before the run is built from
// its path, and db binds only after run.
struct DbTest : ::testing::Test {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  Database& db = run.db;
};

TEST_F(DbTest, TellingRows) {
  const std::pair<int, const char*> rows[] = {
      {0, "f85a8ce8 5 In 1 Funpak (UE) [!]"},
      {3, "899515d0 Aerial Assault (UE) [a1]"},
      {4, "3e549b7a Aerial Assault (UE)"},
      {33, "d8342782 Battleship (UE) [b1][o1]"},
      {50, "820ceb2c Chaos 89 (PD)"},
      {169, "51548f61 Lemmings (JUE) [a1][!]"},
      {177, "208f0f87 Lunar (J) [T-Eng_partial1]"},
      {248, "a1365ae0 Paperboy (JUE) [t1]"},
      {268, "7c5cd4a4 Pokemon Legends (Eternal Legend Hack)"},
      {373, "58e56238 Sylvan Tale (J) [h1]"},
      {433, "f397f041 Zoop (UE) [!]"},
  };
  ASSERT_EQ(db.size(), 434);
  // Each row must round-trip: its text and its CRC value both lead back to the same entry, and
  // because square brackets are not groups, its clean name is everything after the CRC and the
  // space.
  for (auto [i, text] : rows) {
    EXPECT_STREQ(db.entries[i], text);
    EXPECT_EQ(lookupCrcText(db, text, 0), i);
    EXPECT_EQ(lookupCrc(db, readHex(text, 8)), i);
    EXPECT_EQ(cleanEntryName(db, i), std::string(text + 9));
  }
}

TEST_F(DbTest, LookupsAndTheKey) {
  EXPECT_EQ(lookupCrc(db, 0xf397f041), 433);
  EXPECT_EQ(lookupCrc(db, 0xf85a8ce8), 0);
  EXPECT_EQ(lookupCrc(db, 0x12345678), -1);
  EXPECT_EQ(lookupCrcText(db, "f397f041", 0), 433);
  EXPECT_EQ(lookupCrcText(db, "F397F041", 0), -1);  // entries are lowercase
  EXPECT_EQ(lookupCrcText(db, "f397f04", 0), -1);   // shorter than eight
  EXPECT_EQ(lookupCrcText(db, nullptr, 0), -1);
  EXPECT_EQ(lookupCrcText(db, "f397f041", 434), -1);
  // Entry 0 is the only one with this CRC, so starting at 1 finds nothing.
  EXPECT_EQ(lookupCrcText(db, "f85a8ce8", 1), -1);  // search starts at `first`

  const uint32_t key = 0x0badf00d;
  db.xorKey = key;
  EXPECT_EQ(lookupCrc(db, 0xf397f041 ^ key), 433);
  const std::string text = format("%08x", 0xf397f041 ^ key);
  // No entry's own CRC equals this text, so only the retry with the key XORed back reaches entry
  // 433.
  EXPECT_EQ(lookupCrcText(db, text.c_str(), 0), 433);
  EXPECT_EQ(lookupCrcPrefix(db, text.c_str(), 0), 433);
  // A value that is itself an entry's CRC wins over the keyed match.
  db.xorKey = 0xf397f041 ^ 0xf85a8ce8;
  // With this key the retry would reach entry 0, but the plain match on 433 comes first.
  EXPECT_EQ(lookupCrc(db, 0xf397f041), 433);
}

TEST(Base85, DecodeAndEncode) {
  EXPECT_EQ(decodeBase85("00010"), 85u);
  // 85 to the fifth minus one is 4437053124, which less 2 to the 32nd leaves 142085828.
  EXPECT_EQ(decodeBase85("!!!!!"), 142085828u);  // wraps at 32 bits
  EXPECT_EQ(decodeBase85("0000~"), 0u);           // outside the alphabet adds 0
  EXPECT_EQ(encodeBase85(85), "00010");
  EXPECT_EQ(encodeBase85(84), "0000!");
  EXPECT_EQ(encodeBase85(0), "00000");
  for (uint32_t v : {1u, 7225u, 0xdeadbeefu, 0xffffffffu}) EXPECT_EQ(decodeBase85(encodeBase85(v).c_str()), v);
}

TEST_F(DbTest, OtherTypesColumns) {
  // Types 3 and 6: a second CRC column, the name after it.
  static const char* const n64[] = {"11111111 22222222 Game <beta> (U) {x}", "33333333 44444444 Other"};
  parseTable(db, SystemType::Nintendo64, n64);
  // Found through the second column, since no first CRC is 0x22222222.
  EXPECT_EQ(lookupCrc(db, 0x22222222), 0);
  EXPECT_EQ(lookupCrcText(db, "44444444", 0), 1);
  EXPECT_EQ(entryName(db, 0), "Game <beta> (U) {x}");
  // Both groups go but the spaces around them stay.
  EXPECT_EQ(cleanEntryName(db, 0), "Game  (U) ");
  db.xorKey = 1;
  EXPECT_EQ(lookupCrcText(db, "33333332", 0), -1);  // no key retry for these types
  // 0x33333332 XOR 1 is 0x33333333, entry 1's first CRC.
  EXPECT_EQ(lookupCrc(db, 0x33333332), 1);          // but the value lookup retries

  static const char* const a78[] = {"aaaaaaaa Name {unclosed rest"};
  parseTable(db, SystemType::Atari7800, a78);
  EXPECT_EQ(cleanEntryName(db, 0), "Name ");  // an open group drops the rest

  // Type 7: nine-character texts, five base-85 digits decoded.
  static const char* const snes[] = {"00010abcd Snes Game (U)", "00010ef01 Snes Game (U) [a1]"};
  db.xorKey = 0;
  parseTable(db, SystemType::Snes, snes);
  // The leading "00010" decodes to 1 times 85.
  EXPECT_EQ(db.entryCrc[0], 85u);
  EXPECT_EQ(lookupCrcText(db, "00010ef01", 0), 1);
  EXPECT_EQ(lookupCrcText(db, "00010ffff", 0), -1);
  EXPECT_EQ(lookupCrcPrefix(db, "00010ffff", 0), 0);
  EXPECT_EQ(entryName(db, 1), "Snes Game (U) [a1]");
}

TEST_F(DbTest, StatisticsLine) {
  printDatabaseStats(db, run.out.stream());
  EXPECT_EQ(run.out.text(), "\nStats: 434 entries, 122 redumps, 6 hacks/trainers, 51 bad/overdumps\n");
  // Entry 0 counts as unclassed, redump and hack, and entry 1 as hack and bad.
  static const char* const small[] = {"00000001 ZZZ_A [!] [h1]", "00000002 B Hack) [o1]"};
  parseTable(db, SystemType::GameGear, small);
  printDatabaseStats(db, run.out.stream());
  // Searched for rather than compared whole, as the earlier stats line may come before it.
  EXPECT_NE(run.out.text().find("\nStats: 2 entries (1 unclassed), 1 redumps, 2 hacks/trainers, 1 bad/overdumps\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zarn
