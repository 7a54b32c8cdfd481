/*
 * Checks readDatFile on ZIP archives written to a temporary directory. Each archive is read with a
 * sink that records game names. The outcome is compared through describeDatFailure, with an empty
 * string expected when the read succeeds.
 */
#include "dat/dat_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn {
namespace {

using test::ArchiveMember;
using test::Bytes;
using test::TempDir;

// Accepts every game and keeps its name in file order.
struct Names : DatSink {
  std::vector<std::string> games;
  std::string header(const DatHeader&) override { return ""; }
  std::string game(const DatGame& g) override {
    games.push_back(g.name);
    return "";
  }
};

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

const std::string kXml = "<datafile><game name=\"a\"><rom crc=\"00000001\"/></game></datafile>";

// A DAT as the one .dat or .xml member of an archive, stored or deflated,
// is read as it inflates; what the archive lacks is named.
TEST(DatFile, ZippedDats) {
  std::string big = "clrmamepro ( name big )\n";
  // Twenty thousand games make a member far larger than one read chunk, so it arrives in many
  // pieces.
  for (int i = 0; i < 20000; ++i) big += "game ( name g" + std::to_string(i) + " rom ( crc 00000001 ) )\n";
  struct Case {
    const char* what;
    std::vector<ArchiveMember> members;
    std::string expected;  // "" for a DAT read
    size_t games;
  };
  // The last field of each member is its ZIP method, 0 stored and 8 deflated; the bad DAT is
  // placed at column 11, just past its 10 bytes.
  const Case cases[] = {
      {"deflated xml", {{"readme.txt", bytes("x"), 8}, {"Sega.XML", bytes(kXml), 8}}, "", 1},
      {"stored dat", {{"Sega.dat", bytes(kXml), 0}}, "", 1},
      {"large deflated", {{"big.dat", bytes(big), 8}}, "", 20000},
      {"no DAT member", {{"readme.txt", bytes(kXml), 8}}, "Bad DAT d.zip: expected a .dat or .xml member", 0},
      {"two DAT members", {{"a.dat", bytes(kXml), 8}, {"b.xml", bytes(kXml), 8}},
       "Bad DAT d.zip: expected only one .dat or .xml member", 0},
      {"a bad DAT inside", {{"a.dat", bytes("<datafile>"), 8}},
       "Bad DAT d.zip, member a.dat, line 1, column 11: expected </datafile>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::writeFile(dir / "d.zip", test::buildArchive(c.members).bytes);
    RealDisk disk;
    Names sink;
    const DatReadResult r = readDatFile(disk, dir / "d.zip", "d.zip", sink);
    EXPECT_EQ(r.ok() ? "" : describeDatFailure(r), c.expected);
    EXPECT_EQ(sink.games.size(), c.games);
  }
}

TEST(DatFile, DamagedArchiveOrMember) {
  TempDir dir;
  RealDisk disk;
  test::BuiltArchive z = test::buildArchive({{"a.dat", bytes(kXml), 8}});
  Bytes badCrc = z.bytes;
  // Offset 16 of a central directory record holds the member's CRC-32, so the inflated bytes no
  // longer match it.
  test::put32(badCrc, z.central[0] + 16, 0x12345678);
  test::writeFile(dir / "crc.zip", badCrc);
  Names sink;
  EXPECT_EQ(describeDatFailure(readDatFile(disk, dir / "crc.zip", "crc.zip", sink)),
            "Bad DAT crc.zip, member a.dat: expected a member that inflates whole, with its CRC-32");
  // Keeps only 10 bytes of the central directory, so the archive cannot be walked.
  Bytes cut(z.bytes.begin(), z.bytes.begin() + static_cast<long>(z.directory) + 10);
  test::writeFile(dir / "cut.zip", cut);
  EXPECT_EQ(describeDatFailure(readDatFile(disk, dir / "cut.zip", "cut.zip", sink)),
            "Bad DAT cut.zip: expected a ZIP archive that can be read");
  // A directory named like a DAT fails as a system error, not as a parse error.
  test::makeDir(dir / "folder.dat");
  EXPECT_EQ(describeDatFailure(readDatFile(disk, dir / "folder.dat", "folder.dat", sink)),
            "Cannot read DAT folder.dat: Is a directory");
}

}  // namespace
}  // namespace zarn
