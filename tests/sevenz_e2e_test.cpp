// Runs of the built binary over folders of 7z archives made by the 7-Zip
// tool: taken as ZIP archives are (one image member, refusals, list-mode
// counts, sizes), known by the CRC their header states, kept as .7z when
// moved, and their failures told in the 7z texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFunpak = 0xf85a8ce8, kHarimanada = 0x1d17d2a0;

// The 7-Zip tool of this machine, or empty.
std::string sevenZip() {
  for (const char* name : {"7zz", "7z", "7za"})
    if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0) return name;
  return "";
}

std::string hex(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

uint32_t crcOfBytes(const Bytes& b) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t v : b) {
    c ^= v;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

struct SevenZipRun : ::testing::Test {
  TempDir program, work, src;
  std::string tool = sevenZip();

  void SetUp() override {
    if (tool.empty()) GTEST_SKIP() << "no 7-Zip tool is installed";
  }
  void source(const std::string& name, const Bytes& data) { writeFile(src / name, data); }
  // Makes `archive` in the walked folder of the source files, with the
  // tool's `switches`.
  void make(const std::string& archive, const std::string& files, const std::string& switches = "") {
    const std::string command = "cd '" + src.path() + "' && " + tool + " a -bso0 -bsp0 " + switches + " '" +
                                (work / archive) + "' " + files + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  RunResult zarn(const std::vector<std::string>& words) { return runProgram(program.path(), work.path(), words); }
};

const Bytes kUnknown1 = gameGearImage(0x8000, 21);
const Bytes kUnknown2 = gameGearImage(0x8000, 22);

TEST_F(SevenZipRun, ScanReadsOneMemberPerArchiveAndTellsFailures) {
  source("x.gg", imageWithCrc(kFunpak, 0x8000));
  source("u.gg", kUnknown1);
  source("v.gg", kUnknown2);
  source("game.bin", imageWithCrc(kHarimanada, 0x8000));
  source("emu.exe", Bytes(500, 'e'));
  source("readme.txt", Bytes(500, 't'));
  source("n.gg", Bytes(100, 'n'));
  make("a known.7z", "x.gg");
  make("b unknown.7z", "u.gg readme.txt");
  make("c ppmd.7z", "v.gg", "-m0=PPMd");
  make("d known by crc.7z", "game.bin");
  make("e two.7z", "u.gg v.gg");
  make("f emu.7z", "emu.exe x.gg");
  make("g text.7z", "readme.txt");
  writeFile(work / "h damaged.7z", std::string(100, 'z'));
  make("i encrypted.7z", "u.gg", "-pSECRET");
  make("j small.7z", "n.gg");
  make("k encrypted header.7z", "u.gg", "-pSECRET -mhe=on");

  const RunResult r = zarn({"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  const std::string encrypted = "This 7z archive is encrypted, please recompress it without a password\n";
  for (const std::string& line :
       {std::string("Multiple ROMS found in e two.7z ... skipping\n"),
        std::string("I don't rename ROMS inside EMU distros ... skipping f emu.7z\n"
                    "Multiple ROMS found in f emu.7z ... skipping\n"),
        std::string("NO Sega Game Gear ROMS found in g text.7z\n"),
        std::string("Error in 7z archive h damaged.7z\nThe 7z archive seems to be corrupt, please check it\n"),
        "Error in 7z archive i encrypted.7z\n" + encrypted + "Error reading i encrypted.7z ... skipping\n",
        std::string("Unrecognized image size in j small.7z\n"),
        "Error in 7z archive k encrypted header.7z\n" + encrypted})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
  EXPECT_EQ(readFile(work / "GGScan.txt"), "\"" + hex(kFunpak) + " a known\",\n" +
                                               "\"" + hex(crcOfBytes(kUnknown1)) + " b unknown (L-0032768)(UE)\",\n" +
                                               "\"" + hex(crcOfBytes(kUnknown2)) + " c ppmd (L-0032768)(UE)\",\n" +
                                               "\"" + hex(kHarimanada) + " d known by crc\",\n");
  EXPECT_EQ(readFile(work / "Zarn_ZIP.txt"),
            "Error in 7z archive h damaged.7z: No 7z signature\n"
            "Error in 7z archive i encrypted.7z: Encrypted member\n"
            "Error in 7z archive k encrypted header.7z: Encrypted header\n");
}

// Rename, move and list runs know a member by the CRC its header states,
// without decoding it (so an encrypted member the table knows is moved
// whole); a moved archive keeps .7z; list mode counts every known member of
// a refused archive.
TEST_F(SevenZipRun, KnownByTheHeaderCrcAndKeptAs7z) {
  source("x.gg", imageWithCrc(kFunpak, 0x8000));
  source("y.gg", imageWithCrc(kHarimanada, 0x8000));
  source("u.gg", kUnknown1);
  make("one.7z", "x.gg");
  make("locked.7Z", "y.gg", "-pSECRET");
  make("two.7z", "x.gg y.gg");
  make("unknown.7z", "u.gg");
  {
    const RunResult r = zarn({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("You have 2 of 434"), std::string::npos) << r.out;
    // Each found twice: alone by its header CRC, and in the refused archive.
    EXPECT_NE(r.out.find("5 In 1 Funpak (UE) [!] [2 copies]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Aa Harimanada (J) [2 copies]\n"), std::string::npos) << r.out;
  }
  const RunResult r = zarn({"rename"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Multiple ROMS found in two.7z ... skipping\n"), std::string::npos);
  EXPECT_EQ(listNames(work / "GGRen"),
            (std::vector<std::string>{"5 In 1 Funpak (UE) [!].7z", "Aa Harimanada (J).7z"}));
  EXPECT_TRUE(exists(work / "two.7z"));
  EXPECT_TRUE(exists(work / "unknown.7z"));
  EXPECT_FALSE(exists(work / "Zarn_ZIP.txt"));
}

}  // namespace
}  // namespace zarn::test
