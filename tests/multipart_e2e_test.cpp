// Split images in runs of the built binary: Game.1 and Game.2 are joined in
// scan and list runs when the extension list admits ".1".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn::test {
namespace {

constexpr uint32_t kArena = 0x7cb3facf;  // "Arena (UE) [!]"
// Each part holds half of `whole`, an image of 2 * kHalf bytes built by imageWithCrc for kArena,
// so a joined file can be compared byte for byte with `whole`.
constexpr size_t kHalf = 128 * 1024;

// Two temporary folders: `program` receives the configuration and `work` holds the split parts
// that each run walks.
struct MultipartRun : ::testing::Test {
  TempDir program, work;
  std::vector<uint8_t> whole = imageWithCrc(kArena, 2 * kHalf);

  void SetUp() override {
    // The first half goes to Game.1 and the second to Game.2; the tests expect the join to put
    // them back in that order.
    writeFile(work / "Game.1", std::vector<uint8_t>(whole.begin(), whole.begin() + kHalf));
    writeFile(work / "Game.2", std::vector<uint8_t>(whole.begin() + kHalf, whole.end()));
  }
  // The [GG] extension list written here includes ".1"; without this call the parts are not
  // joined, as the last test checks.
  void admitFirstParts() { writeFile(program / "ZarnInfo.cfg", "[GG]\nEXT=.gg.1\n"); }
  RunResult run(const std::string& mode) { return runProgram(program.path(), work.path(), {mode}); }
};

TEST_F(MultipartRun, ScanListsTheJoinedImage) {
  admitFirstParts();
  RunResult r = run("scan");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Scanning Multipart file Game.2\n"), std::string::npos) << r.out;
  // The joined image is written next to the parts as Game.smd and must equal the first half
  // followed by the second.
  EXPECT_EQ(readFile(work / "Game.smd"), std::string(whole.begin(), whole.end()));
  EXPECT_EQ(readFile(work / "GGScan.txt"), "\"7cb3facf Game\",\n");
}

TEST_F(MultipartRun, ListCountsTheJoinedImage) {
  admitFirstParts();
  RunResult r = run("list");
  EXPECT_NE(r.out.find("Scanning Multipart file Game.2\n"), std::string::npos) << r.out;
  EXPECT_TRUE(exists(work / "Game.smd"));
  EXPECT_NE(readFile(work / "GGHave.txt").find("\nArena (UE) [!]\n"), std::string::npos);
}

TEST_F(MultipartRun, ExistingJoinedFileIsKept) {
  admitFirstParts();
  writeFile(work / "Game.smd", "mine");
  RunResult r = run("scan");
  // The user's Game.smd survives, yet the scan report still carries the whole image's CRC, so the
  // scan reads the parts and not the kept file.
  EXPECT_EQ(readFile(work / "Game.smd"), "mine");
  EXPECT_NE(r.err.find("Kept existing Game.smd (not replaced)\n"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(work / "GGScan.txt"), "\"7cb3facf Game\",\n");
}

TEST_F(MultipartRun, NoJoinInRenameRunsOrWithoutTheExtension) {
  struct Case {
    bool admit;
    const char* mode;
  };
  // Both cases share one fixture, and the configuration stays once written, so the case without
  // the extension must run before the one that admits it.
  for (const Case c : {Case{false, "scan"}, Case{true, "rename"}}) {  // the file stays once written
    SCOPED_TRACE(c.mode);
    if (c.admit) admitFirstParts();
    RunResult r = run(c.mode);
    EXPECT_EQ(r.out.find("Multipart"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(work / "Game.smd"));
    EXPECT_TRUE(exists(work / "Game.1"));
    EXPECT_TRUE(exists(work / "Game.2"));
  }
}

}  // namespace
}  // namespace zarn::test
