#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/options.h"
#include "base/text.h"
#include "scan/listing.h"
#include "scan/processor.h"
#include "scan/test_scan.h"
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

// A scan run whose images go through processing to the scan listing.
struct ScanIntake {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  ScanListing listing{run.opt, run.system, run.db, run.disk, run.console, run.scanLog};
  ImageProcessor processor{run.opt, run.system, run.disk, run.console, run.buffers, &listing};
  test::IntakeParts parts{run, &processor};

  ScanIntake() { run.opt = parseOptions({"scan"}, run.system.type, run.out.stream()); }
  void file(const std::string& name, const test::Bytes& bytes) {
    test::writeFile(dir / name, bytes);
    parts.file(name, bytes.size());
  }
  std::string log() {
    run.scanLog.close();
    return test::exists(dir / "GGScan.txt") ? test::readFile(dir / "GGScan.txt") : "";
  }
};

// Loose files: those that fit the list are read from disk, also right
// after an archive whose member was taken by its directory CRC; others are
// ignored silently.
TEST(Intake, LooseFiles) {
  ScanIntake s;
  s.run.opt.quietMode = true;
  constexpr uint32_t kFunpak = 0xf85a8ce8;  // in the built-in table
  const auto image = test::gameGearImage(32768, 4);
  s.file("earlier.zip", test::buildArchive({{"a.gg", test::imageWithCrc(kFunpak, 32768), 8}}).bytes);
  s.file("Game.GG", image);
  s.file("notes.txt", image);
  s.file("fake.zip", test::Bytes(100, 'z'));
  EXPECT_EQ(s.log(), format("\"%08lx earlier\",\n\"%08lx Game\",\n", static_cast<unsigned long>(kFunpak),
                            static_cast<unsigned long>(test::crcOf(image))));
  EXPECT_EQ(s.run.out.text().find("notes"), std::string::npos);
}

// The size limits hold on the listed length, before anything is read.
TEST(Intake, SizeLimitsOnTheListedLength) {
  struct Case {
    size_t size;
    bool accepted;
  };
  for (Case c : {Case{0, false}, Case{1023, false}, Case{1024, true}, Case{1050624, true},
                 Case{1050625, false}}) {
    ScanIntake s;
    s.run.opt.quietMode = !c.accepted;  // a refusal is told even so
    s.file("x.gg", test::gameGearImage(c.size, 3));
    const std::string length = format("(L-%07zu)", c.size);
    if (c.accepted) {
      EXPECT_EQ(s.run.out.text(), "") << c.size;
      EXPECT_NE(s.log().find(length), std::string::npos) << c.size;
    } else {
      EXPECT_EQ(s.run.out.text(), "Unrecognized image size in x.gg\n") << c.size;
      EXPECT_EQ(s.log(), "") << c.size;
    }
  }
}

// Counts the reads of image files.
class CountingDisk : public RealDisk {
 public:
  uint64_t readUpTo(int handle, void* buffer, uint64_t length) override {
    ++reads;
    return RealDisk::readUpTo(handle, buffer, length);
  }
  int reads = 0;
};

// A 4 GiB sparse file: refused by its listed size, never read, and the
// buffer is not grown for it.
TEST(Intake, HugeFileRefusedUnread) {
  test::TempDir dir;
  CountingDisk disk;
  test::TestRun run(dir.path());
  run.opt.scanMode = true;
  test::ImagesHandedOn handed;
  test::IntakeParts parts(run, &handed, &disk);
  const uint64_t huge = uint64_t{4} << 30;
  int fd = ::open((dir / "x.gg").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(huge)), 0);
  ::close(fd);
  parts.file("x.gg", huge);
  EXPECT_EQ(run.out.text(), "Unrecognized image size in x.gg\n");
  EXPECT_EQ(disk.reads, 0);
  EXPECT_LE(run.buffers.image.capacity, ImageBuffer::kStartCapacity);
  EXPECT_TRUE(handed.seen.empty());
}

TEST(Intake, CannotOpen) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  run.opt.scanMode = true;
  test::ImagesHandedOn handed;
  test::IntakeParts parts(run, &handed);
  test::makeDir(dir / "dir.gg");  // a directory named like an image
  parts.file("missing.gg", 262144);
  parts.file("dir.gg", 262144);
  EXPECT_EQ(run.err.text(), "Cannot open missing.gg\nCannot open dir.gg\n");
  EXPECT_EQ(run.out.text(), "");
  EXPECT_TRUE(handed.seen.empty());
}

// A file shorter than listed is the bytes actually read, placed with the
// 64 KiB after them zeroed: nothing of the previous image joins it.
TEST(Intake, ShrunkenFileIsWhatWasRead) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  run.opt = parseOptions({"scan", "quiet"}, run.system.type, run.out.stream());
  test::ImagesHandedOn handed;
  test::IntakeParts parts(run, &handed);
  test::writeFile(dir / "big.gg", test::gameGearImage(524288, 1));
  parts.file("big.gg", 524288);
  const test::Bytes small = test::gameGearImage(262144, 2);
  test::writeFile(dir / "small.gg", small);
  parts.file("small.gg", 300000);
  test::writeFile(dir / "tiny.gg", test::Bytes(1000));
  parts.file("tiny.gg", 2000);
  ASSERT_EQ(handed.seen.size(), 2u);
  EXPECT_EQ(handed.seen[1].image.length, small.size());
  EXPECT_EQ(handed.seen[1].bytes, small);
  const uint8_t* after = run.buffers.image.data.get() + small.size();
  EXPECT_EQ(std::count(after, after + kImageSlack, 0), static_cast<long>(kImageSlack));
  EXPECT_EQ(run.out.text(), "Unrecognized image size in tiny.gg\n");
}

}  // namespace
}  // namespace zarn
