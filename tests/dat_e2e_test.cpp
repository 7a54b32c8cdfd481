// Runs of the built binary against a DAT named by a DAT= line of
// ZarnInfo.cfg: every mode, both formats, zipped, the two state files side
// by side, the fixdat, and every DAT that is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

constexpr uint32_t kAlpha = 0x11111111, kBeta = 0x22222222, kGamma = 0x33333333, kDelta = 0x44444444;
constexpr uint32_t kAladdin = 0x770e95e1;  // in the built-in table as "Aladdin (J)"
constexpr size_t kSize = 0x8000;

bool haveZip() { return std::system("command -v zip >/dev/null 2>&1") == 0; }

// Four games: one with an entity and a name no file system takes, one of
// two ROMs, one with a size that no image here has, and the built-in
// table's Aladdin under a DAT name; a ROM without CRC, a nodump, a CRC
// listed twice.
const std::string kLogiqx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/dtds/datafile.dtd\">\n"
    "<datafile>\n"
    "\t<header>\n\t\t<name>Sega - Game Gear</name>\n\t\t<version>20240101-000000</version>\n\t</header>\n"
    "\t<game name=\"Alpha: Tom &amp; Jerry? (Japan)\">\n"
    "\t\t<description>Alpha</description>\n"
    "\t\t<rom name=\"Alpha.gg\" size=\"32768\" crc=\"11111111\" sha1=\"0123\"/>\n"
    "\t</game>\n"
    "\t<machine name=\"Two Parts\">\n"
    "\t\t<rom name=\"Beta Part.gg\" size=\"32768\" crc=\"22222222\"/>\n"
    "\t\t<rom name=\"Gamma Part.gg\" crc=\"33333333\"/>\n"
    "\t\t<rom name=\"Missing.gg\" status=\"nodump\"/>\n"
    "\t</machine>\n"
    "\t<game name=\"Sized\"><rom name=\"Sized.gg\" size=\"65536\" crc=\"44444444\"/></game>\n"
    "\t<game name=\"Aladdin (Japan)\"><rom name=\"Aladdin (Japan).gg\" crc=\"770e95e1\"/></game>\n"
    "\t<game name=\"No CRC\"><rom name=\"x.gg\" size=\"32768\"/></game>\n"
    "\t<game name=\"Twice\"><rom name=\"t.gg\" crc=\"11111111\"/></game>\n"
    "</datafile>\n";

const std::string kLeftOut =
    "entries of %s left out: no CRC\n1 entries of %s left out: nodump\n1 entries of %s left out: CRC of an "
    "earlier entry\n";

const std::string kClrmamepro =
    "clrmamepro (\n\tname \"GG text\"\n\tversion 7\n)\n\n"
    "game (\n\tname \"Alpha <text>\"\n\trom ( name \"Alpha.gg\" size 32768 crc 11111111 )\n)\n"
    "game (\n\tcomment \"Beta by comment.\"\n\trom ( crc 22222222 )\n)\n";

std::string have(int n, int of, const std::string& name = "Sega - Game Gear (20240101-000000)") {
  return "You have " + std::to_string(n) + " of " + std::to_string(of) + " known " + name + " ROMS\n\n";
}

struct DatRun : ::testing::Test {
  TempDir program, work;
  void config(const std::string& datLine, const std::string& more = "") {
    writeFile(program / "ZarnInfo.cfg", "[GG]\n" + more + datLine + "\n");
  }
  void image(const std::string& name, uint32_t crc, size_t size = kSize) {
    writeFile(work / name, imageWithCrc(crc, size));
  }
  RunResult zarn(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
  std::string leftOut(const std::string& file) {
    std::string s = "1 " + kLeftOut;
    for (size_t at; (at = s.find("%s")) != std::string::npos;) s.replace(at, 2, shownPath(file));
    return s;
  }
};

TEST_F(DatRun, ListAgainstALogiqxDat) {
  writeFile(program / "gg.dat", kLogiqx);
  config("DAT=gg.dat");
  image("a.gg", kAlpha);
  image("b.gg", kBeta);
  image("sized.gg", kDelta);  // the DAT gives another size: not known
  const RunResult r = zarn({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(leftOut(program / "gg.dat") + "Unable to open ZarnGG-gg.db\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Stats: 5 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("You are missing 3 of 5 known Sega - Game Gear (20240101-000000) ROMS\n\n" +
                              have(2, 5)))
      << r.out;
  EXPECT_EQ(readFile(work / "GGHave.txt"), " " + have(2, 5) + "Alpha: Tom & Jerry? (Japan)\nBeta Part\n");
  EXPECT_EQ(readFile(work / "GGMiss.txt"),
            " You are missing 3 of 5 known Sega - Game Gear (20240101-000000) ROMS\n\nGamma Part\nSized\n"
            "Aladdin (Japan)\n");
  const std::string fixdat = readFile(work / "GGMiss.dat");
  EXPECT_NE(fixdat.find("<name>Sega - Game Gear fixdat</name>"), std::string::npos) << fixdat;
  EXPECT_NE(fixdat.find("\t<game name=\"Two Parts\">\n\t\t<description>Two Parts</description>\n"
                        "\t\t<rom name=\"Gamma Part.gg\" crc=\"33333333\"/>\n\t</game>\n"),
            std::string::npos)
      << fixdat;
  EXPECT_NE(fixdat.find("<rom name=\"Sized.gg\" size=\"65536\" crc=\"44444444\"/>"), std::string::npos);
  EXPECT_EQ(readFile(program / "ZarnGG-gg.db"), "ZARN" + bigEndian32(5) + bigEndian32(kAlpha) + bigEndian32(kBeta));
  EXPECT_FALSE(exists(program / "ZarnGG.db"));
}

// Members of an archive that is not read count by their directory CRC, and
// by their size where the DAT gives one; a member taken by its CRC alone is
// held to the size too.
TEST_F(DatRun, ArchiveMembersByDirectoryCrcAndSize) {
  if (!haveZip()) GTEST_SKIP() << "zip is not installed";
  writeFile(program / "gg.dat", kLogiqx);
  config("DAT=gg.dat");
  TempDir src;
  writeFile(src / "gamma.gg", imageWithCrc(kGamma, kSize));   // no size in the DAT
  writeFile(src / "delta.gg", imageWithCrc(kDelta, kSize));   // the DAT says 65536
  writeFile(src / "beta.bin", imageWithCrc(kBeta, kSize));    // known by its CRC alone
  writeFile(src / "sized.bin", imageWithCrc(kDelta, kSize));  // ... but not at this size
  ASSERT_EQ(std::system(("cd '" + src.path() + "' && zip -q two.zip gamma.gg delta.gg && zip -q one.zip beta.bin && "
                         "zip -q other.zip sized.bin").c_str()),
            0);
  for (const char* z : {"two.zip", "one.zip", "other.zip"}) writeFile(work / z, readFile(src / z));
  const RunResult r = zarn({"list"});
  EXPECT_EQ(readFile(work / "GGHave.txt"), " " + have(2, 5) + "Beta Part\nGamma Part\n") << r.out;
  EXPECT_NE(r.out.find("NO Sega Game Gear ROMS found in other.zip"), std::string::npos) << r.out;
}

// A run against the built-in table and one against the DAT keep their own
// state files; neither drops the other's records.
TEST_F(DatRun, TwoStateFilesSideBySide) {
  writeFile(program / "gg.dat", kLogiqx);
  image("aladdin.gg", kAladdin);
  image("a.gg", kAlpha);
  EXPECT_NE(zarn({"list"}).out.find(have(1, 434, "Sega Game Gear (0.999.4 BETA)")), std::string::npos);
  config("DAT=gg.dat");
  EXPECT_NE(zarn({"list"}).out.find(have(2, 5)), std::string::npos);
  std::remove((work / "a.gg").c_str());
  std::remove((work / "aladdin.gg").c_str());
  std::remove((work / "GGHave.txt").c_str());
  EXPECT_NE(zarn({"list"}).out.find(have(2, 5)), std::string::npos);  // from ZarnGG-gg.db
  config("");
  const RunResult builtin = zarn({"list"});
  EXPECT_NE(builtin.out.find("Found ZarnGG.db, Ignoring GGHave\n"), std::string::npos);
  EXPECT_NE(builtin.out.find(have(1, 434, "Sega Game Gear (0.999.4 BETA)")), std::string::npos);
  EXPECT_TRUE(exists(work / "GGMiss.dat"));  // the DAT run's, left as it was
  EXPECT_EQ(readFile(program / "ZarnGG.db"), "ZARN" + bigEndian32(5) + bigEndian32(kAladdin));
  EXPECT_EQ(readFile(program / "ZarnGG-gg.db"), "ZARN" + bigEndian32(5) + bigEndian32(kAlpha) + bigEndian32(kAladdin));
}

// The have list is read against the DAT's names when there is no state file.
TEST_F(DatRun, HaveListAgainstTheDat) {
  writeFile(program / "gg.dat", kLogiqx);
  config("DAT=gg.dat");
  writeFile(work / "GGHave.txt", " header\n\nBeta Part\nSized\n");
  const RunResult r = zarn({"list", "nodb"});
  EXPECT_NE(r.out.find(have(2, 5)), std::string::npos) << r.out;
  EXPECT_FALSE(exists(program / "ZarnGG-gg.db"));
}

TEST_F(DatRun, RenameMoveAndInplaceUseTheDatNames) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> files;  // what the work folder holds after
  };
  const Case cases[] = {
      {{"rename"}, {"GGRen/Alpha_ Tom & Jerry_ (Japan).gg", "GGRen/Beta Part.gg", "sized.gg"}},
      {{"rename", "sep_"}, {"GGRen/Alpha__Tom_&_Jerry__(Japan).gg", "GGRen/Beta_Part.gg", "sized.gg"}},
      {{"move"}, {"GGRen/a.gg", "GGRen/b.gg", "sized.gg"}},
      {{"inplace"}, {"Alpha_ Tom & Jerry_ (Japan).gg", "Beta Part.gg", "sized.gg"}},
      {{"rename", "dirs"}, {"GGRen/Japan/Alpha_ Tom & Jerry_ (Japan).gg", "GGRen/Parts/Beta Part.gg", "sized.gg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    TempDir program, work;
    writeFile(program / "gg.dat", kLogiqx);
    writeFile(program / "ZarnInfo.cfg", "[GG]\nDAT=gg.dat\n(Japan):Japan\nPart:Parts\n");
    writeFile(work / "a.gg", imageWithCrc(kAlpha, kSize));
    writeFile(work / "b.gg", imageWithCrc(kBeta, kSize));
    writeFile(work / "sized.gg", imageWithCrc(kDelta, kSize));
    const RunResult r = runProgram(program.path(), work.path(), c.words);
    EXPECT_EQ(r.status, 0);
    for (const std::string& f : c.files) EXPECT_TRUE(exists(work / f)) << f << "\n" << r.out << r.err;
    EXPECT_TRUE(exists(work / "GGMiss.dat"));
  }
}

TEST_F(DatRun, ZippedClrmameproDat) {
  if (!haveZip()) GTEST_SKIP() << "zip is not installed";
  TempDir src;
  writeFile(src / "GG text.dat", kClrmamepro);
  ASSERT_EQ(std::system(("cd '" + src.path() + "' && zip -q gg.zip 'GG text.dat'").c_str()), 0);
  makeDir(program / "dats");
  ASSERT_EQ(std::rename((src / "gg.zip").c_str(), (program / "dats/gg.zip").c_str()), 0);
  config("DAT=dats\\gg.zip");
  image("one.gg", kAlpha);
  image("two.gg", kBeta);
  const RunResult r = zarn({"rename"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(work / "GGRen/Alpha _text_.gg")) << r.out << r.err;
  EXPECT_TRUE(exists(work / "GGRen/Beta by comment..gg")) << r.out << r.err;
  EXPECT_NE(r.out.find(have(2, 2, "GG text (7)")), std::string::npos) << r.out;
  EXPECT_TRUE(exists(program / "ZarnGG-gg.db"));
}

TEST_F(DatRun, ScanAuditAndExport) {
  writeFile(program / "gg.dat", kLogiqx);
  config("DAT=gg.dat", "Part:Parts\n");
  image("a.gg", kAlpha);
  image("unknown.gg", 0x55555555);
  image("funpak.gg", 0xf85a8ce8);  // known to the built-in table only
  EXPECT_EQ(zarn({"scannew", "quiet"}).status, 0);
  EXPECT_EQ(readFile(work / "GGScan.txt"), "\"f85a8ce8 funpak\",\n\"55555555 unknown\",\n");

  const RunResult audit = zarn({"audit"});
  EXPECT_TRUE(audit.out.ends_with("Unmatched listings in ZarnInfo.cfg\nAlpha: Tom & Jerry? (Japan)\nSized\n"
                                  "Aladdin (Japan)\n \n"))
      << audit.out;

  const RunResult mess = zarn({"messcrc"});
  EXPECT_EQ(mess.out,
            "# This MESS CRC file was generated from Sega - Game Gear (20240101-000000)\n"
            "# Please keep this notice intact if editing this file\n"
            "# crc= Game Name | Year | Manufacturer | Emulation Status\n\n[GG]\n"
            "11111111= Alpha: Tom & Jerry? (Japan) |  | | \n22222222= Beta Part |  | | \n"
            "33333333= Gamma Part |  | | \n44444444= Sized |  | | \n770e95e1= Aladdin (Japan) |  | | \n");
  EXPECT_NE(mess.err.find(leftOut(program / "gg.dat")), std::string::npos) << mess.err;
}

// A preservation group's DAT as published (tests/fixtures/dats/SOURCES.md)
// names an image and counts what no cartridge image can be.
TEST_F(DatRun, APublishedDat) {
  const std::string file = "Nintendo - Super Nintendo Entertainment System (20240317-134803).dat";
  writeFile(program / file, readFile(std::string(ZARN_SOURCE_DIR) + "/tests/fixtures/dats/" + file));
  config("DAT=" + file);
  image("tetris.gg", 0x6c852ef3, 0x100000);
  image("pocky.gg", 0x2b0e7ea3, 0x80000);  // the DAT gives 1 MiB: not known
  RunResult r = zarn({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("1752 entries of " + shownPath(program / file) + " left out: larger than any accepted image\n",
                        0),
            0u)
      << r.out;
  EXPECT_TRUE(r.out.ends_with(have(1, 2201, "Nintendo - Super Nintendo Entertainment System (20240317-134803)")))
      << r.out;
  r = zarn({"rename", "quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listNames(work / "GGRen"), std::vector<std::string>{"Tetris & Dr. Mario (USA).gg"});
  EXPECT_TRUE(exists(work / "pocky.gg"));
  EXPECT_TRUE(exists(program / "ZarnGG-Nintendo - Super Nintendo Entertainment System (20240317-134803).db"));
}

// Every DAT that cannot be read stops the run before anything is walked,
// moved or written: one line on standard error, status 1.
TEST_F(DatRun, BadDatsStopTheRun) {
  struct Case {
    const char* what;
    std::string file, content;
    std::string line;  // after "<path>"
  };
  const std::string head = "<datafile>\n<game name=\"a\">\n";
  const Case cases[] = {
      {"missing file", "none.dat", "", ": No such file or directory"},
      {"not XML nor clrmamepro", "x.dat", "\n\n  (oops)", ", line 3, column 3: expected a Logiqx XML or clrmamepro DAT"},
      {"unclosed element", "x.dat", head, ", line 3, column 1: expected </game>"},
      {"bad CRC", "x.dat", head + "<rom crc=\"12\"/></game></datafile>", ", line 3, column 1: expected a CRC of 8 hexadecimal digits"},
      {"no entry", "x.dat", head + "<rom name=\"r\"/></game></datafile>", ": expected at least one ROM with a CRC"},
      {"clrmamepro unclosed", "x.dat", "game ( name a\n", ", line 2, column 1: expected )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir program, work;
    if (!c.content.empty()) writeFile(program / c.file, c.content);
    writeFile(program / "ZarnInfo.cfg", "[GG]\nDAT=" + c.file + "\n");
    writeFile(work / "a.gg", imageWithCrc(kAlpha, kSize));
    const RunResult r = runProgram(program.path(), work.path(), {"rename"});
    EXPECT_EQ(r.status, 1);
    const std::string kind = c.content.empty() ? "Cannot read DAT " : "Bad DAT ";
    EXPECT_TRUE(r.err.ends_with(kind + shownPath(program / c.file) + c.line + "\n")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listNames(work.path()), std::vector<std::string>{"a.gg"});
  }
  // A folder for a file, and a ZIP archive without a DAT member.
  makeDir(program / "folder.dat");
  config("DAT=folder.dat");
  image("a.gg", kAlpha);
  RunResult r = zarn({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot read DAT " + shownPath(program / "folder.dat") + ": "), std::string::npos) << r.err;
  if (haveZip()) {
    TempDir src;
    writeFile(src / "readme.txt", "text");
    ASSERT_EQ(std::system(("cd '" + src.path() + "' && zip -q d.zip readme.txt").c_str()), 0);
    writeFile(program / "d.zip", readFile(src / "d.zip"));
    config("DAT=d.zip");
    r = zarn({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with("Bad DAT " + shownPath(program / "d.zip") + ": expected a .dat or .xml member\n"))
        << r.err;
  }
  EXPECT_EQ(listNames(work.path()), std::vector<std::string>{"a.gg"});
}

}  // namespace
}  // namespace zarn::test
