/*
 * Tests makeDatParser on both formats. read feeds a text in pieces of a chosen size, so tokens,
 * byte order marks and entities split across feed calls before finish. Collect flattens each game
 * to one line and can refuse one by name. Tables of bad input check the line, column and expected
 * text of the first error. A shrunken DatLimits checks that each limit stops the reader with its
 * own message.
 */
#include "dat/dat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn {
namespace {

// Games as one line each: name|description|comment then per ROM
// [name size crc md5 sha1 status] with "-" for what is missing.
struct Collect : DatSink {
  DatHeader head;
  // Counts header calls, which the sink contract allows exactly once.
  int headers = 0;
  std::vector<std::string> games;
  std::string refuseGame;  // a game of this name stops the reader
  std::string header(const DatHeader& h) override {
    head = h;
    ++headers;
    return "";
  }
  std::string game(const DatGame& g) override {
    std::string s = g.name + "|" + g.description + "|" + g.comment;
    for (const DatRom& r : g.roms) {
      char crc[9];
      // %08x prints the CRC in lower case with leading zeros, so 770E95E1 in the DAT shows as
      // 770e95e1.
      std::snprintf(crc, sizeof crc, "%08x", r.crc);
      s += " [" + (r.name.empty() ? "-" : r.name) + " " + (r.hasSize ? std::to_string(r.size) : "-") + " " +
           (r.hasCrc ? crc : "-") + " " + (r.md5.empty() ? "-" : r.md5) + " " + (r.sha1.empty() ? "-" : r.sha1) +
           " " + (r.status.empty() ? "-" : r.status) + "]";
    }
    games.push_back(s);
    // With refuseGame empty no game is refused, not even one without a name.
    return g.name == refuseGame && !refuseGame.empty() ? "a game the sink takes" : "";
  }
};

// Reads `text` in pieces of `piece` bytes; the parser's error.
DatError read(const std::string& text, Collect& c, size_t piece = 1 << 20, DatLimits limits = DatLimits{}) {
  std::unique_ptr<DatParser> p = makeDatParser(c, limits);
  for (size_t at = 0; at < text.size(); at += piece)
    if (!p->feed(text.data() + at, std::min(piece, text.size() - at))) return p->error();
  // finish's result is not needed, since any error it sets is read next.
  p->finish();
  return p->error();
}

// Covers a byte order mark, declaration, doctype, CDATA, entity and character references, a
// comment, a machine element and a disk element that is passed over.
const char kLogiqx[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/dtds/datafile.dtd\">\n"
    "<datafile>\n"
    "\t<header>\n"
    "\t\t<name>Sega - Game Gear</name>\n"
    "\t\t<description><![CDATA[Sega - Game Gear & friends]]></description>\n"
    "\t\t<version>20240101-000000</version>\n"
    "\t\t<author>A &amp; B</author>\n"
    "\t</header>\n"
    "\t<!-- a comment -->\n"
    "\t<game name=\"Aladdin (Japan) &#233;\">\n"
    "\t\t<description>Aladdin (Japan)</description>\n"
    "\t\t<rom crc=\"770E95E1\" size=\"524288\" name=\"Aladdin (Japan).gg\" sha1=\"ab\" md5=\"cd\"/>\n"
    "\t</game>\n"
    "\t<machine name=\"Two\">\n"
    "\t\t<rom name=\"a.bin\" size=\"1024\" crc=\"00000001\"/>\n"
    "\t\t<rom name=\"b.bin\" status=\"nodump\"/>\n"
    "\t\t<disk name=\"cd\"/>\n"
    "\t</machine>\n"
    "</datafile>\n";

TEST(Logiqx, HeaderGamesAndRomsWhateverThePieces) {
  // The character reference in the name comes out as its UTF-8 bytes, and each ROM line lists md5
  // before sha1 whatever the attribute order.
  const std::vector<std::string> expected = {
      "Aladdin (Japan) \xC3\xA9|Aladdin (Japan)| [Aladdin (Japan).gg 524288 770e95e1 cd ab -]",
      "Two|| [a.bin 1024 00000001 - - -] [b.bin - - - - nodump]",
  };
  // One byte at a time, an odd size and the whole text at once must all give the same result.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    Collect c;
    EXPECT_TRUE(read(kLogiqx, c, piece).ok());
    EXPECT_EQ(c.games, expected);
    EXPECT_EQ(c.headers, 1);
    EXPECT_EQ(c.head.name, "Sega - Game Gear");
    EXPECT_EQ(c.head.description, "Sega - Game Gear & friends");
    EXPECT_EQ(c.head.version, "20240101-000000");
    EXPECT_EQ(c.head.author, "A & B");
  }
}

TEST(Logiqx, EntitiesDeclaredInTheDocument) {
  Collect c;
  EXPECT_TRUE(read("<!DOCTYPE datafile [<!ENTITY co \"Corp\">]>\n"
                   "<datafile><game name=\"&co; Game\"><rom crc=\"12345678\"/></game></datafile>",
                   c)
                  .ok());
  EXPECT_EQ(c.games, std::vector<std::string>{"Corp Game|| [- - 12345678 - - -]"});
  EXPECT_EQ(c.headers, 1);  // an empty header before the first game
}

TEST(Clrmamepro, HeaderGamesAndRomsWhateverThePieces) {
  // The emulator block and its nested block are read over, the second game has no name, and the
  // resource game marks one ROM nodump by a flags value and the other by a bare flag.
  const std::string text =
      "clrmamepro (\n"
      "\tname \"Sega - Game Gear\"\n"
      "\tversion 20240101\n"
      ")\n"
      "emulator ( name \"x\" nested ( a b ) )\n"
      "game (\n"
      "\tname \"Aladdin (Japan)\"\n"
      "\tdescription \"Aladdin\"\n"
      "\trom ( name \"Aladdin (Japan).gg\" size 524288 crc 770E95E1 md5 CD sha1 AB )\n"
      ")\n"
      "game ( comment \"Named by comment\" rom ( crc 00000002 ) )\n"
      "resource ( name bios rom ( name b.bin flags nodump ) rom ( name c.bin nodump ) )\n";
  // md5 and sha1 keep the case they were written in, while the CRC is parsed and printed in lower
  // case.
  const std::vector<std::string> expected = {
      "Aladdin (Japan)|Aladdin| [Aladdin (Japan).gg 524288 770e95e1 CD AB -]",
      "||Named by comment [- - 00000002 - - -]",
      "bios|| [b.bin - - - - nodump] [c.bin - - - - nodump]",
  };
  for (size_t piece : {size_t{1}, size_t{5}, size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    Collect c;
    EXPECT_TRUE(read(text, c, piece).ok());
    EXPECT_EQ(c.games, expected);
    EXPECT_EQ(c.head.name, "Sega - Game Gear");
    EXPECT_EQ(c.head.version, "20240101");
  }
}

TEST(Dat, BadInputNamesThePlaceAndWhatWasExpected) {
  struct Case {
    const char* what;
    std::string text;
    uint64_t line, column;
    std::string expected;
  };
  const Case cases[] = {
      {"empty file", "", 1, 1, "a Logiqx XML or clrmamepro DAT"},
      {"neither format", "\n  (game)", 2, 3, "a Logiqx XML or clrmamepro DAT"},
      {"binary", std::string("\0\1\2", 3), 1, 1, "a Logiqx XML or clrmamepro DAT"},
      {"unclosed element", "<datafile>\n<game name=\"a\">\n", 3, 1, "</game>"},
      {"mismatched element", "<datafile>\n<game name=\"a\"></datafile>", 2, 18, "</game>"},
      {"short XML CRC", "<datafile><game><rom crc=\"1234567\"/></game></datafile>", 1, 17,
       "a CRC of 8 hexadecimal digits"},
      {"XML CRC not hexadecimal", "<datafile><game><rom crc=\"1234567g\"/></game></datafile>", 1, 17,
       "a CRC of 8 hexadecimal digits"},
      {"XML size", "<datafile><game><rom size=\"12k\"/></game></datafile>", 1, 17, "a size in decimal digits"},
      {"not XML at all", "<datafile><game name=\"a\" name=\"b\"/></datafile>", 1, 26,
       "well-formed XML (duplicate attribute)"},
      {"external entity", "<!DOCTYPE d [<!ENTITY e SYSTEM \"/etc/passwd\">]><d>&e;</d>", 1, 45,
       "no external or parameter entity"},
      {"unclosed block", "game (\n  rom ( crc 12345678 )\n", 3, 1, ")"},
      {"no (", "game\n", 2, 1, "("},
      {"clrmamepro CRC", "game ( rom ( crc 1234 ) )", 1, 18, "a CRC of 8 hexadecimal digits"},
      {"string over a line", "game ( name \"a\nb\" )", 1, 13, "a closing \""},
      {"a value where a key stands", "game ( \"x\" )", 1, 8, "a key or )"},
      {"a block where a name stands", "game ( ) ( )", 1, 10, "the name of a block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collect sink;
    const DatError e = read(c.text, sink);
    EXPECT_EQ(e.expected, c.expected);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.column, c.column);
  }
}

TEST(Dat, SinkStopsTheReader) {
  // The game named a is refused, so in either format the reader stops before b reaches the sink.
  for (const char* text : {"<d><game name=\"a\"/><game name=\"b\"/></d>", "game ( name a ) game ( name b )"}) {
    Collect c;
    c.refuseGame = "a";
    const DatError e = read(text, c);
    EXPECT_EQ(e.expected, "a game the sink takes");
    EXPECT_EQ(c.games.size(), 1u);
  }
}

// Hostile input stops at a named limit, never by holding it all.
TEST(Dat, LimitsAreNamed) {
  // Each case trips one limit while read feeds 512-byte pieces.
  DatLimits small;
  small.maxText = 16;
  small.maxToken = 1024;
  small.maxDepth = 4;
  small.maxRomsPerGame = 2;
  small.maxGameBytes = 40;
  small.maxXmlMemory = 256 * 1024;
  small.maxBytes = 4096;
  const std::string laughs =
      "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY e \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<d a=\"&e;&e;&e;&e;\"/>";
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // In the game of many bytes each name is 15 bytes, so the counted texts reach 15, 30, then 45,
  // over 40 on the third. In the deep blocks, x, a, b and c fill four levels and opening d is the
  // fifth.
  const Case cases[] = {
      {"long XML text", "<d><header><name>" + std::string(17, 'x') + "</name></header></d>",
       "a text of at most 16 bytes"},
      {"long attribute", "<d><game name=\"" + std::string(17, 'x') + "\"/></d>", "a value of at most 16 bytes"},
      {"long word", "game ( name " + std::string(17, 'x') + " )", "a word or string of at most 16 bytes"},
      {"one giant token", "<d><!-- " + std::string(2000, 'x') + " --></d>", "a token of at most 1024 bytes"},
      {"deep nesting", "<a><b><c><d><e/></d></c></b></a>", "at most 4 nested elements"},
      {"deep blocks", "x ( a ( b ( c ( d ( ) ) ) ) )", "at most 4 nested blocks"},
      {"many ROMs", "<d><game><rom/><rom/><rom/></game></d>", "at most 2 ROMs in a game"},
      {"a game of many bytes", "game ( name 0123456789abcde rom ( name 0123456789abcde ) rom ( name 0123456789abcde ) )",
       "a game of at most 40 bytes"},
      {"entity expansion", laughs, "a DAT the XML reader can read in 262144 bytes"},
      {"a long file", "<d>" + std::string(5000, ' ') + "</d>", "a DAT of at most 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collect sink;
    EXPECT_EQ(read(c.text, sink, 512, small).expected, c.expected);
  }
}

TEST(Dat, CrcAndSizeFields) {
  uint32_t crc = 0;
  // Hex digits of either case are read.
  EXPECT_TRUE(parseDatCrc("DeadBeef", crc));
  EXPECT_EQ(crc, 0xdeadbeefu);
  // Wrong length, a 0x prefix and a trailing space are all refused.
  for (const char* bad : {"", "1234567", "123456789", "0x123456", "1234567 "}) EXPECT_FALSE(parseDatCrc(bad, crc));
  uint64_t size = 0;
  EXPECT_TRUE(parseDatSize("1050624", size));
  EXPECT_EQ(size, 1050624u);
  // Twenty digits are refused by length alone, since 19 decimal digits always fit in 64 bits.
  for (const char* bad : {"", "-1", "1k", "12345678901234567890"}) EXPECT_FALSE(parseDatSize(bad, size));
}

}  // namespace
}  // namespace zarn
