#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/database.h"
#include "scan/listing.h"
#include "scan/processor.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using Bytes = std::vector<uint8_t>;
using test::readFile;
using test::writeFile;

uint32_t zcrc(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(::crc32(0, p, static_cast<uInt>(n)));
}
uint32_t zcrc(const Bytes& b) { return zcrc(b.data(), b.size()); }

Bytes noise(size_t size, uint32_t seed) {
  Bytes d(size);
  uint32_t x = seed * 2654435761u + 7u;
  for (auto& b : d) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return d;
}

// Keeps what processing hands on and passes it to the next handler.
class Recorder : public ImageHandler {
 public:
  explicit Recorder(ImageHandler* next = nullptr) : next_(next) {}
  void handleImage(const Image& image, const Identity& id) override {
    images.push_back(image);
    ids.push_back(id);
    if (next_) next_->handleImage(image, id);
  }
  std::vector<Image> images;
  std::vector<Identity> ids;

 private:
  ImageHandler* next_;
};

// A scan run in a fresh folder whose identified images go to the scan
// listing.
struct ScanRun {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  ScanListing listing{run.opt, run.system, run.db, run.disk, run.console, run.scanLog};
  Recorder handed{&listing};
  ImageProcessor processor{run.opt, run.system, run.disk, run.console, run.buffers, &handed};

  explicit ScanRun(SystemType type = SystemType::GameGear) {
    run.useSystem(type);
    run.opt.scanMode = true;
    run.buffers.image.prepare();
  }
  // An image of these bytes, placed in the buffer as the intake places one
  // (with the CRC a reader took of them, when given).
  void process(const std::string& name, const Bytes& bytes, std::optional<uint32_t> crcAsRead = std::nullopt) {
    ImageBuffer& b = run.buffers.image;
    std::memcpy(b.data.get(), bytes.data(), bytes.size());
    b.clearAfter(bytes.size());
    Image image;
    image.name = name;
    image.placeBytes(b.data.get(), bytes.size(), crcAsRead);
    processor.process(image);
  }
  // The listing so far (the log is closed to read it; the next line opens
  // it again and appends).
  std::string log() {
    run.scanLog.close();
    return test::exists(dir / "GGScan.txt") ? readFile(dir / "GGScan.txt") : "";
  }
  std::string out() { return run.out.text(); }
  std::string err() { return run.err.text(); }
};

TEST(ProcessImage, NotInFormatIsToldAlsoUnderQuiet) {
  ScanRun s;
  s.run.opt.quietMode = true;
  s.process("other.gg", Bytes(4096));
  EXPECT_EQ(s.out(), "NOT in Sega Game Gear Format --> other.gg\n");
  EXPECT_EQ(s.log(), "");
  EXPECT_TRUE(s.handed.images.empty());
}

TEST(ProcessImage, CopierHeaderDroppedOnlyWhenTheCheckNeedsIt) {
  const Bytes image = test::gameGearImage(262144, 5);
  Bytes headed(512 + image.size(), 0);
  std::copy(image.begin(), image.end(), headed.begin() + 512);
  {
    ScanRun s;
    s.process("h.gg", headed);
    EXPECT_EQ(s.log(), "\"" + format("%08x", zcrc(image)) + " h (L-0262144)(UE)\",\n");
  }
  {
    // Accepted at its start: the first 512 bytes stay part of the image.
    Bytes both = headed;
    std::memcpy(both.data() + 0x7FF0, "TMR SEGA", 8);
    ScanRun s;
    s.process("b.gg", both);
    EXPECT_EQ(s.log().substr(0, 10), "\"" + format("%08x", zcrc(both)) + " ");
    EXPECT_NE(s.log().find("(L-0262656)"), std::string::npos);
  }
}

TEST(ProcessImage, NotInFormatGoesNowhere) {
  ScanRun s;
  s.process("text.gg", Bytes(262144, 'x'));
  EXPECT_EQ(s.out(), "NOT in Sega Game Gear Format --> text.gg\n");
  EXPECT_FALSE(test::exists(s.dir / "GGScan.txt"));
  EXPECT_TRUE(s.handed.images.empty());
}

// An archive member identified by its directory CRC keeps that CRC even
// when its bytes fail the check.
TEST(ProcessImage, DirectoryCrcWins) {
  ScanRun s;
  s.run.opt.quietMode = true;
  s.run.buffers.image.prepare();
  std::memset(s.run.buffers.image.data.get(), 'x', 4096);
  // As the intake leaves a member it read.
  Image member;
  member.name = "Aladdin.zip";
  member.fromArchive = true;
  member.archiveCrc = 0x770e95e1;
  member.placeBytes(s.run.buffers.image.data.get(), 4096);
  s.processor.process(member);
  EXPECT_EQ(s.out(), "");
  ASSERT_EQ(s.handed.ids.size(), 1u);
  EXPECT_EQ(s.handed.ids[0].crc, 0x770e95e1u);
  EXPECT_EQ(s.handed.ids[0].crcText, "770e95e1");
  EXPECT_EQ(s.log(), "\"770e95e1 Aladdin\",\n");
}

TEST(Deinterleave, Blocks) {
  Bytes image = noise(16384 + 100, 9);
  const Bytes before = image;
  Bytes work(16384);
  deinterleaveBlocks(image.data(), image.size(), work.data());
  for (size_t k = 0; k < 8192; ++k) {
    ASSERT_EQ(image[2 * k], before[8192 + k]);
    ASSERT_EQ(image[2 * k + 1], before[k]);
  }
  EXPECT_TRUE(std::equal(image.begin() + 16384, image.end(), before.begin() + 16384));
}

TEST(Deinterleave, HalvesAndSwaps) {
  struct Case {
    void (*run)(uint8_t*, uint64_t);
    Bytes in, out;
  };
  static Bytes work(16);
  const Case cases[] = {
      {[](uint8_t* p, uint64_t n) { deinterleaveHalves(p, n, work.data()); },
       {1, 3, 5, 0, 2, 4, 9},
       {0, 1, 2, 3, 4, 5, 9}},
      {swapWordHalves, {0x40, 0x12, 0x37, 0x80, 1, 2, 3, 4, 5}, {0x37, 0x80, 0x40, 0x12, 3, 4, 1, 2, 5}},
      {swapBytePairs, {0x37, 0x80, 0x40, 0x12, 7}, {0x80, 0x37, 0x12, 0x40, 7}},
  };
  for (const Case& c : cases) {
    Bytes b = c.in;
    c.run(b.data(), b.size());
    EXPECT_EQ(b, c.out);
  }
}

// The plain image with its "SEGA" at 0x100, as the two copier layouts
// store it.
Bytes genesisPlain(size_t size) {
  Bytes p = noise(size, 21);
  std::memcpy(p.data() + 0x100, "SEGA", 4);
  std::memcpy(p.data() + 0x1f0, "JUE ", 4);
  return p;
}
Bytes smdLayout(const Bytes& p) {
  Bytes s(p.size());
  for (size_t at = 0; at + 16384 <= p.size(); at += 16384)
    for (size_t k = 0; k < 8192; ++k) {
      s[at + k] = p[at + 2 * k + 1];
      s[at + 8192 + k] = p[at + 2 * k];
    }
  return s;
}
Bytes mgdLayout(const Bytes& p) {
  Bytes m(p.size());
  const size_t half = p.size() / 2;
  for (size_t k = 0; k < half; ++k) {
    m[k] = p[2 * k + 1];
    m[half + k] = p[2 * k];
  }
  return m;
}

TEST(ProcessImage, GenesisLayoutsAndConvertedCopy) {
  const Bytes plain = genesisPlain(32768);
  struct Case {
    const char* name;
    Bytes stored;
  };
  for (const Case& c : {Case{"s.smd", smdLayout(plain)}, Case{"m.md", mgdLayout(plain)}}) {
    ScanRun s(SystemType::Genesis);
    s.run.opt.convertMode = true;
    s.process(c.name, c.stored);
    const std::string bin = std::string(c.name).substr(0, 1) + ".bin";
    EXPECT_EQ(readFile(s.dir / bin), std::string(plain.begin(), plain.end())) << c.name;
    EXPECT_EQ(s.log().substr(0, 10), "\"" + format("%08x", zcrc(plain)) + " ") << c.name;
    EXPECT_EQ(s.err(), "");
  }
}

TEST(ProcessImage, ConvertedCopyNeverReplacesAFile) {
  ScanRun s(SystemType::Genesis);
  s.run.opt.convertMode = true;
  writeFile(s.dir / "s.bin", std::string("keep"));
  s.process("s.smd", smdLayout(genesisPlain(32768)));
  EXPECT_EQ(readFile(s.dir / "s.bin"), "keep");
  EXPECT_EQ(s.err(), "Not replacing existing file s.bin\n");
  EXPECT_NE(s.log(), "");
}

TEST(ProcessImage, GenesisLengthPaddedOrCut) {
  struct Case {
    size_t size;
    size_t identified;
    const char* length;
  };
  for (Case c : {Case{10000, 16384, "(L-0016384)"}, Case{1049088, 1048576, "(L-1048576)"},
                 Case{32768, 32768, "(L-0032768)"}}) {
    ScanRun s(SystemType::Genesis);
    Bytes plain = genesisPlain(c.size);
    s.process("g.bin", plain);
    plain.resize(c.identified, 0);
    const std::string log = s.log();
    EXPECT_EQ(log.substr(0, 10), "\"" + format("%08x", zcrc(plain)) + " ") << c.size;
    EXPECT_NE(log.find(c.length), std::string::npos) << log;
    EXPECT_FALSE(test::exists(s.dir / "g.bin.bin"));
  }
}

// Every stored byte order of an N64 image is listed by its big-endian
// CRC, with the CRC of the pair-swapped order as second value.
TEST(ProcessImage, N64ByteOrders) {
  Bytes z = noise(4096, 33);
  const uint8_t head[4] = {0x80, 0x37, 0x12, 0x40};
  std::memcpy(z.data(), head, 4);
  Bytes v = z;
  swapBytePairs(v.data(), v.size());
  Bytes n = v;
  swapWordHalves(n.data(), n.size());
  const std::string want = format("\"%08x %08x x\",\n", zcrc(z), zcrc(v));
  for (const Bytes& stored : {z, v, n}) {
    ScanRun s(SystemType::Nintendo64);
    s.run.opt.quietMode = true;
    s.process("x.z64", stored);
    EXPECT_EQ(s.log(), want);
  }
}

// Types whose CRC leaves out a leading header.
TEST(ProcessImage, CrcRegions) {
  struct Case {
    SystemType type;
    const char* magic;
    size_t at, size, skip;
  };
  for (Case c : {Case{SystemType::Lynx, "LYNX", 0, 4096, 64},
                 Case{SystemType::Atari7800, "ATARI7800", 1, 16512, 128},
                 Case{SystemType::Nes, "NES", 0, 16400, 16},
                 Case{SystemType::Intellivision, "", 0, 4096, 0}}) {
    SCOPED_TRACE(typeNumber(c.type));
    ScanRun s(c.type);
    s.run.opt.quietMode = true;
    Bytes b = noise(c.size, typeNumber(c.type));
    std::memcpy(b.data() + c.at, c.magic, std::strlen(c.magic));
    s.process("x.rom", b);
    EXPECT_EQ(s.out(), "");
    EXPECT_EQ(s.log().substr(0, 9), "\"" + format("%08x", zcrc(b.data() + c.skip, b.size() - c.skip)));
  }
}

// SNES: an image without an internal header is known by the CRC of the
// whole image and the byte sum, in base 85.
TEST(ProcessImage, SnesCrcText) {
  ScanRun s(SystemType::Snes);
  s.run.opt.quietMode = true;
  Bytes b = noise(262144, 77);
  s.process("x.smc", b);
  uint32_t sum = 0;
  for (uint8_t v : b) sum += v;
  const std::string tail = format("%04x", sum & 0xffff);
  ASSERT_EQ(s.handed.images.size(), 1u);
  ASSERT_NE(s.handed.images[0].snes.imageCrc, 0u) << "the noise formed a header";
  const std::string text = encodeBase85(zcrc(b)) + tail;
  EXPECT_EQ(text.size(), 9u);
  EXPECT_EQ(s.handed.ids[0].crcText, text);
  EXPECT_EQ(s.log(), "\"" + text + " x\",\n");
}

// The CRC a reader took of the bytes identifies the image while its view is
// still exactly those bytes; any step that drops a header, reorders or
// swaps bytes or changes the length computes the CRC afresh. A CRC as read
// that is not the bytes' own shows which one was used.
TEST(ProcessImage, CrcAsReadServesOnlyUnchangedBytes) {
  constexpr uint32_t kTaken = 0x0badf00d;
  const Bytes gg = test::gameGearImage(262144, 5);
  Bytes headed(512 + gg.size(), 0);
  std::copy(gg.begin(), gg.end(), headed.begin() + 512);
  const Bytes plainGenesis = genesisPlain(32768);
  Bytes n64 = noise(4096, 33);
  const uint8_t head[4] = {0x80, 0x37, 0x12, 0x40};
  std::memcpy(n64.data(), head, 4);
  Bytes n64Pairs = n64;  // starts 37 80 40 12
  swapBytePairs(n64Pairs.data(), n64Pairs.size());
  Bytes n64Words = n64Pairs;  // starts 40 12 37 80
  swapWordHalves(n64Words.data(), n64Words.size());
  Bytes lynx = noise(4096, 8);
  std::memcpy(lynx.data(), "LYNX", 4);
  struct Case {
    const char* label;
    SystemType type;
    const char* word;
    Bytes stored;
    uint32_t identified;  // the CRC handed on
  };
  const Case cases[] = {
      {"as read", SystemType::GameGear, "scan", gg, kTaken},
      {"copier header dropped", SystemType::GameGear, "scan", headed, zcrc(gg)},
      {"genesis, plain and whole blocks", SystemType::Genesis, "scan", plainGenesis, kTaken},
      {"genesis, blocks reordered", SystemType::Genesis, "scan", smdLayout(plainGenesis), zcrc(plainGenesis)},
      // The first 32 KiB of the longer image are the shorter one.
      {"genesis, length cut", SystemType::Genesis, "scan", genesisPlain(40000), zcrc(plainGenesis)},
      {"n64 in order, list", SystemType::Nintendo64, "list", n64, kTaken},
      {"n64 words swapped, list: put back to pairs", SystemType::Nintendo64, "list", n64Words, zcrc(n64Pairs)},
      {"n64, scan lists both orders", SystemType::Nintendo64, "scan", n64, zcrc(n64)},
      {"lynx: a region without the header", SystemType::Lynx, "list", lynx, zcrc(lynx.data() + 64, lynx.size() - 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScanRun s(c.type);
    s.run.opt = parseOptions({c.word, "quiet"}, c.type, s.run.out.stream());
    s.process("x.bin", c.stored, kTaken);
    ASSERT_EQ(s.handed.ids.size(), 1u) << s.out();
    EXPECT_EQ(s.handed.ids[0].crc, c.identified);
  }
}

}  // namespace
}  // namespace zarn
