#include "scan/intake.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace zarn {
namespace {

TEST(ExtensionList, Matches) {
  struct Case {
    const char* list;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {".gg", "a.gg", true},
      {".gg", "A.GG", true},
      {".gg", "a.Gg", true},
      {".gg", ".gg", true},
      {".gg", "gg", false},  // shorter than the entry
      {".gg", "a.ggg", false},
      {".gg", "a.g", false},
      {".gg", "", false},
      {"", "a.gg", false},
      {".zip", "A.ZIP", true},
      {".zip", "a.Zip", true},
      {".bin.smd.md.32x.1", "x.SMD", true},
      {".bin.smd.md.32x.1", "x.32X", true},
      {".bin.smd.md.32x.1", "game.1", true},
      {".bin.smd.md.32x.1", "game.2", false},
      {".bin.smd.md.32x.1", "amd", false},
      {".1.078", "SF16NAMEA.078", true},
      {".gg..zip", "notes.txt", true},  // a lone dot takes every name
      {".gg.", "notes.txt", true},
      {".", "", true},
      {"gg.zip", "a.gg", false},  // text before the first dot is no entry
      {"gg.zip", "a.zip", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(extensionListMatches(c.list, c.name), c.match) << c.list << " / " << c.name;
}

// Loose files: those that fit the list are read from disk (whatever an
// earlier archive left in the intake state); others are ignored silently.
TEST(Intake, LooseFiles) {
  test::TempDir d;
  test::TestRun run(d.path());
  run.ctx.opt.scanMode = true;
  run.ctx.opt.quietMode = true;
  const auto image = test::gameGearImage(32768, 4);
  test::writeFile(d / "Game.GG", image);
  test::writeFile(d / "notes.txt", image);
  test::writeFile(d / "fake.zip", std::string(100, 'z'));
  run.ctx.imageFromArchive = true;
  run.ctx.archiveCrc = 0x770e95e1;
  EXPECT_EQ(intakeFile(run.ctx, "Game.GG", image.size()), 1);
  EXPECT_FALSE(run.ctx.imageFromArchive);
  EXPECT_EQ(run.ctx.archiveCrc, 0u);
  intakeFile(run.ctx, "notes.txt", image.size());
  intakeFile(run.ctx, "fake.zip", 100);
  std::fclose(run.ctx.scanLog);
  char line[32];
  std::snprintf(line, sizeof line, "\"%08lx Game\",\n", ::crc32(0, image.data(), image.size()));
  EXPECT_EQ(test::readFile(d / "GGScan.txt"), line);
  EXPECT_EQ(run.out.text().find("notes"), std::string::npos);
}

}  // namespace
}  // namespace zarn
