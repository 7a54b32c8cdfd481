/*
 * Tests image processing through Scanner.processImage, with zlib's crc32 as an independent
 * reference for every expected CRC. ScanRun builds a fresh folder and a scan-mode run, and chains
 * a Recorder to the scan listing so each test can see both what was handed on and the listing
 * text. The cases cover size limits on the listed length, refusal messages, copier headers,
 * shrunken files, directory CRCs, Genesis layouts and padding, N64 byte orders, header-skipping
 * CRC regions and the SNES CRC text. They also test the in-place reordering helpers directly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/database.h"
#include "scan/listing.h"
#include "scan/scanner.h"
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
  // Deterministic bytes: the same size and seed always give the same sequence, taken from the high
  // bits of a linear congruential step.
  Bytes d(size);
  uint32_t x = seed * 2654435761u + 7u;
  for (auto& b : d) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return d;
}

// Counts the reads of image files.
class CountingDisk : public RealDisk {
 public:
  uint64_t readUpTo(int handle, void* buffer, uint64_t length) override {
    // Counts every read through this disk, so a test can prove a file was never read.
    ++reads;
    return RealDisk::readUpTo(handle, buffer, length);
  }
  int reads = 0;
};

// Keeps what processing hands on and passes it to the next handler.
class Recorder : public ImageHandler {
 public:
  explicit Recorder(ImageHandler* next = nullptr) : next_(next) {}
  void handleImage(const Image& image, const Identity& id) override {
    // Copies of each image and identity are kept before passing on, so a test sees them even with
    // no next handler.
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
// listing; the image buffer is not prepared, as processImage must cope
// with that too.
struct ScanRun {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  // Members are built in declaration order, so the listing exists before the recorder that
  // forwards to it and the recorder before the scanner that uses it.
  ScanListing listing{run.opt, run.system, run.db, run.disk, run.console, run.scanLog};
  Recorder handed{&listing};
  Scanner scanner{run.opt, run.system, run.disk, run.console, run.db, run.config.extensionList,
                  run.buffers, run.zipLog, &handed};

  explicit ScanRun(SystemType type = SystemType::GameGear) {
    run.useSystem(type);
    run.opt.scanMode = true;
  }
  // A loose file of this listed length.
  void processFile(const std::string& name, uint64_t length) {
    Image image;
    image.name = name;
    image.length = length;
    scanner.processImage(image);
  }
  void process(const std::string& name, const Bytes& bytes) {
    writeFile(dir / name, bytes);
    processFile(name, bytes.size());
  }
  // The listing so far (the log is closed to read it; the next line opens
  // it again and appends).
  std::string log() {
    run.scanLog.close();
    // No log file means nothing was listed; the empty string stands for that.
    return test::exists(dir / "GGScan.txt") ? readFile(dir / "GGScan.txt") : "";
  }
  std::string out() { return run.out.text(); }
  std::string err() { return run.err.text(); }
};

TEST(ProcessImage, SizeLimitsOnTheListedLength) {
  struct Case {
    size_t size;
    bool accepted;
  };
  // The bounds are kMinImageSize and kMaxImageSize, each accepted, with one byte past each
  // refused; an accepted length shows in the listing padded to seven digits, e.g. 1024 as
  // "(L-0001024)".
  for (Case c : {Case{0, false}, Case{1023, false}, Case{1024, true}, Case{1050624, true},
                 Case{1050625, false}}) {
    ScanRun s;
    s.process("x.gg", test::gameGearImage(c.size, 3));
    const std::string length = format("(L-%07zu)", c.size);
    if (c.accepted) {
      EXPECT_EQ(s.out(), "") << c.size;
      EXPECT_NE(s.log().find(length), std::string::npos) << c.size;
    } else {
      EXPECT_EQ(s.out(), "Unrecognized image size in x.gg\n") << c.size;
      EXPECT_EQ(s.log(), "") << c.size;
    }
  }
}

TEST(ProcessImage, QuietKeepsRefusals) {
  ScanRun s;
  s.run.opt.quietMode = true;
  // Quiet mode still prints the size refusal and the format refusal, and neither image reaches the
  // listing.
  s.process("small.gg", Bytes(1023));
  s.process("other.gg", Bytes(4096));
  EXPECT_EQ(s.out(),
            "Unrecognized image size in small.gg\n"
            "NOT in Sega Game Gear Format --> other.gg\n");
  EXPECT_EQ(s.log(), "");
  EXPECT_TRUE(s.handed.images.empty());
}

// A 4 GiB sparse file: refused by its listed size, never read, and the
// buffer is not grown for it.
TEST(ProcessImage, HugeFileRefusedUnread) {
  test::TempDir dir;
  CountingDisk disk;
  test::TestRun run(dir.path());
  run.opt.scanMode = true;
  Recorder handed;
  Scanner scanner(run.opt, run.system, disk, run.console, run.db, run.config.extensionList, run.buffers,
                  run.zipLog, &handed);
  const uint64_t huge = uint64_t{4} << 30;
  // ftruncate makes a 4 GiB sparse file without writing data; a zero read count and an unchanged
  // buffer capacity show the size was judged before any read or growth.
  int fd = ::open((dir / "x.gg").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(huge)), 0);
  ::close(fd);
  Image image;
  image.name = "x.gg";
  image.length = huge;
  scanner.processImage(image);
  EXPECT_EQ(run.out.text(), "Unrecognized image size in x.gg\n");
  EXPECT_EQ(disk.reads, 0);
  EXPECT_LE(run.buffers.image.capacity, ImageBuffer::kStartCapacity);
  EXPECT_TRUE(handed.images.empty());
}

TEST(ProcessImage, CannotOpen) {
  ScanRun s;
  // A directory fails to open like a missing file; both messages go to err and out stays empty.
  test::makeDir(s.dir / "dir.gg");  // a directory named like an image
  s.processFile("missing.gg", 262144);
  s.processFile("dir.gg", 262144);
  EXPECT_EQ(s.err(), "Cannot open missing.gg\nCannot open dir.gg\n");
  EXPECT_EQ(s.out(), "");
  EXPECT_TRUE(s.handed.images.empty());
}

TEST(ProcessImage, CopierHeaderDroppedOnlyWhenTheCheckNeedsIt) {
  const Bytes image = test::gameGearImage(262144, 5);
  Bytes headed(512 + image.size(), 0);
  std::copy(image.begin(), image.end(), headed.begin() + 512);
  {
    ScanRun s;
    s.process("h.gg", headed);
    // The zero header fails the check at the start and the image 512 bytes in passes, so the CRC
    // and the length "(L-0262144)" are those of the image without the header.
    EXPECT_EQ(s.log(), "\"" + format("%08x", zcrc(image)) + " h (L-0262144)(UE)\",\n");
  }
  {
    // Accepted at its start: the first 512 bytes stay part of the image.
    Bytes both = headed;
    // With this text at 0x7FF0 the check passes at the start, so the length is 262656 and the CRC
    // covers all 262656 bytes.
    std::memcpy(both.data() + 0x7FF0, "TMR SEGA", 8);
    ScanRun s;
    s.process("b.gg", both);
    EXPECT_EQ(s.log().substr(0, 10), "\"" + format("%08x", zcrc(both)) + " ");
    EXPECT_NE(s.log().find("(L-0262656)"), std::string::npos);
  }
}

// A file shorter than listed is the bytes actually read: nothing of the
// previous image joins it.
TEST(ProcessImage, ShrunkenFileIsWhatWasRead) {
  ScanRun s;
  s.run.opt.quietMode = true;
  // The larger image goes first so its bytes fill the buffer past the smaller file's 262144 bytes.
  s.process("big.gg", test::gameGearImage(524288, 1));
  const Bytes small = test::gameGearImage(262144, 2);
  writeFile(s.dir / "small.gg", small);
  // Listed as 300000 but 262144 on disk: the CRC must be that of the 262144 bytes alone.
  s.processFile("small.gg", 300000);
  writeFile(s.dir / "tiny.gg", Bytes(1000));
  // Only 1000 of the listed 2000 bytes are read, below 1024, so the size refusal follows the read.
  s.processFile("tiny.gg", 2000);
  const std::string log = s.log();
  EXPECT_NE(log.find("\"" + format("%08x", zcrc(small)) + " small\",\n"), std::string::npos) << log;
  EXPECT_EQ(s.out(), "Unrecognized image size in tiny.gg\n");
}

TEST(ProcessImage, NotInFormatGoesNowhere) {
  ScanRun s;
  s.process("text.gg", Bytes(262144, 'x'));
  EXPECT_EQ(s.out(), "NOT in Sega Game Gear Format --> text.gg\n");
  // No listing file is created at all when nothing passes.
  EXPECT_FALSE(test::exists(s.dir / "GGScan.txt"));
  EXPECT_TRUE(s.handed.images.empty());
}

// An archive member identified by its directory CRC keeps that CRC even
// when its bytes fail the check.
TEST(ProcessImage, DirectoryCrcWins) {
  ScanRun s;
  s.run.opt.quietMode = true;
  s.run.buffers.image.prepare();
  // Buffer bytes that fail the check, placed as the intake would leave a member it read.
  std::memset(s.run.buffers.image.data.get(), 'x', 4096);
  // As the intake leaves a member it read.
  Image member;
  member.name = "Aladdin.zip";
  member.length = 4096;
  member.fromArchive = true;
  member.archiveCrc = 0x770e95e1;
  member.inBuffer = true;
  s.scanner.processImage(member);
  EXPECT_EQ(s.out(), "");
  ASSERT_EQ(s.handed.ids.size(), 1u);
  EXPECT_EQ(s.handed.ids[0].crc, 0x770e95e1u);
  EXPECT_EQ(s.handed.ids[0].crcText, "770e95e1");
  // The directory CRC stands as the identity, as eight lower-case hex digits, and the listing
  // drops the archive extension from the name.
  EXPECT_EQ(s.log(), "\"770e95e1 Aladdin\",\n");
}

TEST(Deinterleave, Blocks) {
  // One whole 16 KiB block plus 100 bytes: the block is reordered and the 100-byte tail must stay
  // as it was.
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
  // Static, so the lambda can use it without capturing and still convert to a plain function
  // pointer.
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
  // Noise with the text that genesisLayout's detection traces back to offset 0x100 once a layout
  // is undone.
  Bytes p = noise(size, 21);
  std::memcpy(p.data() + 0x100, "SEGA", 4);
  std::memcpy(p.data() + 0x1f0, "JUE ", 4);
  return p;
}
// The inverse of deinterleaveBlocks: each block's odd bytes go to its first half and its even
// bytes to its second half.
Bytes smdLayout(const Bytes& p) {
  Bytes s(p.size());
  for (size_t at = 0; at + 16384 <= p.size(); at += 16384)
    for (size_t k = 0; k < 8192; ++k) {
      s[at + k] = p[at + 2 * k + 1];
      s[at + 8192 + k] = p[at + 2 * k];
    }
  return s;
}
// The inverse of deinterleaveHalves across the whole image.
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
    // The converted copy takes the name's stem plus ".bin", e.g. "s.smd" gives "s.bin"; it must
    // equal the plain image, and the listing CRC is the plain one.
    const std::string bin = std::string(c.name).substr(0, 1) + ".bin";
    EXPECT_EQ(readFile(s.dir / bin), std::string(plain.begin(), plain.end())) << c.name;
    EXPECT_EQ(s.log().substr(0, 10), "\"" + format("%08x", zcrc(plain)) + " ") << c.name;
    EXPECT_EQ(s.err(), "");
  }
}

TEST(ProcessImage, ConvertedCopyNeverReplacesAFile) {
  ScanRun s(SystemType::Genesis);
  s.run.opt.convertMode = true;
  // An existing file at the copy's name keeps its content; the message goes to err and the image
  // is still listed.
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
  // 10000 bytes are padded with zeros to 16384, 1049088 bytes are cut to 1048576, and 32768 bytes
  // stay as they are; the expected CRC is of the plain bytes resized the same way.
  for (Case c : {Case{10000, 16384, "(L-0016384)"}, Case{1049088, 1048576, "(L-1048576)"},
                 Case{32768, 32768, "(L-0032768)"}}) {
    ScanRun s(SystemType::Genesis);
    Bytes plain = genesisPlain(c.size);
    s.process("g.bin", plain);
    plain.resize(c.identified, 0);
    const std::string log = s.log();
    EXPECT_EQ(log.substr(0, 10), "\"" + format("%08x", zcrc(plain)) + " ") << c.size;
    EXPECT_NE(log.find(c.length), std::string::npos) << log;
    // Convert mode is off here, so no copy may be written.
    EXPECT_FALSE(test::exists(s.dir / "g.bin.bin"));
  }
}

// Every stored byte order of an N64 image is listed by its big-endian
// CRC, with the CRC of the pair-swapped order as second value.
TEST(ProcessImage, N64ByteOrders) {
  Bytes z = noise(4096, 33);
  // z is the plain order, v has its byte pairs swapped, and n is v with its 16-bit halves
  // exchanged, so n starts 40 12 37 80.
  const uint8_t head[4] = {0x80, 0x37, 0x12, 0x40};
  std::memcpy(z.data(), head, 4);
  Bytes v = z;
  swapBytePairs(v.data(), v.size());
  Bytes n = v;
  swapWordHalves(n.data(), n.size());
  // All three stored orders must list the same pair: the CRC of z first, then the CRC of v.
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
  // The magic sits where each type's check looks for it, and the expected CRC leaves out the first
  // `skip` bytes: 64, 128, 16, or none for the empty magic.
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
    // Nine characters: the opening quote and eight hex digits.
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
  // The checksum part is the byte sum's low 16 bits in four hex digits.
  const std::string tail = format("%04x", sum & 0xffff);
  ASSERT_EQ(s.handed.images.size(), 1u);
  ASSERT_NE(s.handed.images[0].snes.imageCrc, 0u) << "the noise formed a header";
  const std::string text = encodeBase85(zcrc(b)) + tail;
  // The whole-image CRC in base 85 with the four-digit sum gives nine characters here.
  EXPECT_EQ(text.size(), 9u);
  EXPECT_EQ(s.handed.ids[0].crcText, text);
  EXPECT_EQ(s.log(), "\"" + text + " x\",\n");
}

}  // namespace
}  // namespace zarn
