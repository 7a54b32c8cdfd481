// Renaming, moving and sorting through the built binary: the targets of each
// mode, the second walk of inplace, duplicates, the changes log and the
// group directories of dirs.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

constexpr uint32_t kAladdinJ = 0x770e95e1;   // Aladdin (J)
constexpr uint32_t kAladdinUE = 0x7a41c1dc;  // Aladdin (UE) [!]
constexpr uint32_t kStimpy = 0xc2ec3d0c;     // a 61-character name
// A CRC the tests expect to find no name for; images with it are left where they are.
constexpr uint32_t kUnknown = 0x0badc0de;

// Builds a 0x8000-byte image as a string, the form in which treeOf and readFile return contents,
// so the two compare directly.
std::string imageBytes(uint32_t crc) {
  const std::vector<uint8_t> d = imageWithCrc(crc, 0x8000);
  return std::string(d.begin(), d.end());
}

// Lines of the changes log in a console text.
std::string changeLines(const std::string& text) {
  // Keeps only the lines that start with `N: "` or `O: "`, joined in order with their newlines.
  std::string lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text: for "ab", end becomes 1, the line
    // is "ab", and `at` reaches the size, which ends the loop.
    if (end == std::string::npos) end = text.size() - 1;
    const std::string line = text.substr(at, end + 1 - at);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    if (line.rfind("N: \"", 0) == 0 || line.rfind("O: \"", 0) == 0) lines += line;
    at = end + 1;
  }
  return lines;
}

struct RenameRun : ::testing::Test {
  TempDir program, work;

  void put(const std::string& name, uint32_t crc) { writeFile(work / name, imageBytes(crc)); }
  void config(const std::string& text) { writeFile(program / "ZarnInfo.cfg", text); }
  RunResult run(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
  // The user's files: the reports and logs the program writes are left out.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> all = treeOf(work.path());
    for (const char* own : {"GGHave.txt", "GGMiss.txt", "GGDupesG.txt", "GGDupesL.txt", "GGLog.txt"})
      all.erase(own);
    return all;
  }
  void zipInto(const std::string& archive, const std::string& member, uint32_t crc) {
    TempDir staging;
    writeFile(staging / member, imageBytes(crc));
    // The zip runs inside `staging` so that the member is stored under its bare name; -X leaves
    // out extra file attributes.
    const std::string cmd = "cd '" + staging.path() + "' && zip -q -X '" + work / archive + "' '" + member + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
};

// Each case runs in a fresh folder, so the files of one case never meet another's.
TEST_F(RenameRun, TargetOfEachMode) {
  struct Case {
    std::vector<std::string> words;
    uint32_t crc;
    const char* source;
    const char* target;
  } cases[] = {
      {{"rename"}, kAladdinJ, "aladdin.GG", "GGRen/Aladdin (J).gg"},
      {{"rename", "sep_"}, kAladdinJ, "aladdin.GG", "GGRen/Aladdin_(J).gg"},
      {{"inplace", "nosep"}, kAladdinJ, "aladdin.GG", "Aladdin(J).gg"},
      {{"move"}, kAladdinJ, "aladdin.GG", "GGRen/aladdin.GG"},
      {{"rename", "force63"}, kStimpy, "yak.gg", "GGRen/QuestfortheShavenYakStarringRenHoek&Stimpy(UE)[b1].gg"},
      {{"move", "dirs"}, kAladdinJ, "aladdin.gg", "GGRen/aladdin.gg"},
      // Only the case changes (one name on a file system that ignores case).
      {{"inplace"}, kAladdinJ, "ALADDIN (J).GG", "Aladdin (J).gg"},
      // Names beyond ASCII: Japanese and accented letters.
      {{"rename"}, kAladdinJ, "\xe3\x82\xa2\xe3\x83\xa9\xe3\x82\xb8\xe3\x83\xb3.gg", "GGRen/Aladdin (J).gg"},
      {{"move"}, kAladdinJ, "Alad\xc3\xaen \xc3\xa9t\xc3\xa9.gg", "GGRen/Alad\xc3\xaen \xc3\xa9t\xc3\xa9.gg"},
  };
  for (const Case& c : cases) {
    TempDir fresh;
    const std::string bytes = imageBytes(c.crc);
    writeFile(fresh / c.source, bytes);
    writeFile(program / "ZarnInfo.cfg", "[GG]\nAladdin:Disney\\\n");
    RunResult r = runProgram(program.path(), fresh.path(), c.words);
    std::map<std::string, std::string> all = treeOf(fresh.path());
    SCOPED_TRACE(c.target);
    EXPECT_EQ(r.status, 0);
    // The source must be gone even when the target differs from it only in letter case.
    EXPECT_EQ(all.count(c.source), 0u);
    EXPECT_EQ(all[c.target], bytes);
    EXPECT_EQ(all.count("GGRen/Disney/"), 0u);  // dirs has no effect with move
    EXPECT_EQ(r.err.find("Cannot"), std::string::npos) << r.err;
  }
}

TEST_F(RenameRun, ArchiveIsMovedWholeUnderTheImageName) {
  zipInto("x.zip", "inner.gg", kAladdinJ);
  const std::string archive = readFile(work / "x.zip");
  run({"rename"});
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"GGRen/", ""}, {"GGRen/Aladdin (J).zip", archive}}));
}

TEST_F(RenameRun, DirsCreatesEveryTreeOnceAndFilesByGroup) {
  // Rules for the Aladdin (J) image with a ";jgg" suffix, USA given with and without a trailing
  // backslash, a three-level tree, and a lowercase "usa" that differs from USA only in case.
  config("[GG]\n"
         "Aladdin*(J):Walt Disney\\Japan\\;jgg\n"
         "(UE):USA\n"
         "Sonic:USA\\\n"
         "Tetris:A\\B\\C\\\n"
         "Zool:usa\\\n");
  put("a.gg", kAladdinJ);
  put("b.gg", kAladdinUE);
  put("u.gg", kUnknown);
  RunResult r = run({"rename", "dirs"});
  // Pads each created folder to 25 characters plus two spaces, two folders to a line: "USA\" gets
  // 21 spaces and then 2; a name longer than 25 would make the size_t subtraction wrap.
  auto cell = [](const std::string& d) { return "Creating " + d + std::string(25 - d.size(), ' ') + "  "; };
  EXPECT_NE(r.out.find(cell("Walt Disney\\Japan\\") + cell("USA\\") + "\n" + cell("A\\B\\C\\") + cell("usa\\") + "\n"),
            std::string::npos)
      << r.out;
  // Folders for rules that match no image (A\B\C\, usa\) are still created, USA appears once
  // although two rules name it, and the unknown image stays in place.
  std::map<std::string, std::string> want = {
      {"GGRen/", ""},
      {"GGRen/A/", ""},
      {"GGRen/A/B/", ""},
      {"GGRen/A/B/C/", ""},
      {"GGRen/USA/", ""},
      {"GGRen/USA/Aladdin (UE) [!].gg", imageBytes(kAladdinUE)},
      {"GGRen/Walt Disney/", ""},
      {"GGRen/Walt Disney/Japan/", ""},
      {"GGRen/Walt Disney/Japan/Aladdin (J).jgg", imageBytes(kAladdinJ)},
      {"GGRen/usa/", ""},
      {"u.gg", imageBytes(kUnknown)},
  };
  if (windowsProgram()) want.erase("GGRen/usa/");  // a file system that ignores case: one folder
  EXPECT_EQ(files(), want);
}

// Each file is named after the other's image, so one must be parked under a "{Zarn}" name before
// the other can take its name; the log's third line records that parked name.
TEST_F(RenameRun, InplaceSwapsTwoFilesNamedAfterEachOther) {
  put("Aladdin (J).gg", kAladdinUE);
  put("Aladdin (UE) [!].gg", kAladdinJ);
  RunResult r = run({"inplace", "changes"});
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"Aladdin (J).gg", imageBytes(kAladdinJ)},
                                                         {"Aladdin (UE) [!].gg", imageBytes(kAladdinUE)}}));
  const std::string log = "N: \"Aladdin (UE) [!]\"  O: \"Aladdin (J)\"\n"
                          "N: \"Aladdin (J)\"  O: \"Aladdin (UE) [!]\"\n"
                          "N: \"Aladdin (UE) [!]\"  O: \"{Zarn}Aladdin (UE) [!]\"\n";
  EXPECT_EQ(readFile(work / "GGLog.txt"), log);
  EXPECT_EQ(changeLines(r.out), log);
  EXPECT_EQ(r.err.find("Cannot"), std::string::npos) << r.err;
}

// The copy is first parked as "{Zarn}Aladdin (J).gg", its canonical name being taken, and then
// goes to GGDupes, leaving one image in place.
TEST_F(RenameRun, InplaceTrueDuplicateIsParkedThenMovedToDupes) {
  put("Aladdin (J).gg", kAladdinJ);
  put("copy.gg", kAladdinJ);
  RunResult r = run({"inplace"});
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"Aladdin (J).gg", imageBytes(kAladdinJ)},
                                                         {"GGDupes/", ""},
                                                         {"GGDupes/Aladdin (J).gg", imageBytes(kAladdinJ)}}));
  EXPECT_NE(r.out.find("File .\\Aladdin (J).gg already exists (Original: {Zarn}Aladdin (J).gg)\n"),
            std::string::npos)
      << r.out;
}

// The copy of the dupe in GGDupes keeps spaces although sep_ puts underscores in the GGRen name,
// and keeps the source's uppercase ".GG".
TEST_F(RenameRun, DuplicateKeepsSpacesAndTheExtensionAsWritten) {
  makeDir(work / "GGRen");
  put("GGRen/Aladdin_(J).gg", kAladdinJ);
  put("ALADDIN.GG", kAladdinJ);
  RunResult r = run({"rename", "sep_"});
  EXPECT_NE(r.out.find("File GGRen\\Aladdin_(J).gg already exists (Original: ALADDIN.GG)\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"GGDupes/", ""},
                                                         {"GGDupes/Aladdin (J).GG", imageBytes(kAladdinJ)},
                                                         {"GGRen/", ""},
                                                         {"GGRen/Aladdin_(J).gg", imageBytes(kAladdinJ)}}));
}

// The UE image already has its right name: plain changes logs it, changesnew leaves it out, a
// trailing "-" puts O before N, and a run without changes writes no log file.
TEST_F(RenameRun, ChangesLogVariants) {
  const std::string uePlain = "N: \"Aladdin (UE) [!]\"  O: \"Aladdin (UE) [!]\"\n";
  const std::string ueReversed = "O: \"Aladdin (UE) [!]\"  N: \"Aladdin (UE) [!]\"\n";
  const std::string jPlain = "N: \"Aladdin (J)\"  O: \"aladdin\"\n";
  const std::string jReversed = "O: \"aladdin\"  N: \"Aladdin (J)\"\n";
  struct Case {
    std::vector<std::string> words;
    const char* ueName;
    std::string console, log;
  } cases[] = {
      {{"rename", "changes"}, "Aladdin (UE) [!].gg", uePlain + jPlain, uePlain + jPlain},
      {{"rename", "changes-"}, "Aladdin (UE) [!].gg", ueReversed + jReversed, ueReversed + jReversed},
      {{"rename", "changesnew"}, "Aladdin (UE) [!].gg", jPlain, jPlain},
      {{"rename", "changesnew-"}, "Aladdin (UE) [!].gg", jReversed, jReversed},
      {{"inplace", "changesnew", "sep_"}, "Aladdin_(UE)_[!].gg", "N: \"Aladdin_(J)\"  O: \"aladdin\"\n",
       "N: \"Aladdin_(J)\"  O: \"aladdin\"\n"},
      {{"list", "changes", "quiet"}, "Aladdin (UE) [!].gg", "", uePlain + jPlain},
      {{"rename"}, "Aladdin (UE) [!].gg", "", ""},
  };
  // Every case starts from a fresh folder holding one image already named correctly and one named
  // "aladdin.gg".
  for (const Case& c : cases) {
    TempDir fresh;
    writeFile(fresh / c.ueName, imageBytes(kAladdinUE));
    writeFile(fresh / "aladdin.gg", imageBytes(kAladdinJ));
    RunResult r = runProgram(program.path(), fresh.path(), c.words);
    // Labels each case by its second word, or by its only word: for {"rename"}, 1 % 1 picks index
    // 0.
    SCOPED_TRACE(c.words[1 % c.words.size()]);
    EXPECT_EQ(changeLines(r.out), c.console);
    EXPECT_EQ(readFile(fresh / "GGLog.txt"), c.log);
    // GGLog.txt must exist exactly when a log line is expected, so an empty log is not written as
    // an empty file.
    EXPECT_EQ(exists(fresh / "GGLog.txt"), !c.log.empty());
  }
}

// A list run moves nothing, even with dirs, but still writes the changes log, the have list and
// the database next to the program.
TEST_F(RenameRun, ListPreviewsWithoutMovingAnything) {
  config("[GG]\nAladdin:Disney\\\n");
  put("aladdin.gg", kAladdinJ);
  put("other.gg", kUnknown);
  const auto before = files();
  RunResult r = run({"list", "changes", "dirs"});
  EXPECT_EQ(files(), before);
  EXPECT_EQ(changeLines(r.out), "N: \"Aladdin (J)\"  O: \"aladdin\"\n");
  EXPECT_EQ(readFile(work / "GGLog.txt"), "N: \"Aladdin (J)\"  O: \"aladdin\"\n");
  EXPECT_NE(readFile(work / "GGHave.txt").find("Aladdin (J)"), std::string::npos);
  EXPECT_TRUE(exists(program / "ZarnGG.db"));
}

TEST_F(RenameRun, UnknownImagesAreUntouched) {
  put("u.gg", kUnknown);
  // The same `work` folder serves all three modes in turn, so each mode also meets whatever the
  // one before it left.
  for (const char* mode : {"rename", "move", "inplace"}) {
    RunResult r = run({mode, "changes"});
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"u.gg", imageBytes(kUnknown)}})) << mode;
    EXPECT_EQ(changeLines(r.out), "");
  }
}

// A regular file at the name GGRen blocks the folder: both errors appear on stderr, the file keeps
// its content and no image moves.
TEST_F(RenameRun, AFileNamedGGRenStopsNothingButIsKept) {
  writeFile(work / "GGRen", "user file");
  put("a.gg", kAladdinJ);
  put("b.gg", kAladdinUE);
  RunResult r = run({"rename"});
  EXPECT_NE(r.err.find("Error creating dir: 'GGRen'\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Cannot move b.gg to GGRen\\Aladdin (UE) [!].gg: Not a directory\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"GGRen", "user file"},
                                                         {"a.gg", imageBytes(kAladdinJ)},
                                                         {"b.gg", imageBytes(kAladdinUE)}}));
}

}  // namespace
}  // namespace zarn::test
