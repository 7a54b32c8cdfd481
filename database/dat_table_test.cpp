/*
 * Tests DAT tables loaded from files written to a temporary directory through the Loaded helper.
 * The shared kDat has a game for each naming rule and a ROM for each reason a ROM is left out.
 * Further tests cover limits and their reported places, published and example DATs in both
 * formats, CRC lookups compared with a plain scan, and fixdats read back through the DAT reader.
 */
#include "database/dat_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/fixdat.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::TempDir;
using test::writeFile;

// Copies each entry's C string, so the comparisons below see text rather than pointers.
std::vector<std::string> entriesOf(const DatTable& t) { return {t.entries.begin(), t.entries.end()}; }

// dir and disk are members built before the body runs, so the file can be written and loaded in
// the constructor; the type defaults to GameGear.
struct Loaded {
  TempDir dir;
  RealDisk disk;
  DatTableLoad load;
  Loaded(const std::string& text, SystemType type = SystemType::GameGear, DatTableLimits limits = DatTableLimits{}) {
    writeFile(dir / "x.dat", text);
    load = loadDatTable(disk, dir / "x.dat", "x.dat", type, DatLimits{}, limits);
  }
};

// Expected entries in order: One by game name, then by description and by comment, then "disk A"
// and "disk B" as stems of a multi-ROM game. none.bin has no CRC, nd.bin is a nodump, big.bin is
// too large, Again repeats 0000000A, and the last game has no name, giving one of each reason.
const char kDat[] =
    "<datafile><header><name>GG</name><version>1</version></header>\n"
    "<game name=\"One\"><description>One desc</description><rom name=\"one.gg\" size=\"1024\" crc=\"0000000A\"/></game>\n"
    "<game name=\"\"><description>By description</description><rom crc=\"0000000b\"/></game>\n"
    "<game><comment>By comment</comment><rom crc=\"0000000c\"/></game>\n"
    "<game name=\"Multi\"><rom name=\"disk A.bin\" crc=\"0000000d\" md5=\"0123456789ABCDEF0123456789abcdef\" "
    "sha1=\"0123456789abcdef0123456789abcdef01234567\"/>"
    "<rom name=\"disk B.bin\" crc=\"0000000e\"/><rom name=\"none.bin\"/><rom name=\"nd.bin\" status=\"nodump\"/>"
    "<rom name=\"big.bin\" size=\"1050625\" crc=\"0000000f\"/></game>\n"
    "<game name=\"Again\"><rom crc=\"0000000A\"/></game>\n"
    "<game><rom crc=\"00000010\"/></game>\n"
    "</datafile>\n";

TEST(DatTable, EntriesNamesAndWhatIsLeftOut) {
  Loaded l(kDat);
  ASSERT_TRUE(l.load.table) << l.load.failure;
  const DatTable& t = *l.load.table;
  // The uppercase CRC 0000000A appears in lowercase because keepEntry writes its own digits.
  EXPECT_EQ(entriesOf(t), (std::vector<std::string>{"0000000a One", "0000000b By description", "0000000c By comment",
                                                   "0000000d disk A", "0000000e disk B"}));
  EXPECT_EQ(t.sizes, (std::vector<uint32_t>{1024, 0, 0, 0, 0}));
  EXPECT_EQ(t.header.name, "GG");
  EXPECT_EQ(t.stem, "x");
  // Each reason counts once, and the lines follow the fixed order of leftOutLines.
  EXPECT_EQ(leftOutLines(t), (std::vector<std::string>{"1 entries of x.dat left out: no CRC",
                                                       "1 entries of x.dat left out: nodump",
                                                       "1 entries of x.dat left out: larger than any accepted image",
                                                       "1 entries of x.dat left out: no name",
                                                       "1 entries of x.dat left out: CRC of an earlier entry"}));
}

TEST(DatTable, TypesWithASecondColumnAndTheBase85Type) {
  Loaded n64(kDat, SystemType::Nintendo64);
  ASSERT_TRUE(n64.load.table);
  EXPECT_EQ(std::string(n64.load.table->entries[0]), "0000000a 0000000a One");
  Database db;
  useDatTable(db, SystemType::Nintendo64, n64.load.table);
  EXPECT_EQ(cleanEntryName(db, 0), "One");
  // With the N64 second column the entries keep their order, so CRC 0xd is the fourth entry, index
  // 3.
  EXPECT_EQ(lookupCrc(db, 0xd), 3);
  EXPECT_EQ(lookupCrcText(db, "0000000e", 0), 4);

  Loaded snes(kDat, SystemType::Snes);
  EXPECT_FALSE(snes.load.table);
  EXPECT_EQ(snes.load.failure, "Bad DAT x.dat: expected a system keyed by the CRC-32 (type 7 is not)");
}

TEST(DatTable, RefusedWithTheReasonAndItsPlace) {
  DatTableLimits small;
  small.maxEntries = 2;
  const std::string three = "game ( rom ( crc 00000001 ) name a )\ngame ( name b rom ( crc 00000002 ) )\n"
                            "game ( name c rom ( crc 00000003 ) )\n";
  EXPECT_EQ(Loaded(three, SystemType::GameGear, small).load.failure,
            "Bad DAT x.dat, line 3, column 36: expected at most 2 entries");
  small = DatTableLimits{};
  small.maxTextBytes = 20;
  EXPECT_EQ(Loaded(three, SystemType::GameGear, small).load.failure,
            "Bad DAT x.dat, line 2, column 36: expected at most 20 bytes of names");
  EXPECT_EQ(Loaded("<datafile><game name=\"a\"><rom name=\"a\"/></game></datafile>").load.failure,
            "Bad DAT x.dat: expected at least one ROM with a CRC");
  TempDir dir;
  RealDisk disk;
  EXPECT_EQ(loadDatTable(disk, dir / "none.dat", "none.dat", SystemType::GameGear).failure,
            "Cannot read DAT none.dat: No such file or directory");
}

// DATs as their makers publish them (tests/fixtures/dats/SOURCES.md).
TEST(DatTable, PublishedDats) {
  RealDisk disk;
  const std::string dir = std::string(ZARN_SOURCE_DIR) + "/tests/fixtures/dats/";
  DatTableLoad logiqx = loadDatTable(disk, dir + "igir-one.dat", "igir-one.dat", SystemType::GameGear);
  ASSERT_TRUE(logiqx.table) << logiqx.failure;
  EXPECT_EQ(entriesOf(*logiqx.table),
            (std::vector<std::string>{"00000000 Empty", "cd28cc98 Missing", "b22c9747 Foobar", "370517b5 Fizzbuzz",
                                      "7ee77289 Lorem Ipsum", "f817a89f One", "ff46c5d8 Three", "1cf3ca74 Four",
                                      "3e5daf67 Five"}));
  EXPECT_EQ(logiqx.table->sizes, (std::vector<uint32_t>{0, 8, 7, 9, 203, 4, 6, 5, 5}));
  EXPECT_EQ(leftOutLines(*logiqx.table),
            std::vector<std::string>{"2 entries of igir-one.dat left out: CRC of an earlier entry"});
  EXPECT_EQ(logiqx.table->header.version, "20220705");

  DatTableLoad text = loadDatTable(disk, dir + "Entex - Adventure Vision.dat", "av.dat", SystemType::GameGear);
  ASSERT_TRUE(text.table) << text.failure;
  EXPECT_EQ(entriesOf(*text.table),
            (std::vector<std::string>{"3e280096 Defender (USA, Europe)", "c70d4028 Space Force (USA, Europe)",
                                      "b6045c9e Super Cobra (USA, Europe)", "33a23eba Turtles (USA, Europe)"}));
  EXPECT_EQ(text.table->header.name, "Entex - Adventure Vision");
  EXPECT_EQ(text.table->header.version, "2025.04.18");
  EXPECT_EQ(text.table->stem, "Entex - Adventure Vision");
  EXPECT_EQ(text.table->sha1(3), "88748cf4080646e0a2f115a7f6e6001916314816");
  EXPECT_EQ(text.table->md5(3), "3e7a1ce7b7d69fecd67792a375864759");
  EXPECT_EQ(text.table->romName(3), "Turtles (USA, Europe).bin");
  EXPECT_EQ(text.table->gameName(text.table->roms[3].game), "Turtles (USA, Europe)");

  // A preservation group's DAT of 3,953 ROMs: the 1,752 larger than a
  // cartridge image are counted out, entities read, a two-ROM game gives
  // the name of the ROM that is kept.
  const std::string snesFile = "Nintendo - Super Nintendo Entertainment System (20240317-134803).dat";
  DatTableLoad snes = loadDatTable(disk, dir + snesFile, "snes.dat", SystemType::GameGear);
  ASSERT_TRUE(snes.table) << snes.failure;
  EXPECT_EQ(snes.table->header.name, "Nintendo - Super Nintendo Entertainment System");
  EXPECT_EQ(snes.table->header.version, "20240317-134803");
  EXPECT_EQ(leftOutLines(*snes.table),
            std::vector<std::string>{"1752 entries of snes.dat left out: larger than any accepted image"});
  const std::vector<std::string> entries = entriesOf(*snes.table);
  ASSERT_EQ(entries.size(), 2201u);
  EXPECT_EQ(entries.front(), "f0810694 3-jigen Kakutou Ballz (Japan)");
  EXPECT_EQ(entries.back(), "09f6f778 Vegas Stakes (USA) (Beta)");
  for (const char* entry : {"6c852ef3 Tetris & Dr. Mario (USA)", "672ebf39 Ren & Stimpy Show, The - Buckeroo$! (USA)",
                            "ffdb34f7 Mortal Kombat (Europe) (Rev 1) (Patch ROM)"})
    EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
}

// The example DATs of examples/ give one table in either format.
TEST(DatTable, ExampleDatsInBothFormats) {
  RealDisk disk;
  const std::string dir = std::string(ZARN_SOURCE_DIR) + "/examples/";
  DatTableLoad xml = loadDatTable(disk, dir + "gamegear.dat", "gamegear.dat", SystemType::GameGear);
  DatTableLoad text = loadDatTable(disk, dir + "gamegear-clrmamepro.dat", "c.dat", SystemType::GameGear);
  ASSERT_TRUE(xml.table && text.table) << xml.failure << text.failure;
  EXPECT_EQ(entriesOf(*xml.table), (std::vector<std::string>{"770e95e1 Aladdin (Japan)", "f3ca6676 Columns (Japan)",
                                                           "95a18ec7 Sonic The Hedgehog 2 (World)"}));
  EXPECT_EQ(entriesOf(*text.table), entriesOf(*xml.table));
  EXPECT_EQ(text.table->sizes, xml.table->sizes);
  EXPECT_EQ(text.table->header.name, xml.table->header.name);
  EXPECT_EQ(text.table->header.version, xml.table->header.version);
  EXPECT_EQ(xml.table->leftOut.nodump, 1u);
  EXPECT_EQ(text.table->leftOut.nodump, 1u);
}

// Lookups through the index give what a pass over the table gives: the
// lowest entry, the key retry, texts that are not lowercase hexadecimal.
TEST(DatTable, IndexAnswersAsAPassOverTheTable) {
  // The fixed seed and only 64 CRC values for 300 entries make repeats certain, so lookups must
  // return the lowest index. Values 64 to 79 have no entry even after an XOR with 5, so the plain
  // scan gives -1 for them.
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08x n%d", static_cast<unsigned>(random() % 64), i);
    texts.push_back(buf);
  }
  texts.push_back("0000001G odd");
  texts.push_back("0000001 short");
  texts.push_back("ABCDEF01 upper");
  std::vector<const char*> entries;
  // The pointers point into `texts`, which is not changed after this point.
  for (const std::string& t : texts) entries.push_back(t.c_str());
  for (uint32_t key : {0u, 5u}) {
    Database db;
    parseTable(db, SystemType::GameGear, entries);
    db.xorKey = key;
    // The plain scan compares the first eight characters. For the retry it formats the CRC XOR the
    // key in lowercase, and it skips the retry for key 0 or text shorter than eight characters.
    auto naiveText = [&](const std::string& text, int first) {
      for (int pass = 0; pass < 2; ++pass) {
        std::string t = text;
        if (pass == 1) {
          if (key == 0 || text.size() < 8) break;
          char buf[9];
          std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(readHex(text.c_str(), 8) ^ key));
          t = buf;
        }
        for (int i = first; i < db.size(); ++i)
          if (t.size() >= 8 && std::strlen(db.entries[i]) >= 8 && std::strncmp(db.entries[i], t.c_str(), 8) == 0)
            return i;
      }
      return -1;
    };
    for (uint32_t v = 0; v < 80; ++v) {
      int naive = -1;
      for (int i = 0; i < db.size() && naive < 0; ++i)
        if (db.entryCrc[i] == v) naive = i;
      for (int i = 0; i < db.size() && naive < 0 && key; ++i)
        if (db.entryCrc[i] == (v ^ key)) naive = i;
      EXPECT_EQ(lookupCrc(db, v), naive) << v;
      char text[9];
      std::snprintf(text, sizeof text, "%08x", v);
      for (int first : {0, 100, 299}) EXPECT_EQ(lookupCrcText(db, text, first), naiveText(text, first)) << v;
    }
    for (const char* odd : {"0000001G", "0000001", "ABCDEF01", "0000001g"})
      EXPECT_EQ(lookupCrcText(db, odd, 0), naiveText(odd, 0)) << odd;
  }
}

TEST(DatTable, SizesNamesAndStateFile) {
  Loaded l(kDat);
  Database db;
  useDatTable(db, SystemType::GameGear, l.load.table);
  // Entry 0 has size 1024 from the DAT; entry 1 has none, so any size fits.
  EXPECT_TRUE(sizeFits(db, 0, 1024));
  EXPECT_FALSE(sizeFits(db, 0, 2048));
  EXPECT_TRUE(sizeFits(db, 1, 2048));  // no size given
  EXPECT_EQ(tableName(db, kGameGear), "GG");
  EXPECT_EQ(tableVersion(db, kGameGear), "1");
  // The state file name takes the DAT's stem "x"; the built-in table gives one without it.
  EXPECT_EQ(stateFileName(db, kGameGear), "ZarnGG-x.db");
  Database builtin;
  parseTable(builtin, SystemType::GameGear, {});
  EXPECT_TRUE(sizeFits(builtin, 0, 12345));
  EXPECT_EQ(tableName(builtin, kGameGear), "Sega Game Gear");
  EXPECT_EQ(stateFileName(builtin, kGameGear), "ZarnGG.db");
}

// The fixdat, read back by the DAT reader: the missing entries under their
// games, with what the DAT gave of each.
TEST(Fixdat, ReadBackByTheDatReader) {
  Loaded l(kDat + std::string("<!-- -->"));
  std::string withOdd = kDat;
  // The game name gets entities and a UTF-8 character, so the read-back shows decoded text written
  // again as XML and read once more.
  withOdd.replace(withOdd.find("name=\"One\""), 10, "name=\"A &amp; &lt;B&gt; \xC3\xA9\"");
  Loaded odd(withOdd);
  Database db;
  useDatTable(db, SystemType::GameGear, odd.load.table);
  // Entries 0, 3 and 4 are missing. The fixdat's table therefore holds One, disk A and disk B, and
  // its MD5 comes back in lowercase from the uppercase input.
  const std::vector<bool> missing = {true, false, false, true, true};
  TempDir dir;
  writeFile(dir / "fix.dat", fixdatText(db, kGameGear, missing));
  RealDisk disk;
  DatTableLoad back = loadDatTable(disk, dir / "fix.dat", "fix.dat", SystemType::GameGear);
  ASSERT_TRUE(back.table) << back.failure;
  const DatTable& t = *back.table;
  EXPECT_EQ(t.header.name, "GG fixdat");
  EXPECT_EQ(t.header.version, "1");
  EXPECT_EQ(t.header.description, "fixdat of x.dat: the 3 entries missing");
  EXPECT_EQ(entriesOf(t), (std::vector<std::string>{"0000000a A & <B> \xC3\xA9", "0000000d disk A", "0000000e disk B"}));
  EXPECT_EQ(t.sizes, (std::vector<uint32_t>{1024, 0, 0}));
  EXPECT_EQ(t.md5(1), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(t.sha1(1), "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(t.md5(0), "");
  EXPECT_EQ(t.romName(0), "one.gg");
  EXPECT_EQ(t.romName(1), "disk A.bin");
  EXPECT_EQ(t.gameName(t.roms[2].game), "Multi");
  EXPECT_EQ(t.gameDescription(t.roms[0].game), "One desc");
}

// The name holds a control byte and a byte invalid in UTF-8, and the test expects each to be
// written as U+FFFD.
TEST(Fixdat, TextThatXmlCannotHoldIsReplaced) {
  Loaded l("game ( name \"a\x01\xff\" rom ( crc 00000001 ) )");
  Database db;
  useDatTable(db, SystemType::GameGear, l.load.table);
  const std::string x = fixdatText(db, kGameGear, {true});
  EXPECT_NE(x.find("<game name=\"a\xEF\xBF\xBD\xEF\xBF\xBD\">"), std::string::npos) << x;
}

}  // namespace
}  // namespace zarn
