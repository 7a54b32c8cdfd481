// scan, scand, scannew and scannewd over real folder trees, run as the
// built program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zarn {
namespace {

using test::exists;
using test::makeDir;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Lower-case and zero-padded to eight digits, as CRCs appear in the scan log: 0x1a gives
// "0000001a".
std::string hex8(uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

// zlib CRC-32 of the whole buffer from an initial 0, the value the log shows for an image the
// table does not know.
uint32_t zcrc(const std::vector<uint8_t>& d) {
  return static_cast<uint32_t>(::crc32(0, d.data(), static_cast<uInt>(d.size())));
}

// What the walk printed: standard output after the first "Scanning" line.
std::string walkOutput(const std::string& out) {
  // Text after the start folder's Scanning line is the walk; "<no walk>" keeps a run that never
  // walked from matching an expected empty string.
  const std::string first = "Scanning .\\*.gg\n";
  const size_t at = out.find(first);
  return at == std::string::npos ? "<no walk>" : out.substr(at + first.size());
}

// A collection: known images (forged CRCs of table entries), unknown ones,
// nested folders, both markers, a hidden folder and a text file.
struct Collection {
  TempDir prog, roms;
  std::vector<uint8_t> mystery = test::gameGearImage(262144, 11);
  // 16384 is below 0x8000, so gameGearImage gives it the "GG Nibbles" mark and no region byte, and
  // smallLine expects an empty "()" region.
  std::vector<uint8_t> small = test::gameGearImage(16384, 12);
  std::vector<uint8_t> deep = test::gameGearImage(32768, 13);

  Collection() {
    writeFile(roms / "aladdin.gg", test::imageWithCrc(0x770e95e1));
    writeFile(roms / "mystery.gg", mystery);
    writeFile(roms / "small.gg", small);
    writeFile(roms / "notes.txt", std::string("not an image\n"));
    makeDir(roms / "Europe");
    writeFile(roms / "Europe/zoop.gg", test::imageWithCrc(0xf397f041));
    makeDir(roms / "Europe/Deep");
    writeFile(roms / "Europe/Deep/unk2.gg", deep);
    makeDir(roms / "Skip1");
    // An empty file whose presence alone is tested: the expected walk skips Skip1 and Skip2, and
    // neither a.gg nor b.gg reaches the log.
    writeFile(roms / "Skip1/_noscan.Zarn", std::string());
    writeFile(roms / "Skip1/a.gg", test::imageWithCrc(0x3e549b7a));
    makeDir(roms / "Skip2");
    writeFile(roms / "Skip2/_noscan.ZarnGG", std::string());
    writeFile(roms / "Skip2/b.gg", test::gameGearImage(32768, 14));
    // No expected output names .hidden or h.gg, so the walk passes over this folder.
    makeDir(roms / ".hidden");
    writeFile(roms / ".hidden/h.gg", test::gameGearImage(32768, 15));
  }
  // Each call starts the program afresh against the same roms folder, so a log written by one run
  // is still there for the next.
  test::RunResult run(const std::vector<std::string>& words) {
    return test::runProgram(prog.path(), roms.path(), words);
  }
  std::string scanLog() { return exists(roms / "GGScan.txt") ? readFile(roms / "GGScan.txt") : "<none>"; }

  // Each helper builds one log line from the image's real CRC; detail true is the form with length
  // and region, false the name alone.
  std::string mysteryLine(bool detail) const {
    return "\"" + hex8(zcrc(mystery)) + (detail ? " mystery (L-0262144)(UE)\",\n" : " mystery\",\n");
  }
  std::string smallLine(bool detail) const {
    return "\"" + hex8(zcrc(small)) + (detail ? " small (L-0016384)()\",\n" : " small\",\n");
  }
  std::string deepLine(bool detail) const {
    return "\"" + hex8(zcrc(deep)) + (detail ? " unk2 (L-0032768)(UE)\",\n" : " unk2\",\n");
  }
};

// Deep is printed by its own name, not as Europe\Deep, and each marker folder gets its Scanning
// line before its Skipping line.
const std::string kSubfolders =
    "Scanning .\\Europe\\*.gg\n"
    "Scanning .\\Deep\\*.gg\n"
    "Scanning .\\Skip1\\*.gg\n"
    "Skipping .\\Skip1 (noscan file found)\n"
    "Scanning .\\Skip2\\*.gg\n"
    "Skipping .\\Skip2 (noscan file found)\n";
// With quiet the Skipping lines go while the Scanning lines stay.
const std::string kQuietSubfolders =
    "Scanning .\\Europe\\*.gg\n"
    "Scanning .\\Deep\\*.gg\n"
    "Scanning .\\Skip1\\*.gg\n"
    "Scanning .\\Skip2\\*.gg\n";

TEST(ScanRun, ModesOverACollection) {
  struct Case {
    std::vector<std::string> words;
    std::string console;
    // Lines in walk order: aladdin, Europe\Deep\unk2, Europe\zoop, mystery, small.
    const char* aladdin;
    const char* zoop;
    int deep, mystery, small;  // -1 no line, 0 short, 1 detailed
  };
  const char* aladdinShort = "\"770e95e1 aladdin\",\n";
  const char* aladdinLong = "\"770e95e1 aladdin (L-0262144)(UE)\",\n";
  const char* zoopShort = "\"f397f041 zoop\",\n";
  const char* zoopLong = "\"f397f041 zoop (L-0262144)(UE)\",\n";
  // scan and scannew stay in the start folder, so zoop and unk2 are absent; the new variants drop
  // known images unless deep is given, deep gives known images the detailed form, quiet gives
  // unknown ones the short form, and upper-case words work alike.
  const Case cases[] = {
      {{"scan"}, "", aladdinShort, "", -1, 1, 1},
      {{"scand"}, kSubfolders, aladdinShort, zoopShort, 1, 1, 1},
      {{"scand", "quiet"}, kQuietSubfolders, aladdinShort, zoopShort, 0, 0, 0},
      {{"scand", "deep"}, kSubfolders, aladdinLong, zoopLong, 1, 1, 1},
      {{"scannew"}, "", "", "", -1, 1, 1},
      {{"scannewd"}, kSubfolders, "", "", 1, 1, 1},
      {{"scannewd", "deep"}, kSubfolders, aladdinLong, zoopLong, 1, 1, 1},
      {{"SCANNEWD", "QUIET"}, kQuietSubfolders, "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh Collection per case, so no log from an earlier case leaks in.
    Collection col;
    const test::RunResult r = col.run(c.words);
    const std::string tag = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
    EXPECT_EQ(r.status, 0) << tag;
    EXPECT_EQ(walkOutput(r.out), c.console) << tag;
    auto line = [](int form, const std::string& s, const std::string& l) { return form < 0 ? "" : form ? l : s; };
    const std::string want = c.aladdin + line(c.deep, col.deepLine(false), col.deepLine(true)) + c.zoop +
                             line(c.mystery, col.mysteryLine(false), col.mysteryLine(true)) +
                             line(c.small, col.smallLine(false), col.smallLine(true));
    EXPECT_EQ(col.scanLog(), want) << tag;
    // No temporary .new copy of the log may remain once the run ends.
    EXPECT_FALSE(exists(col.roms / "GGScan.txt.new")) << tag;
  }
}

// The quiet scan writes short lines; the later scannew, not quiet, appends detailed lines for the
// two unknown top-level images only, keeping the earlier lines and leaving out the known aladdin.
TEST(ScanRun, AppendsAcrossRuns) {
  Collection col;
  col.run({"scan", "quiet"});
  col.run({"scannew"});
  EXPECT_EQ(col.scanLog(), "\"770e95e1 aladdin\",\n" + col.mysteryLine(false) + col.smallLine(false) +
                               col.mysteryLine(true) + col.smallLine(true));
}

// When every image is known, scannewd prints nothing after the start line and creates no
// GGScan.txt at all.
TEST(ScanRun, ScannewWithEveryImageKnownWritesNoLog) {
  TempDir prog, roms;
  writeFile(roms / "a.gg", test::imageWithCrc(0x770e95e1));
  writeFile(roms / "b.gg", test::imageWithCrc(0x11a68c08));
  const test::RunResult r = test::runProgram(prog.path(), roms.path(), {"scannewd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(walkOutput(r.out), "");
  EXPECT_FALSE(exists(roms / "GGScan.txt"));
}

// Files and entries no image could be: the run reports what it must, goes on
// and ends normally, and never blocks or reads a huge file.
TEST(ScanRun, BadInput) {
  TempDir prog, roms;
  // Quotes and bytes that are no UTF-8; on Windows, what its names can hold.
  const std::string odd = test::windowsProgram() ? "it's 'odd' \xc3\xa9t\xc3\xa9 name"
                                                 : "it's \"odd\" \xc3\xa9t\xe9 name";
  writeFile(roms / "empty.gg", std::string());
  // One byte short of 1024; like the empty, long and 4 GiB files it draws an Unrecognized image
  // size line and no log entry.
  writeFile(roms / "short.gg", std::string(1023, 'x'));
  writeFile(roms / "long.gg", std::string(1050625, 'x'));
  int fd = ::open((roms / "x.gg").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Sparse, so the file takes no real disk space yet reports a 4 GiB size.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);  // 4 GiB, sparse
  ::close(fd);
  writeFile(roms / (odd + ".gg"), test::imageWithCrc(0x770e95e1));
  // A folder whose name ends in .gg is walked as a folder, shown by its Scanning line, not read as
  // an image.
  makeDir(roms / "dir.gg");
  makeDir(roms / "pipe");
  // Both entries are FIFOs: the expected output has no Skipping line for pipe and no line for
  // x.gg.
  ASSERT_EQ(::mkfifo((roms / "pipe/x.gg").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((roms / "pipe/_noscan.Zarn").c_str(), 0644), 0);
  // loop points back at its own folder and y.gg at nothing; neither shows in the expected output.
  ASSERT_EQ(::symlink(".", (roms / "loop").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.gg", (roms / "y.gg").c_str()), 0);
  writeFile(roms / "zzz.gg", test::gameGearImage(32768, 3));

  const test::RunResult r = test::runProgram(prog.path(), roms.path(), {"scand"});
  EXPECT_EQ(r.status, 0);
  // Messages follow name order over files and folders alike: dir.gg, empty.gg, long.gg, pipe,
  // short.gg, x.gg.
  EXPECT_EQ(walkOutput(r.out),
            "Scanning .\\dir.gg\\*.gg\n"
            "Unrecognized image size in empty.gg\n"
            "Unrecognized image size in long.gg\n"
            "Scanning .\\pipe\\*.gg\n"
            "Unrecognized image size in short.gg\n"
            "Unrecognized image size in x.gg\n");
  // The odd name is copied into the log as it stands, between the quotes.
  EXPECT_EQ(readFile(roms / "GGScan.txt"),
            "\"770e95e1 " + odd + "\",\n\"" + hex8(zcrc(test::gameGearImage(32768, 3))) +
                " zzz (L-0032768)(UE)\",\n");
}

}  // namespace
}  // namespace zarn
