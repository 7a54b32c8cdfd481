#include <gtest/gtest.h>

#include <string>

#include "base/options.h"
#include "base/text.h"
#include "scan/listing.h"
#include "scan/scanner.h"
#include "tests/test_run.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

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

// Loose files: those that fit the list are read from disk, also right
// after an archive whose member was taken by its directory CRC; others are
// ignored silently.
TEST(Intake, LooseFiles) {
  test::TempDir d;
  test::TestRun run(d.path());
  run.opt = parseOptions({"scan", "quiet"}, run.system.type, run.out.stream());
  ScanListing listing(run.opt, run.system, run.db, run.disk, run.console, run.scanLog);
  Scanner scanner(run.opt, run.system, run.disk, run.console, run.db, run.config.extensionList, run.buffers,
                  run.zipLog, &listing);
  constexpr uint32_t kFunpak = 0xf85a8ce8;  // in the built-in table
  const auto image = test::gameGearImage(32768, 4);
  const auto earlier = test::buildArchive({{"a.gg", test::imageWithCrc(kFunpak, 32768), 8}}).bytes;
  test::writeFile(d / "earlier.zip", earlier);
  test::writeFile(d / "Game.GG", image);
  test::writeFile(d / "notes.txt", image);
  test::writeFile(d / "fake.zip", std::string(100, 'z'));
  scanner.intakeFile("earlier.zip", earlier.size());
  scanner.intakeFile("Game.GG", image.size());
  scanner.intakeFile("notes.txt", image.size());
  scanner.intakeFile("fake.zip", 100);
  run.scanLog.close();
  EXPECT_EQ(test::readFile(d / "GGScan.txt"),
            format("\"%08lx earlier\",\n\"%08lx Game\",\n", static_cast<unsigned long>(kFunpak),
                   static_cast<unsigned long>(test::crcOf(image))));
  EXPECT_EQ(run.out.text().find("notes"), std::string::npos);
}

}  // namespace
}  // namespace zarn
