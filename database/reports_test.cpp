/*
 * Checks the miss, have and duplicate reports and the rewritten state file, using the built-in
 * Game Gear table in a temporary directory. Each case of the main table sets counters on a fresh
 * TestRun, runs writeMissReport and then writeHaveReport, and compares the console text and the
 * named files. GGMiss.txt is checked in every case from the expected miss summary and the entries
 * left out of it. Seeded GGDupesG.txt, GGDupesL.txt and ZarnGG.db show which files a run replaces,
 * appends to or leaves alone. Further tests cover the nouns for each system type, type 3's
 * group-info list, type 7's eight-byte records, and files that cannot be written.
 */
#include "database/reports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/counter.h"
#include "database/builtin_table.h"
#include "database/database.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using namespace std::string_literals;
using test::bigEndian32;
using test::TempDir;
using test::TestRun;

// The header as encodeScanDatabase writes it for the default run's system: the magic, then type
// number 5 as a 32-bit value.
const std::string kHeader = std::string("ZARN") + bigEndian32(5);
constexpr int kFunpak = 0, kAerial = 4, kZoop = 433;  // f85a8ce8, 3e549b7a, f397f041

// excluded is appended verbatim after ROMS, so it must carry its own leading space.
std::string missSummary(int missing, int known, const char* excluded = "") {
  return "You are missing " + std::to_string(missing) + " of " + std::to_string(known) +
         " known Sega Game Gear (0.999.4 BETA) ROMS" + excluded + "\n\n";
}
std::string haveSummary(int have) {
  return "You have " + std::to_string(have) + " of 434 known Sega Game Gear (0.999.4 BETA) ROMS\n\n";
}

// Every name of the built-in table but the ones listed, one a line.
std::string namesExcept(const Database& db, const std::function<bool(int)>& skip) {
  std::string s;
  for (int i = 0; i < db.size(); ++i)
    if (!skip(i)) s += std::string(entryName(db, i)) + "\n";
  return s;
}

// The counters are int8_t; the casts narrow the test's ints to that type.
void setCounts(Database& db, int entry, int have, int found) {
  db.tallies.haveCount[entry] = static_cast<int8_t>(have);
  db.tallies.foundThisRun[entry] = static_cast<int8_t>(found);
}

// These wrappers hand one TestRun's parts to the functions under test.
void writeMissReport(TestRun& run) { writeMissReport(run.db, run.config, run.system, run.logs, run.out.stream()); }
void writeHaveReport(TestRun& run) { writeHaveReport(run.db, run.system, run.opt, run.logs, run.console); }

// Marks a file expected not to exist; any other value is the file's exact contents.
constexpr const char* kAbsent = "<absent>";

struct ReportCase {
  const char* name;
  std::function<void(TestRun&)> setup;
  std::string out;
  std::map<std::string, std::string> files;  // file -> contents, or kAbsent
  // When empty, the entries whose name contains tion are left out instead.
  std::function<bool(int)> notMissing;       // entries left out of GGMiss.txt
};

TEST(Reports, Table) {
  // Gives each of the three known entries one copy, found this run.
  const auto three = [](TestRun& run) {
    for (int e : {kFunpak, kAerial, kZoop}) setCounts(run.db, e, 1, 1);
  };
  const auto isThree = [](int i) { return i == kFunpak || i == kAerial || i == kZoop; };
  const std::string threeNames = "5 In 1 Funpak (UE) [!]\nAerial Assault (UE)\nZoop (UE) [!]\n";
  // Records come in entry order (0, 4, 433), each one a CRC after the header.
  const std::string threeRecords = kHeader + bigEndian32(0xf85a8ce8) + bigEndian32(0x3e549b7a) + bigEndian32(0xf397f041);

  // Each case checks only the files it names; seeded files it does not name may hold anything.
  const ReportCase cases[] = {
      {"no copies",
       [](TestRun&) {},
       missSummary(434, 434),
       {{"GGHave.txt", kAbsent}, {"ZarnGG.db", "old"}, {"GGDupesG.txt", "earlier\n"}},
       [](int) { return false; }},
      {"three found",
       three,
       missSummary(431, 434) + haveSummary(3),
       {{"GGHave.txt", " " + haveSummary(3) + threeNames},
        {"ZarnGG.db", threeRecords},
        {"GGDupesG.txt", "earlier\n"},
        {"GGDupesL.txt", "earlier\n"}},
       isThree},
      {"counts of 2 from the previous run",
       [](TestRun& run) {
         // A count above one with a single copy found this run reaches the total list, but it adds
         // neither the session heading nor a session line.
         for (int e : {kFunpak, kAerial, kZoop}) setCounts(run.db, e, 2, 1);
       },
       missSummary(431, 434) + haveSummary(3) +
           "3 duplicates in total were found (previous + this session)\n",
       {{"GGDupesG.txt",
         "5 In 1 Funpak (UE) [!] [2 copies]\nAerial Assault (UE) [2 copies]\nZoop (UE) [!] [2 copies]\n"},
        {"GGDupesL.txt", "earlier\n"},
        {"ZarnGG.db", threeRecords}},
       isThree},
      {"two copies in one run",
       [](TestRun& run) {
         setCounts(run.db, kFunpak, 1, 1);
         // Aerial has three copies overall but two this run, so each duplicate list shows its own
         // count.
         setCounts(run.db, kAerial, 3, 2);
         setCounts(run.db, kZoop, 2, 2);
       },
       missSummary(431, 434) + haveSummary(3) +
           "Multiple copies of the following were found (this session):\n"
           "Aerial Assault (UE) [2 copies]\nZoop (UE) [!] [2 copies]\n"
           "2 duplicates in total were found (previous + this session)\n",
       {{"GGDupesG.txt", "Aerial Assault (UE) [3 copies]\nZoop (UE) [!] [2 copies]\n"},
        {"GGDupesL.txt", "earlier\nAerial Assault (UE) [2 copies]\nZoop (UE) [!] [2 copies]\n"}},
       isThree},
      {"counters saturate at 127",
       [](TestRun& run) {
         // 300 calls to countCopy leave both counters at 127 rather than wrapping, and 127 is what
         // the reports print.
         for (int k = 0; k < 300; ++k) {
           countCopy(run.db.tallies.haveCount[kZoop]);
           countCopy(run.db.tallies.foundThisRun[kZoop]);
         }
       },
       missSummary(433, 434) + haveSummary(1) +
           "Multiple copies of the following were found (this session):\n"
           "Zoop (UE) [!] [127 copies]\n"
           "1 duplicates in total were found (previous + this session)\n",
       {{"GGDupesG.txt", "Zoop (UE) [!] [127 copies]\n"},
        {"GGDupesL.txt", "earlier\nZoop (UE) [!] [127 copies]\n"},
        {"ZarnGG.db", kHeader + bigEndian32(0xf397f041)}},
       [](int i) { return i == kZoop; }},
      {"group marked N",
       [](TestRun& run) {
         // Entries with tion in their name fall under the first rule and are counted apart: 14 of
         // them leave 420 of 420 known. Zoop's rule still lists its entry.
         run.config.groups[0] = GroupRule{"tion", "Other\\", "", false};
         run.config.groups[1] = GroupRule{"Zoop", "Z\\", "", true};
       },
       missSummary(420, 420, " (14 excluded)"),
       {{"GGHave.txt", kAbsent}},
       {}},
      {"nodb",
       [three](TestRun& run) {
         // The have list is written as usual, but ZarnGG.db keeps its seeded contents.
         three(run);
         run.opt.noDatabase = true;
       },
       missSummary(431, 434) + haveSummary(3) + "NODB specified, ZarnGG.db NOT updated\n",
       {{"GGHave.txt", " " + haveSummary(3) + threeNames}, {"ZarnGG.db", "old"}},
       isThree},
  };
  // Each case starts from the same seeded files, so appends and rewrites show against identical
  // earlier contents.
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::writeFile(dir / "GGDupesG.txt", "earlier\n");
    test::writeFile(dir / "GGDupesL.txt", "earlier\n");
    test::writeFile(dir / "ZarnGG.db", "old");
    TestRun run(dir.path());
    c.setup(run);
    writeMissReport(run);
    writeHaveReport(run);
    // The console holds the miss summary first, then the have summary and any duplicate lines in
    // order.
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.err.text(), "");
    for (const auto& [file, want] : c.files) {
      SCOPED_TRACE(file);
      if (want == kAbsent)
        EXPECT_FALSE(test::exists(dir / file));
      else
        EXPECT_EQ(test::readFile(dir / file), want);
    }
    // A case that gives no notMissing gets the default, matching the tion rule of the group case.
    std::function<bool(int)> notMissing = c.notMissing;
    if (!notMissing) {
      const Database& db = run.db;
      notMissing = [&db](int i) { return entryName(db, i).find("tion") != std::string_view::npos; };
    }
    // The miss list's header is the expected output up to and including its first blank line,
    // which is the miss summary.
    const std::string firstLine = c.out.substr(0, c.out.find("\n\n") + 2);
    EXPECT_EQ(test::readFile(dir / "GGMiss.txt"), " " + firstLine + namesExcept(run.db, notMissing));
  }
}

// A found entry of a group marked N is neither missing nor excluded.
TEST(Reports, FoundEntryOfExcludedGroup) {
  TempDir dir;
  TestRun run(dir.path());
  run.config.groups[0] = GroupRule{"tion", "Other\\", "", false};
  int covered = -1;
  for (int i = 0; i < run.db.size() && covered < 0; ++i)
    if (entryName(run.db, i).find("tion") != std::string_view::npos) covered = i;
  // A tion entry with a copy leaves both the excluded count (14 to 13) and the missing count, so
  // the line reads 420 of 421 known.
  setCounts(run.db, covered, 1, 1);
  writeMissReport(run);
  EXPECT_EQ(run.out.text(), missSummary(420, 421, " (13 excluded)"));
}

struct NounCase {
  SystemType type;
  const char* miss;
  const char* have;
};

TEST(Reports, Nouns) {
  // Only the second entry gets a copy, so each type reports 1 of 2 missing and 1 of 2 held.
  static const char* const kEntries[] = {"00000001 Alpha", "00000002 Beta"};
  // Thomson is the one case whose noun differs between the miss and have summaries.
  const NounCase cases[] = {
      {SystemType::GameGear, "ROMS", "ROMS"},       {SystemType::Oric, "Images", "Images"},
      {SystemType::AmstradCpc, "Images", "Images"}, {SystemType::ZxSpectrum, "Images", "Images"},
      {SystemType::Thomson, "ROMS", "Images"},      {SystemType::Memotech, "Images", "Images"},
      {SystemType::SamCoupe, "Images", "Images"},   {SystemType::Genesis, "ROMS", "ROMS"},
  };
  for (const NounCase& c : cases) {
    SCOPED_TRACE(typeNumber(c.type));
    TempDir dir;
    TestRun run(dir.path());
    run.useSystem(c.type);
    parseTable(run.db, c.type, kEntries);
    setCounts(run.db, 1, 1, 1);
    writeMissReport(run);
    writeHaveReport(run);
    EXPECT_EQ(run.out.text(), "You are missing 1 of 2 known Sega Game Gear (0.999.4 BETA) "s + c.miss +
                                  "\n\nYou have 1 of 2 known Sega Game Gear (0.999.4 BETA) " + c.have +
                                  "\n\n");
    // The header carries each type's own number; the single record is 2, from the held entry
    // 00000002 Beta.
    EXPECT_EQ(test::readFile(dir / "ZarnGG.db"), "ZARN" + bigEndian32(static_cast<uint32_t>(typeNumber(c.type))) + bigEndian32(2));
  }
}

// Type 3 also lists the missing entries under their stored names.
TEST(Reports, GroupInfoOfType3) {
  static const char* const kEntries[] = {"11111111 22222222 Alpha <x> (J)", "33333333 44444444 Beta {y} (U)",
                                         "55555555 66666666 Gamma (E)"};
  TempDir dir;
  TestRun run(dir.path());
  run.useSystem(SystemType::Nintendo64);
  parseTable(run.db, SystemType::Nintendo64, kEntries);
  // Only Gamma has a copy; the miss list shows Alpha and Beta with their <...> and {...} groups
  // removed, and the group-info list keeps those groups.
  setCounts(run.db, 2, 1, 1);
  writeMissReport(run);
  writeHaveReport(run);
  const std::string summary = "You are missing 2 of 3 known Sega Game Gear (0.999.4 BETA) ROMS\n\n";
  EXPECT_EQ(test::readFile(dir / "GGMiss.txt"), " " + summary + "Alpha  (J)\nBeta  (U)\n");
  EXPECT_EQ(test::readFile(dir / "GGMiss-groupinfo.txt"), " " + summary + "Alpha <x> (J)\nBeta {y} (U)\n");
  // The type 3 header, then Gamma's record, its first eight hex digits.
  EXPECT_EQ(test::readFile(dir / "ZarnGG.db"), "ZARN" + bigEndian32(3) + bigEndian32(0x55555555));
}

TEST(Reports, NoGroupInfoForOtherTypes) {
  TempDir dir;
  TestRun run(dir.path());
  // The default Game Gear run writes no group-info list.
  writeMissReport(run);
  EXPECT_FALSE(test::exists(dir / "GGMiss-groupinfo.txt"));
}

// Type 7 records carry the four characters after the base-85 digits.
TEST(Reports, EightByteRecordsOfType7) {
  static const char* const kEntries[] = {"00010abcd Foo (U)", "0000!1234 Bar (E)", "0000!5678 Baz (J)"};
  TempDir dir;
  TestRun run(dir.path());
  run.useSystem(SystemType::Snes);
  parseTable(run.db, SystemType::Snes, kEntries);
  setCounts(run.db, 0, 1, 1);
  // Entries 0 and 2 are held, giving two eight-byte records, each a 32-bit value followed by
  // characters 5..8 of the entry text (abcd and 5678).
  setCounts(run.db, 2, 1, 1);
  writeHaveReport(run);
  EXPECT_EQ(test::readFile(dir / "ZarnGG.db"), "ZARN" + bigEndian32(7) + bigEndian32(85) + "abcd" + bigEndian32(84) + "5678");
  EXPECT_EQ(test::readFile(dir / "GGHave.txt"),
            " You have 2 of 3 known Sega Game Gear (0.999.4 BETA) ROMS\n\nFoo (U)\nBaz (J)\n");
}

// The have list is opened first: when it cannot be, nothing is written.
TEST(Reports, HaveListUnopenable) {
  TempDir dir;
  // A directory named GGHave.txt in both the start directory and the drive root leaves the have
  // list no place, even through the drive-root fallback.
  test::makeDir(dir / "GGHave.txt");
  test::writeFile(dir / "ZarnGG.db", "old");
  TestRun run(dir.path());
  test::makeDir(run.driveRoot / "GGHave.txt");
  setCounts(run.db, kZoop, 2, 2);
  writeHaveReport(run);
  // So the summary is not printed, ZarnGG.db keeps old, and no total duplicate list appears even
  // though Zoop has two copies.
  EXPECT_EQ(run.out.text(), "");
  EXPECT_EQ(test::readFile(dir / "ZarnGG.db"), "old");
  EXPECT_FALSE(test::exists(dir / "GGDupesG.txt"));
}

TEST(Reports, MissListUnopenable) {
  TempDir dir;
  test::makeDir(dir / "GGMiss.txt");
  TestRun run(dir.path());
  // Blocking the miss list in both places likewise leaves the console empty.
  test::makeDir(run.driveRoot / "GGMiss.txt");
  writeMissReport(run);
  EXPECT_EQ(run.out.text(), "");
}

// Refuses to replace ZarnGG.db, as a full disk would.
class FullDisk : public RealDisk {
 public:
  using RealDisk::RealDisk;
  // Only paths ending in .db fail; the have list and the other reports reach the real disk.
  FsStatus replaceAtomically(const std::string& path, const void* data, uint64_t length) override {
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".db") != 0)
      return RealDisk::replaceAtomically(path, data, length);
    ++calls;
    // ENOSPC at the write step, so the report prints that errno's message.
    return FsStatus::fromErrno(ENOSPC, FsStep::Write);
  }
  int calls = 0;
};

TEST(Reports, DatabaseWriteFailureKeepsTheOldFile) {
  TempDir dir;
  const std::string old = kHeader + bigEndian32(0xf85a8ce8);
  test::writeFile(dir / "ZarnGG.db", old);
  TempDir root;
  FullDisk disk(root.path());
  test::Capture out, err;
  const Console console{out.stream(), err.stream()};
  LogOpener logs(disk, err.stream());
  logs.startDirectory = dir.path();
  logs.programDirectory = dir.path() + "/";
  Database db;
  parseTable(db, SystemType::GameGear, builtinTable());
  setCounts(db, kZoop, 1, 1);
  writeHaveReport(db, kGameGear, RunOptions{}, logs, console);
  // Exactly one attempt is made at the state file.
  EXPECT_EQ(disk.calls, 1);
  EXPECT_EQ(test::readFile(dir / "ZarnGG.db"), old);
  EXPECT_EQ(out.text(), haveSummary(1));
  EXPECT_EQ(err.text(), "Cannot write " + dir.path() + "/ZarnGG.db: " + std::strerror(ENOSPC) +
                            "; the previous file is kept\n");
  // The have list is written before the state file, so it is in place despite the failure.
  EXPECT_EQ(test::readFile(dir / "GGHave.txt"), " " + haveSummary(1) + "Zoop (UE) [!]\n");
}

TEST(Reports, DirectoryAtTheDatabaseName) {
  TempDir dir;
  test::makeDir(dir / "ZarnGG.db");
  TestRun run(dir.path());
  setCounts(run.db, kZoop, 1, 1);
  writeHaveReport(run);
  // The directory standing at the state file's name is left in place and empty.
  EXPECT_TRUE(test::listNames(dir / "ZarnGG.db").empty());
  EXPECT_NE(run.err.text().find("Cannot write " + dir.path() + "/ZarnGG.db: "), std::string::npos);
  // No temporary file is left beside it: only the have list and the directory remain.
  EXPECT_EQ(test::listNames(dir.path()), (std::vector<std::string>{"GGHave.txt", "ZarnGG.db"}));
}

}  // namespace
}  // namespace zarn
