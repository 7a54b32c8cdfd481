#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn {
namespace {

// The real disk with the executable's folder (ZarnInfo.cfg, ZarnGG.db)
// moved to a folder of the test.
class ProgramDisk : public RealDisk {
 public:
  ProgramDisk(const std::string& root, const std::string& programDir) : RealDisk(root), program_(programDir + "/") {}
  std::string executableDirectory() override { return program_; }

 private:
  std::string program_;
};

// One run of the driver in `work`, with every stream captured.
struct DriverRun : ::testing::Test {
  test::TempDir root, program, work;
  ProgramDisk disk{root.path(), program.path()};
  RunContext ctx{disk};
  test::Capture out, err, exportOut;

  void run(const std::vector<std::string>& words) {
    if (::chdir(work.path().c_str()) != 0) throw std::runtime_error("chdir failed");
    ctx.console = Console{out.stream(), err.stream()};
    ctx.exportOut = exportOut.stream();
    ctx.in = nullptr;
    runZarn(ctx, words);
  }
};

// An export run prints the export alone on its stream: the banner goes to
// standard error and the statistics line is left out.
TEST_F(DriverRun, ExportRunKeepsTheExportAlone) {
  run({"messyears"});
  const std::string exported = exportOut.text();
  EXPECT_EQ(exported.rfind("# This MESS CRC file was generated from", 0), 0u);
  EXPECT_NE(exported.find("\n[GG]\nf85a8ce8= 5 In 1 Funpak (UE) [!] |  | | \n"), std::string::npos);
  EXPECT_TRUE(exported.ends_with("f397f041= Zoop (UE) [!] |  | | \n"));
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text().rfind("ZarnGG: Game Gear collection auditor and renamer V 0.999.4 BETA\n", 0), 0u);
  EXPECT_EQ(err.text().find("Stats:"), std::string::npos);
  EXPECT_EQ(exported.find("Stats:"), std::string::npos);
}

// Any other single mode prints the statistics line after loading the table.
TEST_F(DriverRun, OtherModesPrintTheStatistics) {
  test::writeFile(program / "ZarnInfo.cfg", "[GG]\n");
  run({"audit"});
  EXPECT_NE(out.text().find("\nStats: 434 entries, 122 redumps, 6 hacks/trainers, 51 bad/overdumps\n"
                            "Unmatched listings in ZarnInfo.cfg\n"),
            std::string::npos);
  EXPECT_EQ(exportOut.text(), "");
}

// The configuration's KEY= reaches the table's lookups: an image whose CRC
// is a known one masked with the key is identified.
TEST_F(DriverRun, TheConfigurationKeyReachesTheLookups) {
  const uint32_t key = 0x0badf00d;
  test::writeFile(work / "x.gg", test::imageWithCrc(0xf397f041 ^ key));
  test::writeFile(program / "ZarnInfo.cfg", "[GG]\nKEY=0badf00d\n");
  run({"list"});
  EXPECT_EQ(test::readFile(work / "GGHave.txt"),
            " You have 1 of 434 known Sega Game Gear (0.999.4 BETA) ROMS\n\nZoop (UE) [!]\n");
}

TEST_F(DriverRun, WithoutTheKeyTheImageIsUnknown) {
  const uint32_t key = 0x0badf00d;
  test::writeFile(work / "x.gg", test::imageWithCrc(0xf397f041 ^ key));
  test::writeFile(program / "ZarnInfo.cfg", "[GG]\n");
  run({"list"});
  EXPECT_FALSE(test::exists(work / "GGHave.txt"));
  EXPECT_NE(out.text().find("You are missing 434 of 434 known"), std::string::npos);
}

}  // namespace
}  // namespace zarn
