// Runs of the built binary over folders of ZIP archives: real ones made by
// Info-ZIP zip and Python, and damaged ones made byte by byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/image.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn::test {
namespace {

// CRC values that the tests build images to carry with imageWithCrc. The list and rename tests
// expect them under the names "5 In 1 Funpak (UE) [!]", "Aa Harimanada (J)" and "Aerial Assault
// (J)".
constexpr uint32_t kFunpak = 0xf85a8ce8, kHarimanada = 0x1d17d2a0, kAerial = 0x04fe6dde;

// Asks the shell whether `tool` can be found. Any nonzero exit from `command -v`, or a failed
// system call, counts as absent, and the output is discarded.
bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Prefers the absolute path when that file exists and otherwise leaves python3 to the PATH;
// haveTool then checks whichever string comes back.
std::string python() { return exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::string hex(uint32_t v) {
  // Nine chars hold eight digits and the NUL. "%08x" gives lower case with leading zeros, so
  // 0x04fe6dde prints as "04fe6dde", the form the GGScan.txt lines are compared with.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// True when every needle occurs in `text`, in this order.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& needles) {
  // `at` moves past the end of each match, so each needle must start after the previous one ends;
  // overlapping needles fail.
  size_t at = 0;
  for (const std::string& n : needles) {
    const size_t found = text.find(n, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing or out of order: \"" << n << "\" in\n" << text;
    at = found + n.size();
  }
  return ::testing::AssertionSuccess();
}

struct ArchiveRun : ::testing::Test {
  // program holds the binary, work is where it runs and where archives land, and src is where zip
  // writes out.zip, so tool inputs never appear in the walked folder.
  TempDir program, work, src;

  void SetUp() override {
    // Every test in this fixture builds archives through make, so all of them are skipped without
    // zip.
    if (!haveTool("zip")) GTEST_SKIP() << "zip is not installed";
  }
  // Runs `command` in the source folder and moves `archive` into the walked one.
  void make(const std::string& command, const std::string& archive) {
    // The folder is single-quoted for the shell, and `command` must leave its archive as out.zip
    // in src; the tool's own output is discarded.
    ASSERT_EQ(std::system(("cd '" + src.path() + "' && " + command + " >/dev/null").c_str()), 0) << command;
    // Moving out.zip away lets the next command reuse that name, and lets each archive get a name
    // with spaces or a .ZIP ending. std::rename fails across file systems, so both temp folders
    // must lie on one.
    ASSERT_EQ(std::rename((src / "out.zip").c_str(), (work / archive).c_str()), 0) << command;
  }
  // Writes a member's source file into src, where make's command can pick it up.
  void source(const std::string& name, const Bytes& data) { writeFile(src / name, data); }
  // Byte-built archives go straight into the walked folder, with no tool involved.
  void built(const std::string& archive, const BuiltArchive& z) { writeFile(work / archive, z.bytes); }
  RunResult zarn(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
};

// Two 32 KiB images from different seeds, not in the database. GGScan.txt tags them with their
// length, 0x8000 = 32768, as "(L-0032768)(UE)".
const Bytes kUnknown1 = gameGearImage(0x8000, 11);
const Bytes kUnknown2 = gameGearImage(0x8000, 12);
// 500 bytes of 't' stand in for any member that is not an image: readme.txt and emu.exe.
const Bytes kText(500, 't');

// A known image whose directory entry is right but whose data does not
// inflate: reading it fails, taking it by its directory CRC does not.
BuiltArchive knownButDamaged(const std::string& memberName) {
  BuiltArchive z = buildArchive({{memberName, imageWithCrc(kAerial, 0x8000), 8}});
  // A local header is 30 bytes plus the name, so this is the first byte of the deflate data. 0xFF
  // sets its block type bits to 3, which inflate refuses with Z_DATA_ERROR (-3), while the
  // directory CRC still names a known image.
  z.bytes[z.local[0] + 30 + memberName.size()] = 0xFF;  // reserved block type
  return z;
}

TEST_F(ArchiveRun, ScanListsOneMemberPerArchive) {
  // Only the "l python" archive needs python3, so only this test checks for it, and it must do so
  // before make runs it.
  if (!haveTool(python())) GTEST_SKIP() << "python3 is not installed";
  source("x.gg", imageWithCrc(kFunpak, 0x8000));
  source("u.gg", kUnknown1);
  source("v.gg", kUnknown2);
  source("game.bin", imageWithCrc(kHarimanada, 0x8000));
  source("emu.exe", kText);
  source("readme.txt", kText);
  source("n.gg", Bytes(2048, 'n'));
  // The letter prefixes give the order in which the expectations below name the archives.
  make("zip -q out.zip x.gg", "a known.zip");
  // -0 stores without compression; a text member beside the image does not stop the archive from
  // being listed in GGScan.txt.
  make("zip -q -0 out.zip u.gg readme.txt", "b stored.ZIP");
  // -z reads the archive comment from standard input, here fed by echo.
  make("echo 'comment' | zip -q -z out.zip v.gg", "c comment.zip");
  // -fd makes zip write data descriptors; the member is a .bin, and it is still listed as "d
  // descriptor".
  make("zip -q -fd out.zip game.bin", "d descriptor.zip");
  make("zip -q out.zip u.gg v.gg", "e two.zip");
  // The two messages for this archive share one needle with no comma between them, so they must
  // appear next to each other.
  make("zip -q out.zip emu.exe x.gg", "f emu.zip");
  make("zip -q out.zip readme.txt", "g text.zip");
  // 100 bytes with no end record: Zarn_ZIP.txt logs the failure as "Reading ECD".
  writeFile(work / "h damaged.zip", std::string(100, 'z'));
  built("i bad member.zip", knownButDamaged("i.gg"));
  // One byte over kMaxImageSize yields "Unrecognized image size" rather than a read.
  built("j big.zip", buildArchive({{"big.gg", Bytes(kMaxImageSize + 1, 0), 8}}));
  // 2048 bytes of 'n' have an accepted name but fail the format check.
  make("zip -q out.zip n.gg", "k notgg.zip");
  // Python's zipfile is another producer; the same known image shows up as "l python" next to "a
  // known".
  make(python() + " -c \"import zipfile as z; f=z.ZipFile('out.zip','w',z.ZIP_DEFLATED); f.write('x.gg')\"",
       "l python.zip");

  const RunResult r = zarn({"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(inOrder(r.out, {
                                 "Multiple ROMS found in e two.zip ... skipping\n",
                                 "I don't rename ROMS inside EMU distros ... skipping f emu.zip\n"
                                 "Multiple ROMS found in f emu.zip ... skipping\n",
                                 "NO Sega Game Gear ROMS found in g text.zip\n",
                                 "Error in zipfile h damaged.zip\nThe zipfile seems to be corrupt, please check it\n",
                                 "Error in zipfile i bad member.zip\nThe zipfile seems to be corrupt, please "
                                 "check it\nError reading i bad member.zip ... skipping\n",
                                 "Unrecognized image size in j big.zip\n",
                                 "NOT in Sega Game Gear Format --> k notgg.zip\n",
                             }));
  // Each line is the member CRC in hex and the archive name without its extension. Only archives
  // with one readable image appear (a, b, c, d and l); every refused or damaged archive is left
  // out.
  EXPECT_EQ(readFile(work / "GGScan.txt"), "\"" + hex(kFunpak) + " a known\",\n" +          //
                                               "\"" + hex(crcOf(kUnknown1)) + " b stored (L-0032768)(UE)\",\n" +
                                               "\"" + hex(crcOf(kUnknown2)) + " c comment (L-0032768)(UE)\",\n" +
                                               "\"" + hex(kHarimanada) + " d descriptor\",\n" +  //
                                               "\"" + hex(kFunpak) + " l python\",\n");
  // Only the two corrupt archives are detailed here. The "inflate error: -3" line comes from the
  // reserved block type written by knownButDamaged.
  EXPECT_EQ(readFile(work / "Zarn_ZIP.txt"),
            "Error in zipfile h damaged.zip: Reading ECD (end of central directory)\n"
            "inflate error: -3\n"
            "Error in zipfile i bad member.zip: Inflating compressed data\n");
}

TEST_F(ArchiveRun, QuietScanKeepsErrorsAndRefusals) {
  source("u.gg", kUnknown1);
  source("v.gg", kUnknown2);
  source("readme.txt", kText);
  make("zip -q out.zip u.gg v.gg", "two.zip");
  make("zip -q out.zip readme.txt", "text.zip");
  // A zero-byte archive is logged as "Empty file" rather than a missing end record.
  writeFile(work / "damaged.zip", Bytes{});
  const RunResult r = zarn({"scan", "quiet"});
  EXPECT_TRUE(inOrder(r.out, {"Error in zipfile damaged.zip\nThe zipfile seems to be corrupt, please check it\n",
                              "Multiple ROMS found in two.zip ... skipping\n"}));
  // quiet drops the "NO Sega Game Gear ROMS" notice but keeps the corruption error and the
  // multiple-ROM refusal.
  EXPECT_EQ(r.out.find("NO Sega Game Gear ROMS"), std::string::npos);
  // Nothing is left to report: two.zip is skipped and text.zip holds no image, so no GGScan.txt is
  // written.
  EXPECT_FALSE(exists(work / "GGScan.txt"));
  EXPECT_EQ(readFile(work / "Zarn_ZIP.txt"), "Error in zipfile damaged.zip: Empty file\n");
}

TEST_F(ArchiveRun, RenameMovesArchivesKnownByTheirDirectoryCrc) {
  source("x.gg", imageWithCrc(kFunpak, 0x8000));
  source("u.gg", kUnknown1);
  source("v.gg", kUnknown2);
  make("zip -q out.zip x.gg", "one.zip");
  make("zip -q out.zip u.gg v.gg", "two.zip");
  make("zip -q out.zip u.gg", "unknown.zip");
  // Rename goes by the directory CRC without inflating, so the damaged data and the .txt member
  // name never reach a check. The archive moves as "Aerial Assault (J).zip", and no Zarn_ZIP.txt
  // appears.
  built("damaged data.zip", knownButDamaged("readme.txt"));  // never read, so never refused
  const RunResult r = zarn({"rename"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Multiple ROMS found in two.zip ... skipping\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  // Moved archives take the database name plus ".zip"; two.zip (two images) and unknown.zip stay
  // where they were.
  EXPECT_EQ(listNames(work / "GGRen"),
            (std::vector<std::string>{"5 In 1 Funpak (UE) [!].zip", "Aerial Assault (J).zip"}));
  EXPECT_TRUE(exists(work / "two.zip"));
  EXPECT_TRUE(exists(work / "unknown.zip"));
  EXPECT_FALSE(exists(work / "Zarn_ZIP.txt"));
}

// two.zip and emu.zip are refused by scan and rename, yet list counts their members. y.gg is in
// both archives, so Funpak, Harimanada and Aerial make 3.
TEST_F(ArchiveRun, ListCountsEveryKnownMemberOfRefusedArchives) {
  source("x.gg", imageWithCrc(kFunpak, 0x8000));
  source("y.gg", imageWithCrc(kHarimanada, 0x8000));
  source("emu.exe", kText);
  make("zip -q out.zip x.gg y.gg", "two.zip");
  make("zip -q out.zip emu.exe y.gg", "emu.zip");
  built("by crc.zip", knownButDamaged("readme.txt"));
  const RunResult r = zarn({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Multiple ROMS"), std::string::npos);
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_TRUE(inOrder(readFile(work / "GGHave.txt"),
                      {"You have 3 of 434 known", "5 In 1 Funpak (UE) [!]\n", "Aa Harimanada (J)\n",
                       "Aerial Assault (J)\n"}));
  // list moves no archive, not even the ones it counts.
  for (const char* archive : {"two.zip", "emu.zip", "by crc.zip"}) EXPECT_TRUE(exists(work / archive)) << archive;
}

}  // namespace
}  // namespace zarn::test
