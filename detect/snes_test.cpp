#include "detect/snes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "base/image.h"
#include "detect/checks.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

constexpr uint32_t kMiB = 0x100000;
constexpr uint32_t kBank = 0x8000;

struct HeaderFields {
  uint8_t mapMode = 0x20;
  uint8_t cartType = 0x00;
  uint8_t romSize = 0x0A;
  uint8_t ramSize = 0x00;
  uint8_t country = 0x01;
  uint16_t complement = 0x0000;
  uint16_t checksum = 0x0000;
  const char* title = "PLAIN TEST CART      ";
};

// An image of `size` bytes in a buffer with the 64 KiB of zeroed slack that
// the image buffer keeps, filled with a pattern whose sums differ per region;
// the header positions hold zeros (no header) until a test writes one.
struct SnesFixture {
  explicit SnesFixture(uint32_t size) : work(new uint8_t[kWorkBufferSize]), buf(size + kImageSlack, 0) {
    snes.size = size;
    snes.path = "Cart.smc";
    uint32_t x = size;
    for (uint32_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      buf[i] = static_cast<uint8_t>(x >> 16);
    }
    for (uint64_t at : {0x7FB0u, 0xFFB0u, 0x81B0u, 0x101B0u, size / 2 + 0x7FB0u, size / 2 + 0x81B0u})
      clear(at);
  }
  void clear(uint64_t at) {
    if (at + 0x30 <= buf.size()) std::memset(buf.data() + at, 0, 0x30);
  }
  void header(uint64_t at, const HeaderFields& f) {
    uint8_t* b = buf.data() + at;
    std::memset(b, 0, 0x30);
    std::memcpy(b + 0x10, f.title, std::min<size_t>(std::strlen(f.title), 21));
    b[0x25] = f.mapMode;
    b[0x26] = f.cartType;
    b[0x27] = f.romSize;
    b[0x28] = f.ramSize;
    b[0x29] = f.country;
    b[0x2C] = f.complement & 0xFF;
    b[0x2D] = f.complement >> 8;
    b[0x2E] = f.checksum & 0xFF;
    b[0x2F] = f.checksum >> 8;
  }
  uint32_t sum(uint64_t from, uint64_t to) const {
    return std::accumulate(buf.begin() + from, buf.begin() + to, 0u, [](uint32_t a, uint8_t b) { return a + b; });
  }
  bool analyse() { return snesAnalyse(snes, buf.data(), work.get(), out.stream()); }
  void locate() { snesLocateHeader(snes, buf.data(), out.stream()); }
  void checksum() { snesChecksum(snes, buf.data()); }

  SnesLayout snes;
  std::unique_ptr<uint8_t[]> work;  // kWorkBufferSize bytes
  test::Capture out;
  std::vector<uint8_t> buf;
};

TEST(SnesAnalyse, LoRomHeaderFoundInPlace) {
  SnesFixture f(kMiB);
  f.header(0x7FB0, {.mapMode = 0x20, .complement = 0x1234, .checksum = 0xEDCB});
  EXPECT_TRUE(f.analyse());
  const SnesLayout& s = f.snes;
  EXPECT_EQ(s.valid, 1u);
  EXPECT_EQ(s.headerOffset, 0x7FB0u);
  EXPECT_EQ(s.interleaved, 0u);
  EXPECT_EQ(s.size, kMiB);
  EXPECT_EQ(s.mbits, 8u);
  EXPECT_EQ(s.headerComplement, 0x1234u);
  EXPECT_EQ(s.headerChecksum, 0xEDCBu);
  EXPECT_EQ(s.imageCrc, 0u);
  EXPECT_EQ(s.checksum, f.sum(0, kMiB) & 0xFFFF);
  EXPECT_EQ(f.out.text(), "");
}

// Each case puts a header where only an interleaved image carries it; after
// the analysis the banks are in plain order and the header is found again.
struct InterleaveCase {
  const char* name;
  uint32_t at;           // where the header is written
  uint8_t mapMode;
  bool hiromOrder;       // second bank order
  uint32_t foundAt;      // header offset after the reorder
  const char* message;
};

TEST(SnesAnalyse, InterleavedImagesAreReordered) {
  const InterleaveCase cases[] = {
      {"lorom-bit0", 0x7FB0, 0x21, false, 0xFFB0, ""},
      {"hirom-nibble0", 0xFFB0, 0x20, true, 0x7FB0, ""},
      {"second-half", kMiB / 2 + 0x7FB0, 0x20, false, 0x7FB0, "LOROM Interleaved Detected Cart.smc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnesFixture f(kMiB);
    f.header(c.at, {.mapMode = c.mapMode});
    const std::vector<uint8_t> before(f.buf.begin(), f.buf.begin() + kMiB);
    EXPECT_TRUE(f.analyse());
    EXPECT_EQ(f.out.text(), c.message);
    EXPECT_EQ(f.snes.hiromInterleave, c.hiromOrder ? 1u : 0u);
    EXPECT_EQ(f.snes.headerOffset, c.foundAt);
    EXPECT_EQ(f.snes.imageCrc, 0u);
    const uint32_t half = kMiB / 2;
    for (uint32_t k = 0; k < kMiB / 0x10000; ++k) {
      // (destination, source) of the two banks moved for k
      uint32_t to1 = 2 * k * kBank, from1 = half + k * kBank;
      uint32_t to2 = (2 * k + 1) * kBank, from2 = k * kBank;
      if (c.hiromOrder) to1 = half + k * kBank, from1 = 2 * k * kBank, to2 = k * kBank, from2 = (2 * k + 1) * kBank;
      ASSERT_EQ(std::memcmp(f.buf.data() + to1, before.data() + from1, kBank), 0) << k;
      ASSERT_EQ(std::memcmp(f.buf.data() + to2, before.data() + from2, kBank), 0) << k;
    }
    EXPECT_EQ(f.snes.checksum, f.sum(0, kMiB) & 0xFFFF);
  }
}

TEST(SnesAnalyse, ReorderKeepsBytesNoBankCovers) {
  // 1 MiB + 32 KiB (unlisted, below the size limit) with a Satellaview
  // header whose map mode asks for the reorder: 16 bank pairs move, the
  // last 32 KiB stay.
  const uint32_t size = kMiB + kBank;
  SnesFixture f(size);
  f.header(0x7FB0, {.mapMode = 0x00, .ramSize = 0x10, .country = 0x00, .title = "BS_Legend            "});
  f.buf[0x7C18] |= 1;
  const std::vector<uint8_t> before(f.buf.begin(), f.buf.begin() + size);
  EXPECT_TRUE(f.analyse());
  EXPECT_EQ(std::memcmp(f.buf.data(), before.data() + size / 2, kBank), 0);
  EXPECT_EQ(std::memcmp(f.buf.data() + kMiB, before.data() + kMiB, kBank), 0);
}

TEST(SnesAnalyse, CopierHeaderIsDropped) {
  const uint32_t size = kMiB + 512;
  SnesFixture f(size);
  f.clear(512 + 0x7FB0);
  f.header(512 + 0x7FB0, {.mapMode = 0x20});
  EXPECT_TRUE(f.analyse());
  const SnesLayout& s = f.snes;
  EXPECT_EQ(s.size, kMiB);
  EXPECT_EQ(s.copierHeader, 0u);
  EXPECT_EQ(s.headerOffset, 0x7FB0u);
  EXPECT_EQ(s.checksum, f.sum(512, size) & 0xFFFF);
}

TEST(SnesAnalyse, TenMegabitChecksumWeighsTheRestFourTimes) {
  const uint32_t size = 1376128;
  SnesFixture f(size);
  f.header(0x7FB0, {.mapMode = 0x20, .romSize = 0x0B});
  EXPECT_TRUE(f.analyse());
  EXPECT_EQ(f.snes.mbits, 10u);
  EXPECT_EQ(f.snes.checksum, (f.sum(0, kMiB) + 4 * f.sum(kMiB, size)) & 0xFFFF);
}

TEST(SnesAnalyse, BandaiImageSkipsTheSpecialSum) {
  const uint32_t size = 1376128;
  SnesFixture f(size);
  f.header(0x7FB0, {.mapMode = 0x20, .romSize = 0x0B});
  std::memcpy(f.buf.data(), "BANDAI", 6);
  EXPECT_TRUE(f.analyse());
  EXPECT_EQ(f.snes.checksum, f.sum(0, size) & 0xFFFF);
  EXPECT_NE(f.snes.checksum, (f.sum(0, kMiB) + 4 * f.sum(kMiB, size)) & 0xFFFF);
}

TEST(SnesAnalyse, LargeUnlistedSizeIsRefused) {
  const uint32_t size = 1400000;
  SnesFixture f(size);
  EXPECT_FALSE(f.analyse());
  EXPECT_EQ(f.out.text(), "Error (Unrecognized SNES filesize: 1400000 bytes)\n");
  EXPECT_EQ(f.snes.valid, 0u);
  EXPECT_EQ(f.snes.checksum, f.sum(0, size) & 0xFFFF);
}

// The analysis has no quiet switch: its messages go to the stream the format
// check is given (image processing gives it the console's out stream, quiet
// or not), and the refusal is cached.
TEST(SnesAnalyse, QuietDoesNotSilenceTheMessages) {
  SnesFixture f(1400000);
  CheckEnv env;
  env.snes = &f.snes;
  env.workBuffer = f.work.get();
  env.out = f.out.stream();
  EXPECT_FALSE(checkSystemFormat(SystemType::Snes, f.buf.data(), 1400000, env));
  EXPECT_EQ(f.out.text(), "Error (Unrecognized SNES filesize: 1400000 bytes)\n");
  EXPECT_EQ(f.snes.result, 0u);
}

TEST(SnesAnalyse, SmallUnlistedSizeOnlyLooksForSatellaview) {
  const uint32_t size = 300000;
  SnesFixture f(size);
  f.header(0x7FB0, {.mapMode = 0x20, .checksum = 0x4321});  // a plain header is not looked for
  EXPECT_TRUE(f.analyse());
  const SnesLayout& s = f.snes;
  EXPECT_EQ(s.valid, 1u);
  EXPECT_EQ(s.mbits, 8u);
  EXPECT_EQ(s.headerOffset, 0u);
  EXPECT_EQ(s.headerChecksum, 0u);
  EXPECT_EQ(s.bsx, 0u);
  EXPECT_EQ(s.imageCrc, 0u);
  EXPECT_EQ(s.checksum, f.sum(0, size) & 0xFFFF);
  EXPECT_EQ(f.out.text(), "");
}

TEST(SnesAnalyse, TinyImageReadsNoFurtherThanTheSlack) {
  // A 1 KiB image: its header positions lie in the slack, which is zero.
  SnesFixture f(1024);
  EXPECT_TRUE(f.analyse());
  EXPECT_EQ(f.snes.mbits, 8u);
  EXPECT_EQ(f.snes.checksum, f.sum(0, 1024) & 0xFFFF);
}

TEST(SnesAnalyse, UnderscoreTitlePassesOverToHiRom) {
  SnesFixture f(kMiB);
  f.header(0x7FB0, {.mapMode = 0x20, .title = "_________ LOROM      "});
  f.header(0xFFB0, {.mapMode = 0x21, .checksum = 0x5555});
  EXPECT_TRUE(f.analyse());
  EXPECT_EQ(f.snes.headerOffset, 0xFFB0u);
  EXPECT_EQ(f.snes.headerChecksum, 0x5555u);
  EXPECT_EQ(f.snes.interleaved, 0u);
}

TEST(SnesAnalyse, NoHeaderGivesImageCrc) {
  SnesFixture f(kMiB);
  EXPECT_TRUE(f.analyse());
  const SnesLayout& s = f.snes;
  EXPECT_EQ(s.headerOffset, 0u);
  EXPECT_NE(s.imageCrc, 0u);
  EXPECT_EQ(s.checksum, f.sum(0, kMiB) & 0xFFFF);
}

TEST(SnesAnalyse, FortyEightMegabitHeaderAboveFourMegabytes) {
  const uint32_t size = 6 * kMiB;
  SnesFixture f(size);
  f.clear(4 * kMiB + 0xFFB0);
  f.header(4 * kMiB + 0xFFB0, {.mapMode = 0x25, .romSize = 0x0D});
  EXPECT_TRUE(f.analyse());
  EXPECT_EQ(f.snes.headerOffset, 4 * kMiB + 0xFFB0u);
  EXPECT_EQ(f.snes.checksum, (f.sum(0, 4 * kMiB) + 2 * f.sum(4 * kMiB, size)) & 0xFFFF);
}

// snesChecksum over the special path: ROM size code x megabits.
TEST(SnesChecksum, SpecialPathRows) {
  struct Row {
    uint8_t romSize;
    uint32_t mbits;
    uint32_t size;
    uint32_t split;   // 0: sum of all bytes
    uint32_t factor;
  };
  const Row rows[] = {
      {0x0B, 16, 2097152, 0, 1},          {0x0B, 10, 1310720, kMiB, 4},
      {0x0B, 12, 1572864, kMiB, 2},       {0x0C, 32, 4194304, 0, 1},
      {0x0C, 16, 2097152, 0, 1},          {0x0C, 20, 2621440, 2 * kMiB, 4},
      {0x0C, 24, 3145728, 2 * kMiB, 2},   {0x0C, 28, 3670016, 3 * kMiB, 2},
      {0x0D, 40, 5242880, 4 * kMiB, 1},   {0x0D, 48, 6291456, 4 * kMiB, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.romSize) << " " << std::dec << r.mbits);
    SnesFixture f(r.size);
    f.header(0x7FB0, {.romSize = r.romSize});
    f.snes.headerOffset = 0x7FB0;
    f.snes.mbits = r.mbits;
    f.checksum();
    const uint32_t want = r.split == 0 ? f.sum(0, r.size) : f.sum(0, r.split) + r.factor * f.sum(r.split, r.size);
    EXPECT_EQ(f.snes.checksum, want & 0xFFFF);
  }
}

TEST(SnesChecksum, UnlistedPairNeedsAConsistentHeaderPair) {
  struct Row {
    uint16_t checksum, complement;
    bool summed;
  };
  const Row rows[] = {
      {0x1234, 0x0000, false},  // inconsistent: stays 0
      {0x1234, 0xEDCB, true},   // adds up to 65535
      {0x0000, 0x0042, true},   // no checksum in the header
  };
  for (const Row& r : rows) {
    SnesFixture f(1376128);
    f.header(0x7FB0, {.romSize = 0x0A, .complement = r.complement, .checksum = r.checksum});
    f.snes.headerOffset = 0x7FB0;
    f.snes.mbits = 10;
    f.snes.headerChecksum = r.checksum;
    f.snes.headerComplement = r.complement;
    f.snes.checksum = 0x7777;
    f.checksum();
    EXPECT_EQ(f.snes.checksum, r.summed ? f.sum(0, 1376128) & 0xFFFF : 0u) << r.checksum << " " << r.complement;
  }
}

TEST(SnesChecksum, SatellaviewLeavesTheHeaderBlockOut) {
  SnesFixture f(kMiB);
  f.header(0x7FB0, {.mapMode = 0x20});
  f.snes.headerOffset = 0x7FB0;
  f.snes.mbits = 8;
  f.snes.bsx = 1;
  f.checksum();
  EXPECT_EQ(f.snes.checksum, (f.sum(0, 0x7FB0) + f.sum(0x7FE0, kMiB)) & 0xFFFF);
}

TEST(SnesLocateHeader, SatellaviewPositions) {
  struct Case {
    const char* name;
    uint32_t at;
    uint8_t map;  // the Satellaview map byte (block + 0x28)
    uint32_t interleaved, hirom;
  };
  const Case cases[] = {
      {"lorom plain", 0x7FB0, 0x20, 0, 0},
      {"lorom interleaved", 0x7FB0, 0x21, 1, 0},
      {"hirom plain", 0xFFB0, 0x21, 0, 0},
      {"hirom interleaved", 0xFFB0, 0x20, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnesFixture f(kMiB);
    f.header(c.at, {.mapMode = 0x00, .ramSize = c.map, .country = 0x00, .title = "BS_SuperFam          "});
    f.locate();
    EXPECT_EQ(f.snes.bsx, 1u);
    EXPECT_EQ(f.snes.headerOffset, c.at);
    EXPECT_EQ(f.snes.interleaved, c.interleaved);
    EXPECT_EQ(f.snes.hiromInterleave, c.hirom);
  }
}

// A block that passes every Satellaview test.
std::vector<uint8_t> bsxBlock() {
  std::vector<uint8_t> b(0x30, 0);
  std::memcpy(b.data() + 0x10, "SAMPLE TITLE", 12);
  b[0x20] = 0x01;
  b[0x24] = 0x00;
  b[0x26] = 0x00;
  b[0x28] = 0x10;
  b[0x29] = 0x00;
  b[0x2A] = 0x33;
  return b;
}

TEST(BsxHeader, EachTest) {
  struct Case {
    int at;
    uint8_t value;
    bool want;
  };
  const Case cases[] = {
      {0x24, 0x01, false}, {0x2A, 0x00, true}, {0x2A, 0xFF, true}, {0x2A, 0x32, false},
      {0x28, 0x30, true}, {0x28, 0x00, false}, {0x28, 0x12, false}, {0x28, 0x90, false}, {0x28, 0x14, false},
      {0x20, 0x03, true}, {0x20, 0x0F, true}, {0x20, 0xFF, true}, {0x20, 0x02, false},
      {0x29, 0x80, true}, {0x29, 0x30, true}, {0x29, 0x01, false},
      {0x0F, 0xFF, true}, {0x10, 0xFF, false}, {0x1B, 0xFF, false}, {0x1C, 0xFF, true},
      {0x28, 0x18, false}, {0x28, 0x40, true}, {0x29, 0x20, true},
      {0x26, 0xFF, true}, {0x26, 0x20, true}, {0x26, 0xC0, true}, {0x26, 0xD0, false}, {0x26, 0x21, false},
  };
  EXPECT_TRUE(bsxHeader(bsxBlock().data()));
  for (const Case& c : cases) {
    std::vector<uint8_t> b = bsxBlock();
    b[c.at] = c.value;
    EXPECT_EQ(bsxHeader(b.data()), c.want) << std::hex << c.at << " = " << int(c.value);
  }
}

TEST(BsxKnownTitle, Rows) {
  struct Case {
    int at;
    std::vector<uint8_t> bytes;
    bool want;
  };
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  const Case cases[] = {
      {0x10, text("BS DRAGON QUEST"), true}, {0x10, text("BUSTERS BS"), true},
      {0x10, text("Mario Excite Bike"), true}, {0x10, text("BS_Dr Mario"), true},
      {0x10, text("BS_SuperFam"), true}, {0x10, text("BS_Legend"), true},
      {0x07, text("KARBYCOL"), true}, {0x10, text("BS_Legenf"), false}, {0x10, text("bs_legend"), false},
      {0x10, {0xDC, 0xB2, 0, 0, 0, 0xAA}, true}, {0x10, {0x8C, 0x8E, 0, 0, 0, 0xB2}, true},
      {0x10, {0x82, 0xB3, 0, 0, 0, 0xAA}, true}, {0x10, {0xBB, 0xC3, 0, 0, 0, 0x2D}, true},
      {0x10, {0xBB, 0xC3, 0, 0, 0, 0x2E}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(0x30, 0);
    b[0x24] = 0x01;  // fails the structural tests: only the title decides
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
    EXPECT_EQ(bsxKnownTitle(b.data()), c.want) << std::string(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(bsxHeader(b.data()), c.want);
  }
}

TEST(SnesKnownTitle, Rows) {
  struct Case {
    int at;
    const char* text;
    bool want;
  };
  const Case cases[] = {
      {0x10, "ADD-ON BASE CASSETE", true}, {0x10, "STAR FOX     ", true}, {0x10, "STAR FOX    X", false},
      {0x10, "HAL'S HOLE IN ONE GOLF", true}, {0x10, "HAL'S HOLE IN ONE GOLD", false},
      {0x10, "TOBIAS ", true}, {0x10, "TOBIASX", false}, {0x00, "DDASZJ", true}, {0x10, "DDASZJ", false},
      {0x10, "SUPER FORMA", true}, {0x10, "super forma", false}, {0x10, "KENTOUOU", true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(0x30, 0xEE);
    std::memcpy(b.data() + c.at, c.text, std::strlen(c.text));
    EXPECT_EQ(snesKnownTitle(b.data()), c.want) << c.text;
  }
}

TEST(SnesHeaderScore, CountsAcceptedBytes) {
  struct Case {
    uint8_t map, cart, rom, ram, country;
    int want;
  };
  const Case cases[] = {
      {0x20, 0x00, 0x0A, 0x00, 0x01, 5}, {0xFC, 0xF9, 0x07, 0x21, 0x30, 5},
      {0x21, 0x02, 0x0D, 0x07, 0x0D, 5}, {0x27, 0x00, 0x0A, 0x00, 0x01, 4},
      {0x20, 0x06, 0x0A, 0x00, 0x01, 4}, {0x20, 0x00, 0x0E, 0x00, 0x01, 4},
      {0x20, 0x00, 0x06, 0x08, 0x01, 3}, {0x20, 0x00, 0x0A, 0x00, 0x0E, 4},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(0x30, 0);
    b[0x25] = c.map, b[0x26] = c.cart, b[0x27] = c.rom, b[0x28] = c.ram, b[0x29] = c.country;
    EXPECT_EQ(snesHeaderScore(b.data()), c.want) << std::hex << int(c.map) << " " << int(c.cart) << " "
                                                 << int(c.rom) << " " << int(c.ram) << " " << int(c.country);
  }
}

// Unlisted sizes below 1311232 bytes are taken, larger ones refused (1311232
// itself is listed); a size 512 past a multiple of 1024 carries a copier
// header, which the analysis drops. No header is found, so the offset stays 0.
TEST(SnesAnalyse, UnlistedSizesAndCopierHeader) {
  struct Case {
    uint32_t size;
    bool result;
    uint32_t sizeAfter;
  };
  const Case cases[] = {
      {300543, true, 300543},     // size % 1024 == 511
      {300544, true, 300032},     // 512: copier header
      {300545, true, 300545},     // 513
      {1311231, true, 1311231},
      {1311233, false, 1311233},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SnesFixture f(c.size);
    EXPECT_EQ(f.analyse(), c.result);
    const SnesLayout& s = f.snes;
    EXPECT_EQ(s.size, c.sizeAfter);
    EXPECT_EQ(s.copierHeader, 0u);
    EXPECT_EQ(s.headerOffset, 0u);
    EXPECT_EQ(s.checksum, f.sum(c.size - c.sizeAfter, c.size) & 0xFFFF);
  }
}

// On an unlisted size the HiROM Satellaview block at 0xFFB0 is looked at only
// when the image is at least 0xFFB0 bytes long. Blocks are read on into the
// slack (zero in a run), so the block is put there to show where the look
// stops.
TEST(SnesLocateHeader, UnlistedSizeHiRomBlockNeedsTheImageToReachIt) {
  struct Case {
    uint32_t size;
    uint32_t bsx;
  };
  const Case cases[] = {{0xFFAF, 0}, {0xFFB0, 1}, {0xFFB1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SnesFixture f(c.size);
    f.header(0xFFB0, {.mapMode = 0x00, .ramSize = 0x20, .country = 0x00, .title = "BS_SuperFam          "});
    f.locate();
    EXPECT_EQ(f.snes.valid, 1u);
    EXPECT_EQ(f.snes.bsx, c.bsx);
  }
}

// Listed sizes whose half may hold the LoROM header of an interleaved image:
// the header is put at mbits * 64 KiB + 0x7FB0 with no header in place.
TEST(SnesLocateHeader, SecondHalfLoRomHeaderBySize) {
  struct Case {
    uint32_t size, mbits;
    uint32_t interleaved;
  };
  const Case cases[] = {
      {262144, 2, 0},   {524288, 4, 1},   {1048576, 8, 1},  {1310720, 10, 1}, {1474560, 11, 0},
      {1572864, 12, 1}, {1703936, 13, 0}, {2097152, 16, 1}, {2621440, 20, 1}, {3145728, 24, 1},
      {3670016, 28, 0}, {4194304, 32, 1}, {5242880, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mbits);
    SnesFixture f(c.size);
    f.header(uint64_t{c.mbits} * 0x10000 + 0x7FB0, {.mapMode = 0x20});
    f.locate();
    EXPECT_EQ(f.snes.mbits, c.mbits);
    EXPECT_EQ(f.snes.interleaved, c.interleaved);
    EXPECT_EQ(f.out.text(), c.interleaved ? "LOROM Interleaved Detected Cart.smc\n" : "");
  }
}

// Only 48-megabit images have their header looked for above 4 MiB, and only
// there.
TEST(SnesLocateHeader, HeaderAboveFourMegabytesOnlyAtFortyEightMegabits) {
  constexpr uint32_t kExHiRom = 4 * kMiB + 0xFFB0;
  struct Case {
    uint32_t size;
    uint32_t at;  // where the header is written
    uint32_t headerOffset;
  };
  const Case cases[] = {
      {5 * kMiB, 0x7FB0, 0x7FB0},
      {5 * kMiB, kExHiRom, 0},
      {6 * kMiB, 0x7FB0, 0},
      {6 * kMiB, kExHiRom, kExHiRom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.at);
    SnesFixture f(c.size);
    f.clear(kExHiRom);
    f.header(c.at, {.mapMode = 0x25, .romSize = 0x0D});
    f.locate();
    EXPECT_EQ(f.snes.headerOffset, c.headerOffset);
  }
}

// A LoROM header whose title starts with nine underscores is passed over.
TEST(SnesLocateHeader, UnderscoreTitleNeedsNineUnderscores) {
  struct Case {
    const char* title;
    uint32_t headerOffset;
  };
  const Case cases[] = {
      {"_________ LOROM      ", 0xFFB0},
      {"________X LOROM      ", 0x7FB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SnesFixture f(kMiB);
    f.header(0x7FB0, {.mapMode = 0x20, .title = c.title});
    f.header(0xFFB0, {.mapMode = 0x21});
    f.locate();
    EXPECT_EQ(f.snes.headerOffset, c.headerOffset);
  }
}

// The Satellaview sum leaves out the 48-byte block at the header offset and
// nothing else; the bytes on both edges of the block are made non-zero so a
// block one byte shorter, longer or shifted changes the sum.
TEST(SnesChecksum, SatellaviewLeavesOutExactlyTheHeaderBlock) {
  struct Case {
    const char* name;
    uint32_t bsx;
    uint32_t at;
    uint32_t from, to;  // the bytes left out
  };
  const Case cases[] = {
      {"inside", 1, 0x1000, 0x1000, 0x1030},
      {"at the end", 1, kMiB - 0x30, kMiB - 0x30, kMiB},
      {"not Satellaview", 0, 0x1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnesFixture f(kMiB);
    for (uint64_t edge : {c.at - 1, c.at, c.at + 0x2F, c.at + 0x30})
      if (edge < kMiB) f.buf[edge] |= 0x80;
    f.snes.headerOffset = c.at;
    f.snes.mbits = 8;
    f.snes.bsx = c.bsx;
    f.checksum();
    EXPECT_EQ(f.snes.checksum, (f.sum(0, kMiB) - f.sum(c.from, c.to)) & 0xFFFF);
  }
}

// The per-size sums are taken only above 1309696 bytes and with a ROM size
// code above 0x0B or 10 megabits or more. The pairs below have no row of
// their own, so with an inconsistent header pair that path gives 0 and the
// plain path the sum of all bytes.
TEST(SnesChecksum, SpecialPathGate) {
  struct Case {
    uint32_t size;
    uint8_t romSize;
    uint32_t mbits;
    bool special;
  };
  const Case cases[] = {
      {1309696, 0x0C, 8, false}, {1309697, 0x0C, 8, true},
      {1376128, 0x0B, 8, false}, {1376128, 0x0C, 8, true},
      {1376128, 0x0A, 9, false}, {1376128, 0x0A, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << std::hex << int(c.romSize) << " " << std::dec << c.mbits);
    SnesFixture f(c.size);
    f.header(0x7FB0, {.romSize = c.romSize, .complement = 0x0000, .checksum = 0x1234});
    f.snes.headerOffset = 0x7FB0;
    f.snes.mbits = c.mbits;
    f.snes.headerChecksum = 0x1234;
    f.snes.headerComplement = 0x0000;
    f.snes.checksum = 0x7777;
    f.checksum();
    EXPECT_EQ(f.snes.checksum, c.special ? 0u : f.sum(0, c.size) & 0xFFFF);
  }
}

}  // namespace
}  // namespace zarn
