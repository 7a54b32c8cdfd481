#include "driver/options.h"

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

RunOptions parse(std::vector<std::string> words, int type = 5, std::string* printed = nullptr) {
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
  RunOptions o = parse({"convert"}, 5, &printed);
  EXPECT_EQ(printed, "Cannot convert this system to other formats\n");
  EXPECT_FALSE(o.convertMode || o.listMode);
  o = parse({"convert"}, 0, &printed);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(o.convertMode && o.listMode);
}

TEST(Options, LooseSnesMatchIsTypeSevenOnly) {
  EXPECT_FALSE(parse({"renameb"}, 5).looseSnesMatch);
  EXPECT_TRUE(parse({"renameb"}, 7).looseSnesMatch);
  EXPECT_TRUE(parse({"moveb"}, 7).looseSnesMatch);
  EXPECT_TRUE(parse({"moveb"}, 7).moveMode);
}

std::string usageFor(int type, std::string* toStdout = nullptr) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  run.ctx.system = withSystemType(kGameGear, type);
  showUsage(run.ctx);
  if (toStdout) *toStdout = run.out.text();
  return run.err.text();
}

TEST(Usage, ScreenAndTypeBranches) {
  std::string out;
  const std::string gg = usageFor(5, &out);
  EXPECT_EQ(out, "");  // banner on standard error unless asked for
  EXPECT_NE(gg.find("Usage: ZarnGG [rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n"
                    "       [changes[-]] [changesnew[-]] [quiet] [dirs|inplace] [deep] [sep_]\n\n"
                    "rename     = rename ROMs\n"),
            std::string::npos);
  EXPECT_NE(gg.find("scan       = generate listing of all ROMs [w/dirs]\n"), std::string::npos);
  EXPECT_EQ(gg.find("convert"), std::string::npos);
  EXPECT_NE(gg.find("force63    = force all filenames into Joliet CD format\nHit ENTER to continue \n"
                    "Several output files are created depending on selected options:\n\n"
                    "ZarnGG.db    = database of scanned ROMs\n"
                    "GGMiss       = ROMs missing (if in rename/move/list mode)\n"),
            std::string::npos);
  EXPECT_NE(gg.find("Zarn_ZIP     = log of ZIP errors\n\n"), std::string::npos);

  const std::string genesis = usageFor(0);
  EXPECT_NE(genesis.find("audit[2]|convert\n"), std::string::npos);
  EXPECT_NE(genesis.find("audit      = prints names not matching any line in Zarninfo.cfg\n"
                         "convert    = convert SMD format files to BIN format\n"),
            std::string::npos);

  const std::string n64 = usageFor(3);
  EXPECT_NE(n64.find("scan       = generate listing of all ROMs [w/dirs] [deep]\n"
                     "scannew    = generate listing of unknown ROMs [w/dirs] [deep]\n"),
            std::string::npos);
}

TEST(Usage, PauseConsumesOneLine) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  test::writeFile(dir / "in", "first line\nsecond\n");
  run.ctx.in = std::fopen((dir / "in").c_str(), "r");
  showUsage(run.ctx);
  char rest[32] = {};
  ASSERT_TRUE(std::fgets(rest, sizeof rest, run.ctx.in));
  EXPECT_STREQ(rest, "second\n");
  std::fclose(run.ctx.in);
}

}  // namespace
}  // namespace zarn
