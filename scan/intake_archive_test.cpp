#include <gtest/gtest.h>

#include <cstring>

#include "database/database.h"
#include "scan/image.h"
#include "scan/intake.h"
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

const Bytes kFunpakImage = test::imageWithCrc(kFunpak, 32768);
const Bytes kHarimanadaImage = test::imageWithCrc(kHarimanada, 32768);
const Bytes kAerialImage = test::imageWithCrc(kAerial, 32768);
const Bytes kUnknownImage = test::gameGearImage(32768, 77);
const Bytes kText(300, 't');
constexpr uint8_t kStale = 0xEE;  // what the image buffer held before

enum class Mode { Rename, Move, List, Scan, Moveit };

void setMode(RunOptions& o, Mode m) {
  switch (m) {
    case Mode::Rename: o.renameMode = true; break;
    case Mode::Move: o.renameMode = o.moveMode = true; break;
    case Mode::List: o.listMode = o.renameMode = true; break;
    case Mode::Scan: o.scanMode = true; break;
    case Mode::Moveit: o.renameMode = o.moveMode = o.copyOutMode = true; break;
  }
}

struct IntakeCase {
  const char* label;
  Mode mode;
  std::vector<ArchiveMember> members;
  int taken;       // member taken, -1 for none
  bool read;       // its data is in the image buffer
  uint32_t byCrc;  // archiveCrc
  std::string out;
  std::vector<uint32_t> counted = {};  // list mode: entries counted once
  int systemType = 5;
  bool quiet = false;
  std::string extensions = ".gg";
};

constexpr const char* kMultiple = "Multiple ROMS found in a.zip ... skipping\n";
constexpr const char* kEmulator = "I don't rename ROMS inside EMU distros ... skipping a.zip\n";
constexpr const char* kNoRoms = "NO Sega Game Gear ROMS found in a.zip\n";

const std::vector<IntakeCase>& intakeCases() {
  static const std::vector<IntakeCase> cases = {
      {"known image, rename: by CRC, not read", Mode::Rename, {{"a.gg", kFunpakImage, 8}}, 0, false, kFunpak, ""},
      {"known image, move", Mode::Move, {{"a.gg", kFunpakImage, 8}}, 0, false, kFunpak, ""},
      {"known image, list", Mode::List, {{"a.gg", kFunpakImage, 8}}, 0, false, kFunpak, ""},
      {"known image, scan: read", Mode::Scan, {{"a.gg", kFunpakImage, 8}}, 0, true, kFunpak, ""},
      {"unknown image beside a text file", Mode::Rename,
       {{"readme.txt", kText, 8}, {"b.GG", kUnknownImage, 0}}, 1, true, 0, ""},
      {"known image under another name, rename", Mode::Rename, {{"game.bin", kFunpakImage, 0}}, 0, false,
       kFunpak, ""},
      {"known image under another name, list", Mode::List, {{"game.bin", kFunpakImage, 0}}, 0, false, kFunpak,
       ""},
      {"known image under another name, scan: read", Mode::Scan, {{"game.bin", kFunpakImage, 0}}, 0, true,
       kFunpak, ""},
      {"known text before an unknown image: the text is taken", Mode::Rename,
       {{"x.txt", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}}, 0, false, kFunpak, ""},
      {"two images, rename", Mode::Rename, {{"a.gg", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}}, -1, false, 0,
       kMultiple},
      {"two images, scan", Mode::Scan, {{"a.gg", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}}, -1, false, 0,
       kMultiple},
      {"three images, list: each known one counted", Mode::List,
       {{"a.gg", kFunpakImage, 0}, {"b.gg", kUnknownImage, 0}, {"c.gg", kHarimanadaImage, 8},
        {"d.txt", kAerialImage, 0}},
       -1, false, 0, "", {kFunpak, kHarimanada}},
      {"emulator and image, rename", Mode::Rename, {{"emu.EXE", kText, 0}, {"a.gg", kFunpakImage, 0}}, -1, false,
       0, std::string(kEmulator) + kMultiple},
      {"emulator and image, quiet", Mode::Scan, {{"emu.exe", kText, 0}, {"a.gg", kFunpakImage, 0}}, -1, false, 0,
       std::string(kEmulator) + kMultiple, {}, 5, true},
      {"emulator and image, list", Mode::List, {{"emu.exe", kText, 0}, {"a.gg", kFunpakImage, 0}}, -1, false, 0,
       "", {kFunpak}},
      {"emulator only", Mode::Rename, {{"emu.exe", kText, 0}}, -1, false, 0, ""},
      {"emulator and image, moveit", Mode::Moveit, {{"emu.exe", kText, 0}, {"a.gg", kUnknownImage, 0}}, 1, true, 0,
       ""},
      {"two images, moveit: the first known or fitting", Mode::Moveit,
       {{"x.txt", kText, 0}, {"a.gg", kUnknownImage, 0}, {"b.gg", kFunpakImage, 0}}, 1, true, 0, ""},
      {"two known images, moveit", Mode::Moveit, {{"a.gg", kHarimanadaImage, 0}, {"b.gg", kFunpakImage, 0}}, 0,
       false, kHarimanada, ""},
      {"unknown text only", Mode::Rename, {{"readme.txt", kText, 0}}, -1, false, 0, kNoRoms},
      {"unknown text only, quiet", Mode::Scan, {{"readme.txt", kText, 0}}, -1, false, 0, "", {}, 5, true},
      {"empty names are passed over in the survey", Mode::Rename,
       {{"", kText, 0}, {"b.gg", kUnknownImage, 0}}, 0, true, 0, "", {}, 5, false, "."},
  };
  return cases;
}

class ArchiveIntake : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TestRun run{dir.path()};
  RunContext& ctx = run.ctx;

  void SetUp() override {
    ASSERT_TRUE(ctx.image.prepare());
    std::memset(ctx.image.data.get(), kStale, ctx.image.capacity + ImageBuffer::kSlack);
  }
  bool intake(const test::BuiltArchive& archive, uint64_t* length) {
    test::writeFile(dir / "a.zip", archive.bytes);
    return intakeArchive(ctx, "a.zip", length);
  }
  const uint8_t* image() const { return ctx.image.data.get(); }
};

TEST_F(ArchiveIntake, TakesAtMostOneMember) {
  for (const IntakeCase& c : intakeCases()) {
    SCOPED_TRACE(c.label);
    test::TempDir d;
    test::TestRun r(d.path());
    RunContext& x = r.ctx;
    x.system = withSystemType(kGameGear, c.systemType);
    setMode(x.opt, c.mode);
    x.opt.quietMode = c.quiet;
    x.extensionList = c.extensions;
    ASSERT_TRUE(x.image.prepare());
    std::memset(x.image.data.get(), kStale, 64);
    test::writeFile(d / "a.zip", test::buildArchive(c.members).bytes);

    uint64_t length = 12345;
    const bool taken = intakeArchive(x, "a.zip", &length);
    EXPECT_EQ(taken, c.taken >= 0);
    EXPECT_EQ(x.imageFromArchive, c.taken >= 0);
    EXPECT_EQ(x.archiveCrc, c.byCrc);
    const Bytes& data = c.taken >= 0 ? c.members[c.taken].data : Bytes{};
    EXPECT_EQ(length, data.size());
    if (c.read) {
      EXPECT_EQ(std::memcmp(x.image.data.get(), data.data(), data.size()), 0);
      EXPECT_EQ(x.image.data[data.size()], 0);
      EXPECT_EQ(x.image.data[data.size() + ImageBuffer::kSlack - 1], 0);
    } else {
      EXPECT_EQ(x.image.data[0], kStale) << "read although it should not";
    }
    EXPECT_EQ(r.out.text(), c.out);
    EXPECT_EQ(r.err.text(), "");
    for (int i = 0; i < x.db.size(); ++i) {
      bool counted = false;
      for (uint32_t crc : c.counted) counted |= lookupCrc(x, crc) == i;
      EXPECT_EQ(x.db.haveCount[i], counted ? 1 : 0) << entryName(x, i);
      EXPECT_EQ(x.db.foundThisRun[i], counted ? 1 : 0) << entryName(x, i);
    }
  }
}

TEST_F(ArchiveIntake, ListCountsSaturate) {
  ctx.opt.listMode = ctx.opt.renameMode = true;
  const int entry = lookupCrc(ctx, kFunpak);
  ctx.db.haveCount[entry] = 127;
  ctx.db.foundThisRun[entry] = 126;
  uint64_t length = 0;
  EXPECT_FALSE(intake(test::buildArchive({{"a.gg", kFunpakImage, 0}, {"b.gg", kFunpakImage, 0},
                                          {"c.gg", kFunpakImage, 0}}),
                      &length));
  EXPECT_EQ(ctx.db.haveCount[entry], 127);
  EXPECT_EQ(ctx.db.foundThisRun[entry], 127);
}

TEST_F(ArchiveIntake, SystemsWhoseCrcSkipsAHeaderTakeByNameOnly) {
  for (int type : {7, 8, 10, 15}) {
    SCOPED_TRACE(type);
    ctx.system = withSystemType(kGameGear, type);
    ctx.opt.renameMode = true;
    test::Capture out;
    ctx.out = out.stream();
    uint64_t length = 0;
    EXPECT_FALSE(intake(test::buildArchive({{"x.txt", kFunpakImage, 0}}), &length));
    EXPECT_TRUE(intake(test::buildArchive({{"x.txt", kFunpakImage, 0}, {"a.gg", kHarimanadaImage, 8}}), &length));
    EXPECT_EQ(ctx.archiveCrc, 0u);
    EXPECT_EQ(length, kHarimanadaImage.size());
    EXPECT_EQ(std::memcmp(image(), kHarimanadaImage.data(), length), 0);
    EXPECT_EQ(out.text(), kNoRoms);
    ctx.imageFromArchive = false;
  }
}

TEST_F(ArchiveIntake, Type3ExchangesHalfWordsAfterARead) {
  ctx.system = withSystemType(kGameGear, 3);
  ctx.opt.scanMode = true;
  struct Case {
    Bytes stored;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {{0x40, 0x12, 0x37, 0x80, 1, 2, 3, 4, 5, 6, 7, 8}, {0x37, 0x80, 0x40, 0x12, 3, 4, 1, 2, 7, 8, 5, 6}},
      {{0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4}, {0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Bytes data = c.stored;
    data.resize(2048, 9);
    Bytes expected = c.expected;
    expected.resize(2048, 9);
    uint64_t length = 0;
    EXPECT_TRUE(intake(test::buildArchive({{"a.gg", data, 8}}), &length));
    EXPECT_EQ(Bytes(image(), image() + length), expected);
  }
}

TEST_F(ArchiveIntake, RefusesAnOversizedMemberWithoutReadingIt) {
  // Declared sizes only: the data would inflate to the largest image plus one.
  struct Case {
    Mode mode;
    uint64_t size;
    const char* name;
    bool taken;
  };
  const std::vector<Case> cases = {
      {Mode::Scan, kMaxImageSize + 1, "big.gg", false},
      {Mode::Rename, kMaxImageSize + 1, "big.gg", false},
      {Mode::Scan, kMaxImageSize, "big.gg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ctx.opt = RunOptions{};
    setMode(ctx.opt, c.mode);
    test::Capture out;
    ctx.out = out.stream();
    std::memset(ctx.image.data.get(), kStale, 64);
    uint64_t length = 7;
    EXPECT_EQ(intake(test::buildArchive({{c.name, Bytes(c.size, 0), 8}}), &length), c.taken);
    EXPECT_EQ(ctx.imageFromArchive, c.taken);
    EXPECT_EQ(length, c.taken ? c.size : 0);
    EXPECT_EQ(image()[0], c.taken ? 0 : kStale);
    EXPECT_EQ(out.text(), c.taken ? "" : "Unrecognized image size in a.zip\n");
  }
  // A declared size of 4 GiB - 1 over a few bytes of data: no allocation,
  // no read.
  test::BuiltArchive z = test::buildArchive({{"huge.gg", kUnknownImage, 0}});
  test::put32(z.bytes, z.central[0] + 20, 0xFFFFFFFFu);
  test::put32(z.bytes, z.central[0] + 24, 0xFFFFFFFFu);
  test::Capture out;
  ctx.out = out.stream();
  uint64_t length = 0;
  EXPECT_FALSE(intake(z, &length));
  EXPECT_EQ(out.text(), "Unrecognized image size in a.zip\n");
  EXPECT_EQ(ctx.image.capacity, ImageBuffer::kStartCapacity);
}

TEST_F(ArchiveIntake, FailedReadsAndOpensTakeNothing) {
  struct Case {
    const char* label;
    Mode mode;
    Bytes archive;
    std::string out;
  };
  test::BuiltArchive badKnown = test::buildArchive({{"x.bin", kFunpakImage, 0}});
  test::put16(badKnown.bytes, badKnown.central[0] + 10, 12);
  const std::string format = "The format of this zipfile is not supported, please recompress it";
  const std::vector<Case> cases = {
      {"unsupported method", Mode::Rename, test::buildArchive({{"a.gg", kUnknownImage, 12}}).bytes,
       "Error in zipfile a.zip\n" + format + "\nError reading a.zip ... skipping\n"},
      {"known member read in a scan run", Mode::Scan, badKnown.bytes,
       "Error in zipfile a.zip\n" + format + "\nError reading a.zip ... skipping\n"},
      {"not an archive", Mode::Rename, Bytes(100, 'z'),
       "Error in zipfile a.zip\nThe zipfile seems to be corrupt, please check it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ctx.opt = RunOptions{};
    setMode(ctx.opt, c.mode);
    ctx.opt.quietMode = true;
    test::Capture out;
    ctx.out = out.stream();
    test::writeFile(dir / "a.zip", c.archive);
    uint64_t length = 9;
    EXPECT_FALSE(intakeArchive(ctx, "a.zip", &length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(ctx.imageFromArchive);
    EXPECT_EQ(ctx.archiveCrc, 0u);
    EXPECT_EQ(out.text(), c.out);
  }
  if (ctx.zipLog) std::fclose(ctx.zipLog);
  ctx.zipLog = nullptr;
}

}  // namespace
}  // namespace zarn
