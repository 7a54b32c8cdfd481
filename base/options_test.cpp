#include "base/options.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace zarn {
namespace {

RunOptions parse(std::vector<std::string> words, SystemType type = SystemType::GameGear,
                 std::string* printed = nullptr) {
  test::Capture out;
  RunOptions o = parseOptions(words, type, out.stream());
  if (printed) *printed = out.text();
  return o;
}

TEST(Options, WordsSetTheirFields) {
  struct Case {
    std::vector<std::string> words;
    bool RunOptions::*field;
  };
  const Case cases[] = {
      {{"RENAME"}, &RunOptions::renameMode},
      {{"Rename"}, &RunOptions::renameMode},
      {{"r"}, &RunOptions::renameMode},
      {{"readme"}, &RunOptions::renameMode},
      {{"l"}, &RunOptions::listMode},
      {{"listd"}, &RunOptions::listRecurse},
      {{"version"}, &RunOptions::bannerToStdout},
      {{"dirs"}, &RunOptions::dirsMode},
      {{"deep"}, &RunOptions::deepMode},
      {{"scand"}, &RunOptions::scanRecurse},
      {{"scannew"}, &RunOptions::scanNewOnly},
      {{"scannewd"}, &RunOptions::scanRecurse},
      {{"QUIET"}, &RunOptions::quietMode},
      {{"audit"}, &RunOptions::auditMode},
      {{"audit2"}, &RunOptions::audit2},
      {{"audit3"}, &RunOptions::audit3},
      {{"audit4"}, &RunOptions::audit4},
      {{"audit5"}, &RunOptions::audit5},
      {{"nodb"}, &RunOptions::noDatabase},
      {{"force63"}, &RunOptions::force63Mode},
      {{"nosep"}, &RunOptions::noSeparator},
      {{"changes"}, &RunOptions::changesLog},
      {{"changes-"}, &RunOptions::changesReversed},
      {{"move"}, &RunOptions::moveMode},
      {{"moveit"}, &RunOptions::copyOutMode},
      {{"messcrc"}, &RunOptions::exportWholeNames},
      {{"inplace"}, &RunOptions::inplaceMode},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(parse(c.words).*c.field) << c.words[0];
    EXPECT_FALSE(RunOptions().*c.field) << c.words[0];
  }
}

TEST(Options, CompoundWords) {
  RunOptions o = parse({"changesnew-"});
  EXPECT_TRUE(o.changesLog);
  EXPECT_FALSE(o.changesAllOps);
  EXPECT_TRUE(o.changesReversed);
  o = parse({"changesnew"});
  EXPECT_FALSE(o.changesAllOps);
  EXPECT_FALSE(o.changesReversed);
  o = parse({"changes-"});
  EXPECT_TRUE(o.changesAllOps);
  EXPECT_TRUE(o.changesReversed);

  o = parse({"scannewd"});
  EXPECT_TRUE(o.scanMode && o.scanNewOnly && o.scanRecurse);
  o = parse({"scan"});
  EXPECT_TRUE(o.scanMode);
  EXPECT_FALSE(o.scanNewOnly || o.scanRecurse);

  o = parse({"moveit"});
  EXPECT_TRUE(o.moveMode && o.renameMode && o.copyOutMode);
  o = parse({"inplace"});
  EXPECT_TRUE(o.renameMode && o.inplaceMode);
  o = parse({"messyears"});
  EXPECT_EQ(o.exportMode, 1);
  EXPECT_FALSE(o.exportWholeNames);

  o = parse({"audit7"});  // the audit with none of the numbered switches
  EXPECT_TRUE(o.auditMode);
  EXPECT_FALSE(o.audit2 || o.audit3 || o.audit4 || o.audit5);
}

TEST(Options, SeparatorWords) {
  RunOptions o = parse({"sep_"});
  EXPECT_TRUE(o.separatorGiven);
  EXPECT_EQ(o.separatorChar, '_');
  EXPECT_FALSE(parse({"sep"}).separatorGiven);
  EXPECT_FALSE(parse({"sep__"}).separatorGiven);
  o = parse({"sepn"});  // also S..N: a scan word
  EXPECT_EQ(o.separatorChar, 'n');
  EXPECT_TRUE(o.scanMode);
  EXPECT_EQ(countModes(parse({"sepn", "rename"})), 2);
}

TEST(Options, ConflictsCountAsTwoModes) {
  struct Case {
    std::vector<std::string> words;
    int modes;
  };
  const Case cases[] = {
      {{}, 0},
      {{"dirs"}, 0},
      {{"quiet", "nodb", "deep"}, 0},
      {{"scan", "rename"}, 2},
      {{"dirs", "inplace", "rename"}, 3},  // conflict (2) plus rename
      {{"sep-", "nosep"}, 2},
      {{"nosep"}, 0},
      {{"move", "inplace"}, 3},
      {{"rename", "inplace"}, 1},
      {{"messyears", "list"}, 2},
      {{"version"}, 1},
      {{"list", "listd"}, 1},
      {{"v", "d", "m", "c", "xyzzy"}, 0},  // short words match no later position
  };
  for (const Case& c : cases) {
    std::string words;
    for (auto& w : c.words) words += w + " ";
    EXPECT_EQ(countModes(parse(c.words)), c.modes) << words;
  }
}

TEST(Options, ConvertIsTypeZeroOnly) {
  std::string printed;
  RunOptions o = parse({"convert"}, SystemType::GameGear, &printed);
  EXPECT_EQ(printed, "Cannot convert this system to other formats\n");
  EXPECT_FALSE(o.convertMode || o.listMode);
  o = parse({"convert"}, SystemType::Genesis, &printed);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(o.convertMode && o.listMode);
}

TEST(Options, LooseSnesMatchIsTypeSevenOnly) {
  EXPECT_FALSE(parse({"renameb"}, SystemType::GameGear).looseSnesMatch);
  EXPECT_TRUE(parse({"renameb"}, SystemType::Snes).looseSnesMatch);
  EXPECT_TRUE(parse({"moveb"}, SystemType::Snes).looseSnesMatch);
  EXPECT_TRUE(parse({"moveb"}, SystemType::Snes).moveMode);
}

// Every documented spelling (any case) stays; a leading part stands for the
// words it begins when it sets what one of them sets; everything else is
// refused.
TEST(Words, AcceptedAndRefused) {
  const char* const accepted[] = {
      // The words of the usage screen and the manual.
      "list", "listd", "rename", "move", "moveit", "inplace", "scan", "scand", "scannew", "scannewd", "audit",
      "audit2", "audit3", "audit4", "audit5", "messcrc", "messyears", "version", "convert", "changes", "changes-",
      "changesnew", "changesnew-", "quiet", "dirs", "deep", "nosep", "force63", "nodb", "--dry-run", "-n", "-h",
      "--help", "help",
      // sepX with any fourth character, as typed.
      "sep_", "sep-", "sepn", "SEP.", "sep ", "sepX",
      // Letters in any case.
      "RENAME", "Rename", "LiStD", "AUDIT2", "ChangesNew-", "HELP", "Version",
      // Leading parts that set what the word they begin sets.
      "r", "ren", "renam", "l", "li", "lis", "q", "scann", "scanne", "mov", "movei", "ch", "chan", "changesn",
      "messc", "messcr"};
  const char* const refused[] = {
      // The examples of the issue: each of them moved every image.
      "report", "restore", "revert", "rename--dry-run", "readme", "roms", "~/roms", "/tmp",
      // Leading parts that select nothing, or not what the word selects.
      "d", "s", "sc", "sca", "m", "mo", "c", "v", "n", "a", "i", "f", "dir", "dee", "nod", "nose", "force6",
      "messyear", "versio", "inplac", "conver", "audi", "sep", "",
      // Longer than any word, or another digit or ending.
      "sep__", "audit7", "audit0", "renamex", "listdd", "changes--", "moveits",
      // The five-character retry is a word of SNES builds only; options keep their case.
      "renameb", "moveb", "--DRY-RUN", "-N", "--dryrun", "-x", "-H"};
  for (const char* w : accepted) EXPECT_TRUE(acceptedWord(w, SystemType::GameGear)) << '"' << w << '"';
  for (const char* w : refused) EXPECT_FALSE(acceptedWord(w, SystemType::GameGear)) << '"' << w << '"';
  EXPECT_TRUE(acceptedWord("renameb", SystemType::Snes));
  EXPECT_TRUE(acceptedWord("moveb", SystemType::Snes));
  for (SystemType type : {SystemType::Genesis, SystemType::GameGear, SystemType::Snes})
    for (const std::string& w : documentedWords(type))
      EXPECT_TRUE(acceptedWord(w, type)) << w << " type " << typeNumber(type);
}

TEST(Words, CheckNamesTheRefusedWordsAndHelp) {
  const WordCheck check = checkWords({"rename", "report", "-n", "--help", "roms"}, SystemType::GameGear);
  EXPECT_EQ(check.unknown, (std::vector<std::string>{"report", "roms"}));
  EXPECT_TRUE(check.help);
  EXPECT_FALSE(checkWords({"list", "quiet"}, SystemType::GameGear).help);
  // The dry-run words set the switch and nothing else.
  const RunOptions dry = parse({"-n"});
  EXPECT_TRUE(dry.dryRun);
  EXPECT_EQ(countModes(dry), 0);
  EXPECT_TRUE(parse({"--dry-run", "rename"}).dryRun);
}

}  // namespace
}  // namespace zarn
