/*
 * Tests exportMessCrcFile through messExport(). Each test builds a small table and compares the
 * header, the section line and one "crc= name | year | | status" line per entry. Name cases run
 * twice on the same table: once with years and bad-dump marks taken out, and once with
 * exportWholeNames keeping them. Only the status is then still derived.
 */
#include <gtest/gtest.h>

#include "audit/audit.h"
#include "audit/test_table.h"

namespace zarn {
namespace {

using MessExport = test::SmallTable;

// The version in parentheses and the section tag both come from the default Game Gear build.
constexpr const char* kHeader =
    "# This MESS CRC file was generated from Brisvane's Zarn databases (0.999.4 BETA)\n"
    "# Please keep this notice intact if editing this file\n"
    "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
    "\n"
    "[GG]\n";

TEST_F(MessExport, HeaderAndLinesGoToTheExportStreamOnly) {
  test::Capture exportOut;
  use({"770e95e1 Aladdin (J)", "488cda3c Aladdin (J) [b1]"});
  // Given a stream, the export writes nothing to standard output or standard error.
  messExport(exportOut.stream());
  EXPECT_EQ(exportOut.text(), std::string(kHeader) +
                                  "770e95e1= Aladdin (J) |  | | \n"
                                  "488cda3c= Aladdin (J) |  | | Known Bad Dump\n");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(run.err.text(), "");
}

TEST_F(MessExport, NameYearAndStatus) {
  struct Case {
    const char* name;
    const char* years;  // "name | year | | status" under messyears
    const char* whole;  // the same under messcrc
  };
  // In "Game (1991) (E)" the "(19" sits at 5 and its ')' at 5 + 5, so the year has 4 characters.
  // Erasing from 4 for 7 characters removes " (1991)" and leaves "Game (E)". In "(19 in 1)" the
  // ')' is at 5 + 8, so "19 in 1" is taken as a 7-character year. "Game (19" has neither ')' and
  // keeps its text.
  const Case cases[] = {
      {"Aladdin (J)", "Aladdin (J) |  | | ", "Aladdin (J) |  | | "},
      {"Aladdin (J) [b1]", "Aladdin (J) |  | | Known Bad Dump",
       "Aladdin (J) [b1] |  | | Known Bad Dump"},
      {"Game (1991) (E)", "Game (E) | 1991 | | ", "Game (1991) (E) |  | | "},
      {"Game (1991-92) (E)", "Game (E) | 1991-92 | | ", "Game (1991-92) (E) |  | | "},
      {"Game (19 in 1) (E)", "Game (E) | 19 in 1 | | ", "Game (19 in 1) (E) |  | | "},
      {"Game (2000)", "Game | 2000 | | ", "Game (2000) |  | | "},
      {"Game (E) (2001)", "Game (E) | 2001 | | ", "Game (E) (2001) |  | | "},
      {"Game (2002)", "Game (2002) |  | | ", "Game (2002) |  | | "},
      // Only the first "(19" is tried; "(2000)" is not looked for then.
      {"Game (1990s Edition) (2000)", "Game (1990s Edition) (2000) |  | | ",
       "Game (1990s Edition) (2000) |  | | "},
      {"Game (19", "Game (19 |  | | ", "Game (19 |  | | "},
      {"Game (1991", "Game (1991 |  | | ", "Game (1991 |  | | "},
      {"Game (1992) (1993)", "Game (1993) | 1992 | | ", "Game (1992) (1993) |  | | "},
      // A year group that starts the name takes the space after it.
      {"(1991) Game (E)", "Game (E) | 1991 | | ", "(1991) Game (E) |  | | "},
      {"(1991)", " | 1991 | | ", "(1991) |  | | "},
      // Only the first "[b" counts; a space right before it goes with it.
      {"Game (J) [b1][b2]", "Game (J)[b2] |  | | Known Bad Dump",
       "Game (J) [b1][b2] |  | | Known Bad Dump"},
      {"Game (J) [a1][b1]", "Game (J) [a1] |  | | Known Bad Dump",
       "Game (J) [a1][b1] |  | | Known Bad Dump"},
      {"[b1] Game", " Game |  | | Known Bad Dump", "[b1] Game |  | | Known Bad Dump"},
      // A "[b" never closed runs to the end of the name.
      {"Game (J) [b1", "Game (J) |  | | Known Bad Dump", "Game (J) [b1 |  | | Known Bad Dump"},
      {"Game (J) {Preliminary}", "Game (J)  |  | | Preliminary", "Game (J)  |  | | Preliminary"},
      {"Game {Imperfect} (J)", "Game  |  | | Imperfect", "Game  |  | | Imperfect"},
      // A '{' never closed: the rest of the name is the status.
      {"Game (J) {Imperfect", "Game (J)  |  | | Imperfect", "Game (J)  |  | | Imperfect"},
      {"Game {", "Game  |  | | ", "Game  |  | | "},
      {"Game (J) [b1] {Preliminary}", "Game (J) {Preliminary} |  | | Known Bad Dump",
       "Game (J) [b1] {Preliminary} |  | | Known Bad Dump"},
      {"Game <Alt> (1991) [b1]", "Game  |  | | ", "Game  |  | | "},
      {"Game (1991) <x", "Game  | 1991 | | ", "Game (1991)  |  | | "},
      {"", " |  | | ", " |  | | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use({std::string("0a1b2c3d ") + c.name});
    // The table is unchanged between the two passes; out() returns only the new text, so the
    // header appears in each expectation.
    for (bool whole : {false, true}) {
      opt.exportWholeNames = whole;
      messExport();
      EXPECT_EQ(out(), kHeader + std::string("0a1b2c3d= ") + (whole ? c.whole : c.years) + "\n");
    }
  }
}

TEST_F(MessExport, LongNamesAndStatusKeep199Characters) {
  const std::string name(250, 'n'), status(250, 's');
  use({"00000001 " + name, "00000002 Game {" + status + "}"});
  messExport();
  // The name is cut to 199 characters before the status is taken. "Game {" uses 6 of them, which
  // leaves 193 's' characters for the status.
  EXPECT_EQ(out(), kHeader + ("00000001= " + name.substr(0, 199) + " |  | | \n") +
                       ("00000002= Game  |  | | " + status.substr(0, 193) + "\n"));
}

// With a second CRC, every entry is written twice: once under characters 0 to 7 and once under 9
// to 16, with the same rest of line.
TEST_F(MessExport, SecondCrcLinesOfTypesThreeAndSix) {
  for (SystemType type : {SystemType::Nintendo64, SystemType::PcEngine}) {
    use({"11111111 22222222 Game (1991) (J) [b1]", "33333333 44444444 Other (E)"}, type);
    messExport();
    EXPECT_EQ(out(), kHeader + std::string("11111111= Game (J) | 1991 | | Known Bad Dump\n"
                                           "22222222= Game (J) | 1991 | | Known Bad Dump\n"
                                           "33333333= Other (E) |  | | \n"
                                           "44444444= Other (E) |  | | \n"));
  }
}

// For all, "VBT4" gives mask 1|2|4|8 = 15, offset 12 reads 131072, and 8 + 4 + 6 + 16 puts "016"
// at 34 (16) and "512" at 38. For some, "V.T." gives 1|4 = 5, "8x" reads 8, "7" lands at 34 and
// 'x' at 38 reads 0. shortText reads 0 everywhere.
TEST_F(MessExport, SuffixOfTypeFifteen) {
  // Characters 8..11 hold the mask letters, 12.. a number, 34.. and 38..
  // two more.
  const std::string all =
      "1234abcd"
      "VBT4"
      "131072" +
      std::string(16, ' ') +
      "016 "
      "512 Game";
  const std::string some =
      "1234abce"
      "V.T."
      "8x" +
      std::string(20, ' ') + "7" + std::string(3, ' ') + "x";
  const std::string shortText = "1234abcf";
  use({all, some, shortText}, SystemType::Nes);
  messExport();
  EXPECT_EQ(out(), kHeader + ("1234abcd= " + all.substr(9) + " |  | |  | 131072 15 16 512\n") +
                       ("1234abce= " + some.substr(9) + " |  | |  | 8 5 7 0\n") +
                       "1234abcf=  |  | |  | 0 0 0 0\n");
}

TEST_F(MessExport, SnesBuildWritesNothing) {
  // A Snes build returns before even the header is written.
  use({"aB3!z0f1e Game (J)"}, SystemType::Snes);
  messExport();
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace zarn
