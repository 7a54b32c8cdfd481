/*
 * Tests for the archive intake, end to end. Each case writes a real archive into a temporary
 * directory and passes it through test::IntakeParts, starting from an Image left over from an
 * earlier file and an image buffer filled with a stale byte. It then checks the returned flag,
 * every Image field, the buffer contents, the console text and the list-mode tallies. A case table
 * covers which member is taken, whether it is read, and when an archive is refused. Further tests
 * cover saturating tallies, header-skipping systems, type 3 half-word exchange, oversized sizes,
 * failed reads and opens, damaged entries, a fake second format and the 7z reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "database/database.h"
#include "platform/disk.h"
#include "scan/test_fake_archive.h"
#include "scan/test_scan.h"
#include "tests/test_run.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn {
namespace {

using test::ArchiveMember;
using test::Bytes;

// Entries of the built-in table.
constexpr uint32_t kFunpak = 0xf85a8ce8;
constexpr uint32_t kHarimanada = 0x1d17d2a0;
constexpr uint32_t kAerial = 0x04fe6dde;

// Each image is built to have the CRC of one known entry, so the table lookup finds it.
// kUnknownImage matches no entry, so it can be taken only by its name.
const Bytes kFunpakImage = test::imageWithCrc(kFunpak, 32768);
const Bytes kHarimanadaImage = test::imageWithCrc(kHarimanada, 32768);
const Bytes kAerialImage = test::imageWithCrc(kAerial, 32768);
const Bytes kUnknownImage = test::gameGearImage(32768, 77);
const Bytes kText(300, 't');
const Bytes kLongText(2048, 't');
// A byte left in the buffer on purpose. If it is still at data[0] after an intake, nothing was
// read into the buffer.
constexpr uint8_t kStale = 0xEE;  // what the image buffer held before

// The options of a run given these words, completed as the driver does (a
// list run renames too).
RunOptions optionsOf(const std::vector<std::string>& words) {
  // A list run is switched to rename as well. The cases then see the options the driver would hand
  // the intake.
  RunOptions o = parseOptions(words, SystemType::GameGear, stdout);
  if (o.listMode) o.renameMode = true;
  return o;
}

// An image value left over from an earlier file.
Image staleImage() {
  // Every field is set to a value no case expects, so each check proves the intake overwrote or
  // cleared it. The static array keeps the placed bytes alive after the function returns.
  static uint8_t earlier[16];
  Image image;
  image.name = "earlier.gg";
  image.fromArchive = true;
  image.archiveCrc = 0x12345678;
  image.placeBytes(earlier, 12345, 0x87654321u);
  return image;
}

struct IntakeCase {
  const char* label;
  std::vector<std::string> words;
  std::vector<ArchiveMember> members;
  // -1 means nothing was taken. Otherwise the index picks the member whose bytes the image length,
  // contents and CRC are compared against.
  int taken;       // member taken, -1 for none
  bool read;       // its data is in the image buffer
  uint32_t byCrc;  // archiveCrc
  std::string out;
  // CRCs whose table entries must end with exactly one tally each. Every other entry must stay at
  // zero, so double counting also fails.
  std::vector<uint32_t> counted = {};  // list mode: entries counted once
  int systemType = 5;
  std::string extensions = ".gg";
};

constexpr const char* kMultiple = "Multiple ROMS found in a.zip ... skipping\n";
constexpr const char* kEmulator = "I don't rename ROMS inside EMU distros ... skipping a.zip\n";
constexpr const char* kNoRoms = "NO Sega Game Gear ROMS found in a.zip\n";
constexpr const char* kFormat = "The format of this zipfile is not supported, please recompress it";
constexpr const char* kCorrupt = "The zipfile seems to be corrupt, please check it";

// Worked example, the three-image list case. The survey counts a.gg when it reaches b.gg, and
// b.gg's unknown CRC is dropped. c.gg's CRC is still pending at the refusal and is counted then.
// d.txt never counts, because its name does not fit. Other cases: the emulator-only case prints
// nothing, because no image member was seen. Quiet does not silence the refusal messages. A moveit
// run skips the refusal entirely.
const std::vector<IntakeCase>& intakeCases() {
  static const std::vector<IntakeCase> cases = {
      {"known image, rename: by CRC, not read", {"rename"}, {{"a.gg", kFunpakImage, 8}}, 0, false, kFunpak, ""},
      {"known image, move", {"move"}, {{"a.gg", kFunpakImage, 8}}, 0, false, kFunpak, ""},
      {"known image, list", {"list"}, {{"a.gg", kFunpakImage, 8}}, 0, false, kFunpak, ""},
      {"known image, scan: read", {"scan"}, {{"a.gg", kFunpakImage, 8}}, 0, true, kFunpak, ""},
      {"unknown image beside a text file", {"rename"}, {{"readme.txt", kText, 8}, {"b.GG", kUnknownImage, 0}}, 1,
       true, 0, ""},
      {"known image under another name, rename", {"rename"}, {{"game.bin", kFunpakImage, 0}}, 0, false, kFunpak,
       ""},
      {"known image under another name, list", {"list"}, {{"game.bin", kFunpakImage, 0}}, 0, false, kFunpak, ""},
      {"known image under another name, scan: read", {"scan"}, {{"game.bin", kFunpakImage, 0}}, 0, true, kFunpak,
       ""},
      {"known text before an unknown image: the text is taken", {"rename"},
       {{"x.txt", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}}, 0, false, kFunpak, ""},
      {"two images, rename", {"rename"}, {{"a.gg", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}}, -1, false, 0,
       kMultiple},
      {"two images, scan", {"scan"}, {{"a.gg", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}}, -1, false, 0,
       kMultiple},
      {"three images, list: each known one counted", {"list"},
       {{"a.gg", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}, {"c.gg", kHarimanadaImage, 8},
        {"d.txt", kAerialImage, 0}},
       -1, false, 0, "", {kFunpak, kHarimanada}},
      {"emulator and image, rename", {"rename"}, {{"emu.EXE", kText, 0}, {"a.gg", kFunpakImage, 0}}, -1, false, 0,
       std::string(kEmulator) + kMultiple},
      {"emulator and image, quiet", {"scan", "quiet"}, {{"emu.exe", kText, 0}, {"a.gg", kFunpakImage, 0}}, -1,
       false, 0, std::string(kEmulator) + kMultiple},
      {"emulator and image, list", {"list"}, {{"emu.exe", kText, 0}, {"a.gg", kFunpakImage, 0}}, -1, false, 0, "",
       {kFunpak}},
      {"emulator only", {"rename"}, {{"emu.exe", kText, 0}}, -1, false, 0, ""},
      {"emulator and image, moveit", {"moveit"}, {{"emu.exe", kText, 0}, {"a.gg", kUnknownImage, 0}}, 1, true, 0,
       ""},
      {"two images, moveit: the first known or fitting", {"moveit"},
       {{"x.txt", kText, 0}, {"a.gg", kUnknownImage, 0}, {"b.gg", kFunpakImage, 0}}, 1, true, 0, ""},
      {"two known images, moveit", {"moveit"}, {{"a.gg", kHarimanadaImage, 0}, {"b.gg", kFunpakImage, 0}}, 0,
       false, kHarimanada, ""},
      {"unknown text only", {"rename"}, {{"readme.txt", kText, 0}}, -1, false, 0, kNoRoms},
      {"unknown text only, quiet", {"scan", "quiet"}, {{"readme.txt", kText, 0}}, -1, false, 0, ""},
      {"empty names are passed over in the survey", {"rename"}, {{"", kLongText, 0}, {"b.gg", kUnknownImage, 0}}, 0,
       true, 0, "", {}, 5, "."},
      // Smaller than any image: refused by its size before it is read, not
      // called corrupt.
      {"member smaller than an image", {"scan"}, {{"a.gg", kText, 0}}, -1, false, 0,
       "Unrecognized image size in a.zip\n"},
      {"empty member, every name fits", {"rename"}, {{"folder/", {}, 0}}, -1, false, 0,
       "Unrecognized image size in a.zip\n", {}, 5, "."},
  };
  return cases;
}

// Shared setup for the single-archive tests below. The same Image, buffer and run are reused
// across intakes, so each test resets the fields it checks.
class ArchiveIntake : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TestRun run{dir.path()};
  test::IntakeParts parts{run};
  Image image = staleImage();

  // The fill also covers the slack past the capacity. Later checks can then tell that the zeroed
  // bytes after an image were written by the intake.
  void SetUp() override {
    ASSERT_TRUE(run.buffers.image.prepare());
    std::memset(run.buffers.image.data.get(), kStale, run.buffers.image.capacity + kImageSlack);
  }
  // The archive is always written as a.zip, replacing the file from any earlier call in the same
  // test.
  bool intake(const test::BuiltArchive& archive) {
    test::writeFile(dir / "a.zip", archive.bytes);
    return parts.archive("a.zip", image);
  }
  const uint8_t* buffer() const { return run.buffers.image.data.get(); }
};

// Each case gets its own directory and run. Tallies, output and the buffer therefore start fresh,
// whatever the case before it did.
TEST_F(ArchiveIntake, TakesAtMostOneMember) {
  for (const IntakeCase& c : intakeCases()) {
    SCOPED_TRACE(c.label);
    test::TempDir d;
    test::TestRun r(d.path());
    r.system = withSystemType(kGameGear, c.systemType);
    r.opt = optionsOf(c.words);
    r.config.extensionList = c.extensions;
    ImageBuffer& b = r.buffers.image;
    ASSERT_TRUE(b.prepare());
    std::memset(b.data.get(), kStale, 64);
    // The third value of each member is its compression method as written into the archive. A
    // later test uses 12 to get a method the reader refuses.
    test::writeFile(d / "a.zip", test::buildArchive(c.members).bytes);

    Image image = staleImage();
    const bool taken = test::IntakeParts(r).archive("a.zip", image);
    EXPECT_EQ(taken, c.taken >= 0);
    EXPECT_EQ(image.name, "a.zip");
    EXPECT_EQ(image.fromArchive, c.taken >= 0);
    EXPECT_EQ(image.archiveCrc, c.byCrc);
    // The name is set on every path. The archive extension and fromArchive are set only when a
    // member was taken, so a refused archive leaves no trace of the earlier image.
    EXPECT_EQ(image.archiveExtension, c.taken >= 0 ? ".zip" : "");
    EXPECT_EQ(image.hasBytes(), c.read);
    // A CRC that goes with the bytes is theirs (the reader checked the
    // stated one against them).
    if (image.crcAsRead()) {
      EXPECT_EQ(*image.crcAsRead(), test::crcOf(c.members[c.taken].data));
    }
    // When nothing is taken, the expected length is that of an empty vector, so the stale 12345
    // must be cleared to 0.
    const Bytes& data = c.taken >= 0 ? c.members[c.taken].data : Bytes{};
    EXPECT_EQ(image.length, data.size());
    if (c.read) {
      EXPECT_EQ(std::memcmp(b.data.get(), data.data(), data.size()), 0);
      // The bytes just past the image and the last byte of the slack must be zero, not the stale
      // fill. Any processing that reads a little beyond the length then sees zeros.
      EXPECT_EQ(b.data[data.size()], 0);
      EXPECT_EQ(b.data[data.size() + kImageSlack - 1], 0);
    } else {
      // This holds even for a member known by its CRC. Rename, move and list runs must not inflate
      // it.
      EXPECT_EQ(b.data[0], kStale) << "read although it should not";
    }
    EXPECT_EQ(r.out.text(), c.out);
    EXPECT_EQ(r.err.text(), "");
    // The whole table is walked, not just the expected entries, so a stray tally on any other
    // entry also fails.
    for (int i = 0; i < r.db.size(); ++i) {
      bool counted = false;
      for (uint32_t crc : c.counted) counted |= lookupCrc(r.db, crc) == i;
      EXPECT_EQ(r.db.tallies.haveCount[i], counted ? 1 : 0) << entryName(r.db, i);
      EXPECT_EQ(r.db.tallies.foundThisRun[i], counted ? 1 : 0) << entryName(r.db, i);
    }
  }
}

TEST_F(ArchiveIntake, ListCountsSaturate) {
  run.opt = optionsOf({"list"});
  const int entry = lookupCrc(run.db, kFunpak);
  run.db.tallies.haveCount[entry] = 127;
  run.db.tallies.foundThisRun[entry] = 126;
  // All three members share one CRC, so the survey counts the first two and the refusal counts the
  // third. That is three increments in all. haveCount starts at 127 and stays there; foundThisRun
  // goes from 126 to 127 and then stops.
  EXPECT_FALSE(intake(test::buildArchive(
      {{"a.gg", kFunpakImage, 0}, {"b.gg", kFunpakImage, 0}, {"c.gg", kFunpakImage, 0}})));
  EXPECT_EQ(run.db.tallies.haveCount[entry], 127);
  EXPECT_EQ(run.db.tallies.foundThisRun[entry], 127);
}

TEST_F(ArchiveIntake, SystemsWhoseCrcSkipsAHeaderTakeByNameOnly) {
  for (int type : {7, 8, 10, 15}) {
    SCOPED_TRACE(type);
    run.system = withSystemType(kGameGear, type);
    run.opt = optionsOf({"rename"});
    test::Capture out;
    run.console.out = out.stream();
    // For these system types a known CRC is not enough: x.txt fits no name, so the first archive
    // yields nothing and prints the no-images line.
    EXPECT_FALSE(intake(test::buildArchive({{"x.txt", kFunpakImage, 0}})));
    // Here x.txt is passed over and a.gg is read by its name. archiveCrc stays 0 although the
    // Harimanada CRC is in the table.
    EXPECT_TRUE(intake(test::buildArchive({{"x.txt", kFunpakImage, 0}, {"a.gg", kHarimanadaImage, 8}})));
    EXPECT_EQ(image.archiveCrc, 0u);
    EXPECT_EQ(image.length, kHarimanadaImage.size());
    EXPECT_EQ(std::memcmp(buffer(), kHarimanadaImage.data(), image.length), 0);
    // Only the first archive printed anything; the second took a.gg silently.
    EXPECT_EQ(out.text(), kNoRoms);
  }
  // The captured stream dies at the end of the test, so the console goes back to the run's own
  // output.
  run.console.out = run.out.stream();
}

TEST_F(ArchiveIntake, Type3ExchangesHalfWordsAfterARead) {
  run.system = withSystemType(kGameGear, 3);
  run.opt = optionsOf({"scan"});
  struct Case {
    Bytes stored;
    Bytes expected;
  };
  // In the first case every 32-bit word has its two 16-bit halves exchanged. The second starts in
  // the already exchanged order and comes out as stored, so the exchange depends on the leading
  // bytes.
  const std::vector<Case> cases = {
      {{0x40, 0x12, 0x37, 0x80, 1, 2, 3, 4, 5, 6, 7, 8}, {0x37, 0x80, 0x40, 0x12, 3, 4, 1, 2, 7, 8, 5, 6}},
      {{0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4}, {0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Bytes data = c.stored;
    // Both are padded to 2048 bytes with 9s, so the exchange is checked well past the first words.
    data.resize(2048, 9);
    Bytes expected = c.expected;
    expected.resize(2048, 9);
    EXPECT_TRUE(intake(test::buildArchive({{"a.gg", data, 8}})));
    EXPECT_EQ(Bytes(buffer(), buffer() + image.length), expected);
  }
}

TEST_F(ArchiveIntake, RefusesAnOversizedMemberWithoutReadingIt) {
  // Declared sizes only: the data would inflate to the largest image plus one.
  struct Case {
    const char* word;
    uint64_t size;
    const char* name;
    bool taken;
  };
  // The limit itself is accepted and anything above it is refused. This holds for a scan run and
  // for a rename run, where the all-zero member is unknown and is taken by its name.
  const std::vector<Case> cases = {
      {"scan", kMaxImageSize + 1, "big.gg", false},
      {"rename", kMaxImageSize + 1, "big.gg", false},
      {"scan", kMaxImageSize, "big.gg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    run.opt = optionsOf({c.word});
    test::Capture out;
    run.console.out = out.stream();
    std::memset(run.buffers.image.data.get(), kStale, 64);
    image = staleImage();
    // The member's data is all zeros, so after an accepted read buffer()[0] is 0 rather than the
    // stale byte.
    EXPECT_EQ(intake(test::buildArchive({{c.name, Bytes(c.size, 0), 8}})), c.taken);
    EXPECT_EQ(image.fromArchive, c.taken);
    EXPECT_EQ(image.hasBytes(), c.taken);
    EXPECT_EQ(image.length, c.taken ? c.size : 0);
    EXPECT_EQ(buffer()[0], c.taken ? 0 : kStale);
    EXPECT_EQ(out.text(), c.taken ? "" : "Unrecognized image size in a.zip\n");
  }
  // A declared size of 4 GiB - 1 over a few bytes of data: no allocation,
  // no read.
  test::BuiltArchive z = test::buildArchive({{"huge.gg", kUnknownImage, 0}});
  // These two 32-bit fields of the first central directory entry are the sizes the archive states.
  // Only the directory is changed; the stored data stays a few kilobytes.
  test::put32(z.bytes, z.central[0] + 20, 0xFFFFFFFFu);
  test::put32(z.bytes, z.central[0] + 24, 0xFFFFFFFFu);
  test::Capture out;
  run.console.out = out.stream();
  EXPECT_FALSE(intake(z));
  EXPECT_EQ(out.text(), "Unrecognized image size in a.zip\n");
  // The capacity still equals the starting one, so the refusal came before any attempt to grow the
  // buffer to the stated size.
  EXPECT_EQ(run.buffers.image.capacity, ImageBuffer::kStartCapacity);
  run.console.out = run.out.stream();
}

TEST_F(ArchiveIntake, FailedReadsAndOpensTakeNothing) {
  struct Case {
    const char* label;
    const char* word;
    Bytes archive;
    std::string out;
  };
  // The member's CRC is in the table. Its compression method is changed to 12 in the central
  // directory only, so it fails only once it is read.
  test::BuiltArchive badKnown = test::buildArchive({{"x.bin", kFunpakImage, 0}});
  test::put16(badKnown.bytes, badKnown.central[0] + 10, 12);
  const std::string format = kFormat;
  const std::vector<Case> cases = {
      {"unsupported method", "rename", test::buildArchive({{"a.gg", kUnknownImage, 12}}).bytes,
       "Error in zipfile a.zip\n" + format + "\nError reading a.zip ... skipping\n"},
      {"known member read in a scan run", "scan", badKnown.bytes,
       "Error in zipfile a.zip\n" + format + "\nError reading a.zip ... skipping\n"},
      {"not an archive", "rename", Bytes(100, 'z'), "Error in zipfile a.zip\n" + std::string(kCorrupt) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Quiet suppresses the no-images line, so the expected text holds only the reader's report and
    // the skip line.
    run.opt = optionsOf({c.word, "quiet"});
    test::Capture out;
    run.console.out = out.stream();
    test::writeFile(dir / "a.zip", c.archive);
    image = staleImage();
    EXPECT_FALSE(parts.archive("a.zip", image));
    EXPECT_EQ(image.length, 0u);
    EXPECT_FALSE(image.fromArchive);
    EXPECT_FALSE(image.hasBytes());
    EXPECT_EQ(image.archiveCrc, 0u);
    EXPECT_EQ(out.text(), c.out);
  }
  run.console.out = run.out.stream();
  // Each failure went to the run's Zarn_ZIP.txt.
  run.zipLog.close();
  // Each failure adds exactly one line to the archive log. A file that is not an archive fails
  // when the end of central directory is read, before any member is looked at.
  EXPECT_EQ(test::readFile(dir / "Zarn_ZIP.txt"),
            "Error in zipfile a.zip: Compression method unsupported\n"
            "Error in zipfile a.zip: Compression method unsupported\n"
            "Error in zipfile a.zip: Reading ECD (end of central directory)\n");
}

// Counts the openings of "a.zip".
class CountingDisk : public RealDisk {
 public:
  using RealDisk::RealDisk;
  int archiveOpens = 0;
  // Only paths ending in a.zip are counted, so other files the run opens do not disturb the count.
  SourceOpening openSource(const std::string& path) override {
    if (path.size() >= 5 && path.compare(path.size() - 5, 5, "a.zip") == 0) ++archiveOpens;
    return RealDisk::openSource(path);
  }
};

TEST_F(ArchiveIntake, OpensTheArchiveOnceAndReportsADamagedEntryInEachWalkReachingIt) {
  // The survey and the taking walk the same directory; a damaged entry ends
  // each walk that reaches it. The taking stops at the member it takes.
  const std::string damaged = "Error in zipfile a.zip\n" + std::string(kCorrupt) + "\n";
  struct Case {
    const char* label;
    std::vector<ArchiveMember> members;
    bool taken;
    std::string out;
  };
  // First case: the survey stops at the damaged second entry but has already seen a.gg. The taking
  // reads a.gg at entry 0 and never reaches the damage, so there is one report. Second case: the
  // survey stops before c.gg and sees no image. The taking hits the same entry, which gives a
  // second report and then the no-images line.
  const std::vector<Case> cases = {
      {"after an image", {{"a.gg", kUnknownImage, 0}, {"b.txt", kText, 0}, {"c.txt", kText, 0}}, true, damaged},
      {"before the image",
       {{"a.txt", kText, 0}, {"b.txt", kText, 0}, {"c.gg", kUnknownImage, 0}},
       false,
       damaged + damaged + kNoRoms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountingDisk disk(run.disk.driveRoot());
    // The counting disk stands in for the run's disk, so every opening of the archive goes through
    // it.
    test::IntakeParts counted(run, nullptr, &disk);
    run.opt = optionsOf({"rename"});
    test::Capture out;
    run.console.out = out.stream();
    test::BuiltArchive z = test::buildArchive(c.members);
    test::put16(z.bytes, z.central[1] + 28, 300);  // the second name runs past the directory
    test::writeFile(dir / "a.zip", z.bytes);
    image = staleImage();
    EXPECT_EQ(counted.archive("a.zip", image), c.taken);
    EXPECT_EQ(image.hasBytes(), c.taken);
    EXPECT_EQ(out.text(), c.out);
    // However many walks run over the directory, the archive file is opened only once.
    EXPECT_EQ(disk.archiveOpens, 1);
  }
  run.console.out = run.out.stream();
}

// A second format behind the archive interface is taken exactly as ZIP
// is: the extension decides the format, the extension list the image
// members; one is taken, by a stated CRC the table knows or by its name;
// several are refused (and counted in list mode); the format's own report
// tells its failures, in both walks that reach a damaged member.
TEST(SecondFormat, TakenThroughTheArchiveInterface) {
  using test::FakeMember;
  const std::string fakeDamaged = "Fake archive a.fake: failure 2\n";
  const std::string multiple = "Multiple ROMS found in a.fake ... skipping\n";
  struct Case {
    const char* label;
    std::vector<std::string> words;
    test::Bytes archive;
    const test::Bytes* taken;  // the member's data; null: none taken
    bool read;
    uint32_t byCrc;
    std::string out;
    std::vector<uint32_t> counted = {};
  };
  const test::Bytes* const none = nullptr;
  // Cutting the member data plus 5 bytes off the end leaves the second member's header incomplete.
  // The first member, a.txt, stays readable.
  test::Bytes damaged = test::fakeArchive({{"a.txt", kText}, {"b.gg", kUnknownImage}});
  damaged.resize(damaged.size() - kUnknownImage.size() - 5);  // the second member cut in its header
  // In the fake format the third member value says whether a CRC is stated (it defaults to true).
  // An unstated CRC counts as none: such a member is taken only by its name and is never tallied
  // in list mode. That is why Harimanada is missing from the counted list.
  const std::vector<Case> cases = {
      {"unknown image: read", {"rename"}, test::fakeArchive({{"a.gg", kUnknownImage}}), &kUnknownImage, true, 0,
       ""},
      {"known by its stated CRC: not read", {"rename"}, test::fakeArchive({{"a.bin", kFunpakImage}}),
       &kFunpakImage, false, kFunpak, ""},
      {"known by its stated CRC, scan: read", {"scan"}, test::fakeArchive({{"a.bin", kFunpakImage}}), &kFunpakImage,
       true, kFunpak, ""},
      {"a known CRC not stated: taken by its name", {"rename"}, test::fakeArchive({{"a.gg", kFunpakImage, false}}),
       &kFunpakImage, true, 0, ""},
      {"a known CRC not stated, another name: nothing", {"rename"},
       test::fakeArchive({{"a.bin", kFunpakImage, false}}), none, false, 0,
       "NO Sega Game Gear ROMS found in a.fake\n"},
      {"two images", {"rename"}, test::fakeArchive({{"a.gg", kFunpakImage}, {"b.gg", kUnknownImage}}), none, false,
       0, multiple},
      {"two images, list: stated known CRCs counted", {"list"},
       test::fakeArchive({{"a.gg", kFunpakImage}, {"b.gg", kHarimanadaImage, false}, {"c.gg", kAerialImage}}), none,
       false, 0, "", {kFunpak, kAerial}},
      {"emulator and image", {"scan"}, test::fakeArchive({{"x.exe", kText}, {"a.gg", kUnknownImage}}), none, false,
       0, "I don't rename ROMS inside EMU distros ... skipping a.fake\n" + multiple},
      {"member too small: refused unread", {"scan"}, test::fakeArchive({{"a.gg", kText}}), none, false, 0,
       "Unrecognized image size in a.fake\n"},
      {"damaged: told in both walks", {"rename"}, damaged, none, false, 0,
       fakeDamaged + fakeDamaged + "NO Sega Game Gear ROMS found in a.fake\n"},
      {"empty file", {"rename"}, {}, none, false, 0, fakeDamaged},
  };
  // Each case builds a fresh run and a set of intake parts that includes the fake format, so the
  // .fake extension reaches it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir d;
    test::TestRun r(d.path());
    r.opt = optionsOf(c.words);
    ASSERT_TRUE(r.buffers.image.prepare());
    std::memset(r.buffers.image.data.get(), kStale, 64);
    test::writeFile(d / "a.fake", c.archive);
    // The two null arguments keep the default next sink and the run's own disk.
    test::IntakeParts parts(r, nullptr, nullptr, test::withFakeFormat());
    Image image = staleImage();
    EXPECT_EQ(parts.archive("a.fake", image), c.taken != nullptr);
    EXPECT_EQ(image.fromArchive, c.taken != nullptr);
    EXPECT_EQ(image.archiveExtension, c.taken ? ".fake" : "");
    EXPECT_EQ(image.archiveCrc, c.byCrc);
    EXPECT_EQ(image.hasBytes(), c.read);
    if (c.read) {
      ASSERT_EQ(image.length, c.taken->size());
      EXPECT_EQ(std::memcmp(image.view, c.taken->data(), image.length), 0);
    } else {
      EXPECT_EQ(r.buffers.image.data[0], kStale);
    }
    EXPECT_EQ(r.out.text(), c.out);
    for (int i = 0; i < r.db.size(); ++i) {
      bool counted = false;
      for (uint32_t crc : c.counted) counted |= lookupCrc(r.db, crc) == i;
      EXPECT_EQ(r.db.tallies.haveCount[i], counted ? 1 : 0) << entryName(r.db, i);
    }
  }
  // A file that does not open as a source: the format tells it.
  test::TempDir d;
  test::TestRun r(d.path());
  r.opt = optionsOf({"rename"});
  // A directory with the archive's name fails when opened as a source. The expected output shows
  // the format's own report text.
  test::makeDir(d / "a.fake");
  test::IntakeParts parts(r, nullptr, nullptr, test::withFakeFormat());
  Image image;
  EXPECT_FALSE(parts.archive("a.fake", image));
  EXPECT_EQ(r.out.text(), "Fake archive a.fake: failure 1\n");
  r.zipLog.close();
  // The log line comes from the fake format itself, one line per failure as with ZIP.
  EXPECT_EQ(test::readFile(d / "Zarn_ZIP.txt"), "Fake a.fake: 1/1/0\n");
}

// The 7z reader behind the interface: a folder in the archive is no image
// whatever its name, a member decoded against its stated CRC carries it on
// with its bytes, and a file that does not open is told in the 7z texts.
TEST(SevenZipFormat, FoldersCheckedCrcsAndFilesThatDoNotOpen) {
  test::TempDir d, src;
  test::TestRun r(d.path());
  std::string tool;
  // The first of these tool names that the shell can find is used; the test is skipped when none
  // exists.
  for (const char* name : {"7zz", "7z", "7za"})
    if (tool.empty() && std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0)
      tool = name;
  if (tool.empty()) GTEST_SKIP() << "no 7-Zip tool is installed";
  r.opt = optionsOf({"scan"});
  ASSERT_TRUE(r.buffers.image.prepare());
  // The folder's name fits the extension list but it holds only a text file. The folder is not
  // counted as an image, which would otherwise make two.
  test::makeDir(src / "x.gg");
  test::writeFile(src / "x.gg/notes.txt", kText);
  test::writeFile(src / "b.gg", kUnknownImage);
  // The 7-Zip tool builds a.7z in the run's directory from the folder and b.gg, with its normal
  // output silenced.
  ASSERT_EQ(std::system(("cd '" + src.path() + "' && " + tool + " a -bso0 -bsp0 '" + (d / "a.7z") +
                         "' x.gg b.gg >/dev/null")
                            .c_str()),
            0);
  test::IntakeParts parts(r);
  Image image;
  ASSERT_TRUE(parts.archive("a.7z", image));
  // Empty output means no refusal message was printed: the archive was seen as holding one image.
  EXPECT_EQ(r.out.text(), "");  // one image: the folder x.gg is none
  EXPECT_EQ(image.archiveExtension, ".7z");
  ASSERT_EQ(image.length, kUnknownImage.size());
  EXPECT_EQ(std::memcmp(image.view, kUnknownImage.data(), image.length), 0);
  EXPECT_EQ(image.crcAsRead(), test::crcOf(kUnknownImage));

  // A directory given as an archive fails when it is opened, and the 7z reader reports it in its
  // own wording.
  test::makeDir(d / "c.7z");
  EXPECT_FALSE(parts.archive("c.7z", image));
  EXPECT_EQ(r.out.text(), "Error in 7z archive c.7z\nYour filesystem seems to be corrupt, please check it\n");
  r.zipLog.close();
  EXPECT_EQ(test::readFile(d / "Zarn_ZIP.txt"),
            "Error in 7z archive c.7z: Reading the archive\n");
}

}  // namespace
}  // namespace zarn
