/*
 * Checks how the state file and the have list fill haveCount, using the built-in Game Gear table
 * unless a test parses its own entries. The readScanDatabase table runs each pair of file contents
 * and options on a fresh TestRun, comparing the return value, the marked entries and the console
 * text. Type 7 tests check eight-byte records in both directions. The have-list table checks which
 * lines match and how entry order limits matches. The last test checks that a readable state file
 * wins over the have list.
 */
#include "database/scan_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/database.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using namespace std::string_literals;
using test::bigEndian32;
using test::TempDir;
using test::TestRun;

// The magic, then the default run's type number 5; the reader compares only its last byte.
const std::string kHeader = std::string("ZARN") + bigEndian32(5);

// Indices of the entries with any copy, in entry order.
std::vector<int> marked(const Database& db) {
  std::vector<int> v;
  for (int i = 0; i < db.size(); ++i)
    if (db.tallies.haveCount[i] != 0) v.push_back(i);
  return v;
}

bool readScanDatabase(TestRun& run) {
  return readScanDatabase(run.db, run.system, run.opt, run.logs, run.out.stream());
}
void readHaveList(TestRun& run) { readHaveList(run.db, run.system, run.logs); }

// read is the expected return value, marked the expected entries and out the expected console
// text.
struct DbCase {
  const char* name;
  bool present;
  std::string bytes;
  bool noDatabase, quiet;
  bool read;
  std::vector<int> marked;
  const char* out;
};

TEST(ReadScanDatabase, Table) {
  // Zoop (433), a CRC that names no entry, and Funpak (0); the unknown record is skipped.
  const std::string records = bigEndian32(0xf397f041) + bigEndian32(0x12345678) + bigEndian32(0xf85a8ce8);
  // The absent quiet case shows the open failure is printed even in quiet mode, while quiet does
  // hide the NODB notice; a bad or short header returns false without a message.
  const DbCase cases[] = {
      {"absent", false, "", false, false, false, {}, "Unable to open ZarnGG.db\n"},
      {"absent quiet", false, "", false, true, false, {}, "Unable to open ZarnGG.db\n"},
      {"nodb", true, kHeader + records, true, false, false, {}, "NODB specified, ignoring ZarnGG.db\n"},
      {"nodb quiet", true, kHeader + records, true, true, false, {}, ""},
      {"records, unknown one skipped", true, kHeader + records, false, false, true, {0, 433}, ""},
      {"trailing fragment ignored", true, kHeader + records + "\xf3\x97\xf0", false, false, true,
       {0, 433}, ""},
      {"header only", true, kHeader, false, false, true, {}, ""},
      {"short header", true, "ZARN\0\0\0"s, false, false, false, {}, ""},
      {"empty file", true, "", false, false, false, {}, ""},
      {"wrong magic", true, "ZARM" + bigEndian32(5) + records, false, false, false, {}, ""},
      {"type byte 7", true, "ZARN" + bigEndian32(7) + records, false, false, false, {}, ""},
      {"only offset 7 checked", true, "ZARN\x01\x02\x03\x05"s + records, false, false, true,
       {0, 433}, ""},
  };
  for (const DbCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Absent cases write no file at all.
    if (c.present) test::writeFile(dir / "ZarnGG.db", c.bytes);
    TestRun run(dir.path());
    run.opt.noDatabase = c.noDatabase;
    run.opt.quietMode = c.quiet;
    EXPECT_EQ(readScanDatabase(run), c.read);
    EXPECT_EQ(marked(run.db), c.marked);
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.err.text(), "");
  }
}

TEST(ReadScanDatabase, LivesInTheProgramDirectory) {
  TempDir start, program;
  test::writeFile(start / "ZarnGG.db", kHeader + bigEndian32(0xf397f041));
  test::writeFile(program / "ZarnGG.db", kHeader + bigEndian32(0xf85a8ce8));
  // TestRun's second path is the program directory; only that directory's file is read, so entry 0
  // is marked and 433 is not.
  TestRun run(start.path(), program.path());
  EXPECT_TRUE(readScanDatabase(run));
  EXPECT_EQ(marked(run.db), std::vector<int>{0});
}

// Type 7: the CRC's five base-85 digits and four stored characters name the entry.
TEST(ReadScanDatabase, EightByteRecordsOfType7) {
  static const char* const kEntries[] = {"00010abcd Foo (U)", "0000!1234 Bar (E)", "0000!5678 Baz (J)"};
  TempDir dir;
  // The record with 5678 names Baz (2) and the one with abcd names Foo (0); the one with 9999
  // names nothing, the NUL in ab\0d cuts its text so it names nothing, and the last six bytes are
  // a fragment that is ignored.
  test::writeFile(dir / "ZarnGG.db", "ZARN" + bigEndian32(7) + bigEndian32(84) + "5678" + bigEndian32(85) + "abcd" + bigEndian32(84) +
                                         "9999" + bigEndian32(85) + "ab\0d"s + bigEndian32(84) + "12");
  TestRun run(dir.path());
  run.useSystem(SystemType::Snes);
  parseTable(run.db, SystemType::Snes, kEntries);
  EXPECT_TRUE(readScanDatabase(run));
  EXPECT_EQ(marked(run.db), (std::vector<int>{0, 2}));
}

TEST(ReadScanDatabase, RecordsRoundTrip) {
  static const char* const kEntries[] = {"00010abcd Foo (U)", "0000!1234 Bar (E)"};
  TempDir dir;
  TestRun run(dir.path());
  run.useSystem(SystemType::Snes);
  parseTable(run.db, SystemType::Snes, kEntries);
  run.db.tallies.haveCount[1] = 1;
  // Encoding with entry 1 held gives its CRC and the characters 1234; clearing the counter before
  // reading back shows that the read itself sets it again.
  const std::vector<uint8_t> bytes = encodeScanDatabase(run.db);
  run.db.tallies.haveCount[1] = 0;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ZARN" + bigEndian32(7) + bigEndian32(84) + "1234");
  test::writeFile(dir / "ZarnGG.db", bytes);
  EXPECT_TRUE(readScanDatabase(run));
  EXPECT_EQ(marked(run.db), std::vector<int>{1});
}

struct HaveCase {
  const char* name;
  std::string list;
  std::vector<int> marked;
};

TEST(ReadHaveList, Table) {
  // The reader skips this spaced summary line instead of matching it.
  const std::string header = " You have 2 of 434 known Sega Game Gear (0.999.4 BETA) ROMS\n\n";
  // Matching is exact: a trailing space or a different case matches nothing, a match rules out
  // entries before it, and a line longer than one piece is read in pieces, so the piece after 199
  // characters can match on its own.
  const HaveCase cases[] = {
      {"written list", header + "5 In 1 Funpak (UE) [!]\nAerial Assault (UE)\nZoop (UE) [!]\n", {0, 4, 433}},
      {"header line matches nothing", " Zoop (UE) [!]\n", {}},
      {"trailing space", "Zoop (UE) [!] \n", {}},
      {"case differs", "zoop (UE) [!]\n", {}},
      {"out of order", "Zoop (UE) [!]\n5 In 1 Funpak (UE) [!]\nAerial Assault (UE)\n", {433}},
      {"earlier entry after a later one", "Aerial Assault (UE)\nAerial Assault (UE) [a1]\n", {4}},
      {"same name twice", "Aerial Assault (UE)\nAerial Assault (UE)\nZoop (UE) [!]\n", {4, 433}},
      {"CRLF", header + "5 In 1 Funpak (UE) [!]\r\nZoop (UE) [!]\r\n", {0, 433}},
      {"last line without a break", "Aerial Assault (UE)\nZoop (UE) [!]", {4, 433}},
      {"piece after 199 characters", std::string(199, 'x') + "Zoop (UE) [!]\n", {433}},
      {"high byte first", "\xc0Zoop (UE) [!]\nAerial Assault (UE)\n", {4}},
      {"control byte first", "\x01Zoop (UE) [!]\n", {}},
      {"NUL inside", "Zoop\0 (UE) [!]\n"s, {}},
      {"empty", "", {}},
  };
  for (const HaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::writeFile(dir / "GGHave.txt", c.list);
    TestRun run(dir.path());
    readHaveList(run);
    EXPECT_EQ(marked(run.db), c.marked);
    EXPECT_EQ(run.out.text() + run.err.text(), "");
  }
}

// Lines of two characters or fewer, line break counted, are skipped.
TEST(ReadHaveList, ShortLines) {
  static const char* const kEntries[] = {"00000001 Z", "00000002 AB", "00000003 CD"};
  TempDir dir;
  // Z with its break and the final CD without one are two characters each and are skipped; AB with
  // its break has three and matches.
  test::writeFile(dir / "GGHave.txt", "Z\nAB\nCD");
  TestRun run(dir.path());
  parseTable(run.db, SystemType::GameGear, kEntries);
  readHaveList(run);
  EXPECT_EQ(marked(run.db), std::vector<int>{1});
}

// Types 3 and 10 match the name with its <...> and {...} groups removed.
TEST(ReadHaveList, MatchesCleanNames) {
  static const char* const kEntries[] = {"11111111 22222222 Alpha <x> (J)", "33333333 44444444 Beta {y} (U)"};
  TempDir dir;
  // The stored form Alpha <x> (J) matches nothing; only the clean form, Beta with two spaces
  // before (U), matches.
  test::writeFile(dir / "GGHave.txt", "Alpha <x> (J)\nBeta  (U)\n");
  TestRun run(dir.path());
  run.useSystem(SystemType::Nintendo64);
  parseTable(run.db, SystemType::Nintendo64, kEntries);
  readHaveList(run);
  EXPECT_EQ(marked(run.db), std::vector<int>{1});
}

TEST(ReadHaveList, FallsBackToDriveRoot) {
  TempDir dir;
  TestRun run(dir.path());
  // Only the drive root has a have list; the fallback is announced on the error stream.
  test::writeFile(run.driveRoot / "GGHave.txt", "Zoop (UE) [!]\n");
  readHaveList(run);
  EXPECT_EQ(marked(run.db), std::vector<int>{433});
  EXPECT_EQ(run.err.text(), "Using default log: C:\\GGHave.txt\n");
}

struct LoadCase {
  const char* name;
  bool database;
  bool quiet;
  std::vector<int> marked;
  const char* out;
};

TEST(LoadDatabase, DatabaseFileOrHaveList) {
  // When the state file is read it marks Funpak (0) and the have list's Zoop is ignored; without
  // the file, the open failure is printed and the have list marks Zoop.
  const LoadCase cases[] = {
      {"database file wins", true, false, {0}, "Found ZarnGG.db, Ignoring GGHave\n"},
      {"database file wins, quiet", true, true, {0}, ""},
      {"have list", false, false, {433}, "Unable to open ZarnGG.db\n"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.database) test::writeFile(dir / "ZarnGG.db", kHeader + bigEndian32(0xf85a8ce8));
    test::writeFile(dir / "GGHave.txt", "Zoop (UE) [!]\n");
    TestRun run(dir.path());
    // Quiet mode hides only the Found notice in these cases.
    run.opt.quietMode = c.quiet;
    loadDatabase(run.db, run.system, run.opt, run.logs, run.out.stream());
    EXPECT_EQ(marked(run.db), c.marked);
    EXPECT_EQ(run.out.text(), c.out);
  }
}

}  // namespace
}  // namespace zarn
