#include "database/database.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace zarn {
namespace {

struct DbTest : ::testing::Test {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  RunContext& ctx = run.ctx;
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
  ASSERT_EQ(ctx.db.size(), 434);
  for (auto [i, text] : rows) {
    EXPECT_STREQ(ctx.db.entries[i], text);
    EXPECT_EQ(lookupCrcText(ctx, text, 0), i);
    EXPECT_EQ(lookupCrc(ctx, readHex(text, 8)), i);
    EXPECT_EQ(cleanEntryName(ctx, i), std::string(text + 9));
  }
}

TEST_F(DbTest, LookupsAndTheKey) {
  EXPECT_EQ(lookupCrc(ctx, 0xf397f041), 433);
  EXPECT_EQ(lookupCrc(ctx, 0xf85a8ce8), 0);
  EXPECT_EQ(lookupCrc(ctx, 0x12345678), -1);
  EXPECT_EQ(lookupCrcText(ctx, "f397f041", 0), 433);
  EXPECT_EQ(lookupCrcText(ctx, "F397F041", 0), -1);  // entries are lowercase
  EXPECT_EQ(lookupCrcText(ctx, "f397f04", 0), -1);   // shorter than eight
  EXPECT_EQ(lookupCrcText(ctx, nullptr, 0), -1);
  EXPECT_EQ(lookupCrcText(ctx, "f397f041", 434), -1);
  EXPECT_EQ(lookupCrcText(ctx, "f85a8ce8", 1), -1);  // search starts at `first`

  const uint32_t key = 0x0badf00d;
  ctx.db.xorKey = key;
  EXPECT_EQ(lookupCrc(ctx, 0xf397f041 ^ key), 433);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", 0xf397f041 ^ key);
  EXPECT_EQ(lookupCrcText(ctx, text, 0), 433);
  EXPECT_EQ(lookupCrcPrefix(ctx, text, 0), 433);
  // A value that is itself an entry's CRC wins over the keyed match.
  ctx.db.xorKey = 0xf397f041 ^ 0xf85a8ce8;
  EXPECT_EQ(lookupCrc(ctx, 0xf397f041), 433);
}

TEST(Base85, DecodeAndEncode) {
  EXPECT_EQ(decodeBase85("00010"), 85u);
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
  ctx.system = withSystemType(kGameGear, 3);
  parseTable(ctx, n64);
  EXPECT_EQ(lookupCrc(ctx, 0x22222222), 0);
  EXPECT_EQ(lookupCrcText(ctx, "44444444", 0), 1);
  EXPECT_EQ(entryName(ctx, 0), "Game <beta> (U) {x}");
  EXPECT_EQ(cleanEntryName(ctx, 0), "Game  (U) ");
  ctx.db.xorKey = 1;
  EXPECT_EQ(lookupCrcText(ctx, "33333332", 0), -1);  // no key retry for these types
  EXPECT_EQ(lookupCrc(ctx, 0x33333332), 1);          // but the value lookup retries

  ctx.system = withSystemType(kGameGear, 10);
  static const char* const a78[] = {"aaaaaaaa Name {unclosed rest"};
  parseTable(ctx, a78);
  EXPECT_EQ(cleanEntryName(ctx, 0), "Name ");  // an open group drops the rest

  // Type 7: nine-character texts, five base-85 digits decoded.
  static const char* const snes[] = {"00010abcd Snes Game (U)", "00010ef01 Snes Game (U) [a1]"};
  ctx.system = withSystemType(kGameGear, 7);
  ctx.db.xorKey = 0;
  parseTable(ctx, snes);
  EXPECT_EQ(ctx.db.entryCrc[0], 85u);
  EXPECT_EQ(lookupCrcText(ctx, "00010ef01", 0), 1);
  EXPECT_EQ(lookupCrcText(ctx, "00010ffff", 0), -1);
  EXPECT_EQ(lookupCrcPrefix(ctx, "00010ffff", 0), 0);
  EXPECT_EQ(entryName(ctx, 1), "Snes Game (U) [a1]");
}

TEST_F(DbTest, StatisticsLine) {
  printDatabaseStats(ctx);
  EXPECT_EQ(run.out.text(), "\nStats: 434 entries, 122 redumps, 6 hacks/trainers, 51 bad/overdumps\n");
  static const char* const small[] = {"00000001 ZZZ_A [!] [h1]", "00000002 B Hack) [o1]"};
  parseTable(ctx, small);
  printDatabaseStats(ctx);
  EXPECT_NE(run.out.text().find("\nStats: 2 entries (1 unclassed), 1 redumps, 2 hacks/trainers, 1 bad/overdumps\n"),
            std::string::npos);
  ctx.opt.exportMode = 1;
  const size_t before = run.out.text().size();
  printDatabaseStats(ctx);
  EXPECT_EQ(run.out.text().size(), before);
}

}  // namespace
}  // namespace zarn
