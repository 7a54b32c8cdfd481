/*
 * Tests the scan listing through its free functions and through ScanListing::handleImage in a
 * fresh run folder. Listing builds a scan run for one system type with scan-new, deep and quiet
 * flags and hands it an Image and Identity the way processing does. It reads GGScan.txt back after
 * closing the log, so the next image reopens the log and appends. Views are zero-filled with
 * kImageSlack extra bytes, so header bytes a test leaves unset read as zero. Expected CRCs are
 * recomputed with zlib's crc32 as a separate reference.
 */
#include "scan/listing.h"

#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bit_reverse.h"
#include "base/text.h"
#include "database/builtin_table.h"
#include "database/database.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using Bytes = std::vector<uint8_t>;
using test::readFile;

// The tests rely on this CRC being in the built-in table and on kUnknown not being in it, so that
// each takes its own path.
constexpr uint32_t kKnown = 0x770e95e1;  // Aladdin (J)
constexpr uint32_t kUnknown = 0x12345678;

// zlib's crc32, used to rebuild the CRCs the listing computes so they can be compared.
uint32_t zcrc(uint32_t running, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(::crc32(running, p, static_cast<uInt>(n)));
}

// An image view of `length` bytes followed by the buffer's zeroed slack.
Bytes view(uint64_t length) { return Bytes(length + kImageSlack, 0); }

struct Options {
  bool scanNew = false, deep = false, quiet = false;
};

// The listing of a scan run in a fresh folder.
struct Listing {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  ScanListing listing{run.opt, run.system, run.db, run.disk, run.console, run.scanLog};
  SnesLayout snes;  // handed on with every image

  explicit Listing(SystemType type = SystemType::GameGear, Options o = {}) {
    run.useSystem(type);
    run.opt.scanMode = true;
    run.opt.scanNewOnly = o.scanNew;
    run.opt.deepMode = o.deep;
    run.opt.quietMode = o.quiet;
  }
  // Hands the listing an identified image as processing does.
  void hand(const std::string& name, const Bytes& v, uint64_t length, uint32_t crc, uint32_t second = 0,
            std::string crcText = "") {
    Image image;
    image.name = name;
    image.length = length;
    image.view = const_cast<uint8_t*>(v.data());
    image.snes = snes;
    Identity id;
    id.crc = crc;
    id.second = second;
    // An empty crcText defaults to the CRC in eight lowercase hex digits, because handleImage
    // looks images up by this text.
    id.crcText = crcText.empty() ? format("%08x", crc) : crcText;
    listing.handleImage(image, id);
  }
  std::string write(const std::string& name, const Bytes& v, uint64_t length, uint32_t crc,
                    uint32_t second = 0, std::string crcText = "") {
    hand(name, v, length, crc, second, crcText);
    return log();
  }
  // The listing so far (the log is closed to read it; the next line opens
  // it again and appends).
  std::string log() {
    run.scanLog.close();
    return test::exists(dir / "GGScan.txt") ? readFile(dir / "GGScan.txt") : "";
  }
};

TEST(NameStem, CutAtTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.gg", "a"}, {"a.b.gg", "a.b"}, {".gg", ".gg"}, {"noext", "noext"},
      {"x.", "x"},   {".a.b", ".a"},    {"", ""},       {"Sonic.zip", "Sonic"},
  };
  // The stem is cut at the last dot, except a dot in the first place, which never cuts. ".gg"
  // stays whole, while ".a.b" gives ".a".
  for (auto [name, stem] : cases) EXPECT_EQ(nameStem(name), stem) << name;
}

TEST(RegionTag, ByHighNibble) {
  const char* want[16] = {"(Unk)", "(Unk)", "(Unk)", "(J)", "(UE)", "(J)", "(JUE)", "(UE)",
                          "Unk",   "USA",   "JAP",   "EUR", "FRE",  "SPA", "GER",   "AUS"};
  // Every high nibble is paired with the same low nibble 0x0c, which shows that the low nibble
  // plays no part.
  for (int n = 0; n < 16; ++n) EXPECT_STREQ(regionTag(static_cast<uint8_t>(n << 4 | 0x0c)), want[n]);
}

TEST(ScanLine, GameGearForms) {
  struct Case {
    SystemType type;
    Options o;
    uint32_t crc;
    const char* name;
    uint64_t length;
    uint8_t region;
    const char* line;  // "" : nothing written, no file created
  };
  constexpr SystemType gg = SystemType::GameGear, sms = SystemType::MasterSystem;
  // Known images list bare in a plain scan, while scan-new leaves them out entirely. Deep runs and
  // unknown images add the length and region tag. Lengths 32767 and 32768 fall on either side of
  // the region byte at 0x7fff.
  const Case cases[] = {
      {gg, {}, kKnown, "Aladdin (J).gg", 262144, 0x4c, "\"770e95e1 Aladdin (J)\",\n"},
      {gg, {}, kUnknown, "x.gg", 262144, 0x4c, "\"12345678 x (L-0262144)(UE)\",\n"},
      {gg, {.scanNew = true}, kKnown, "Aladdin (J).gg", 262144, 0x4c, ""},
      {gg, {.scanNew = true}, kUnknown, "x.gg", 262144, 0x3c, "\"12345678 x (L-0262144)(J)\",\n"},
      {gg, {.scanNew = true, .deep = true}, kKnown, "a.gg", 262144, 0x4c, "\"770e95e1 a (L-0262144)(UE)\",\n"},
      {gg, {.deep = true}, kKnown, "a.gg", 262144, 0x7c, "\"770e95e1 a (L-0262144)(UE)\",\n"},
      {gg, {.quiet = true}, kUnknown, "x.gg", 262144, 0x4c, "\"12345678 x\",\n"},
      {gg, {.scanNew = true, .quiet = true}, kKnown, "x.gg", 262144, 0x4c, ""},
      {gg, {}, kUnknown, "x.gg", 16384, 0x4c, "\"12345678 x (L-0016384)()\",\n"},
      {gg, {}, kUnknown, "y ().gg", 16384, 0x4c, "\"12345678 y () (L-0016384)\",\n"},
      {gg, {}, kUnknown, "x.gg", 32767, 0x4c, "\"12345678 x (L-0032767)()\",\n"},
      {gg, {}, kUnknown, "x.gg", 32768, 0x4c, "\"12345678 x (L-0032768)(UE)\",\n"},
      {gg, {}, kUnknown, "G (JUE).gg", 262144, 0x6c, "\"12345678 G (JUE) (L-0262144)\",\n"},
      {gg, {}, kUnknown, "G (JUE).gg", 262144, 0x3c, "\"12345678 G (JUE) (L-0262144)(J)\",\n"},
      {gg, {}, kUnknown, "x.gg", 262144, 0x90, "\"12345678 x (L-0262144)USA\",\n"},
      {gg, {}, kUnknown, ".gg", 262144, 0x00, "\"12345678 .gg (L-0262144)(Unk)\",\n"},
      {gg, {}, kUnknown, "Sonic.zip", 262144, 0xf0, "\"12345678 Sonic (L-0262144)AUS\",\n"},
      {sms, {}, kUnknown, "m.sms", 131072, 0x4c, "\"12345678 m (L-0131072)(UE)\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(c.type, c.o);
    Bytes v = view(c.length);
    // Only images longer than 0x7fff get the region byte set. Shorter ones print "()" whatever the
    // buffer holds there.
    if (c.length > 0x7fff) v[0x7fff] = c.region;
    EXPECT_EQ(l.write(c.name, v, c.length, c.crc), c.line) << c.name << " " << c.length;
    // An empty expected line also means the file must not exist, which shows the log is opened
    // only when a line is written.
    EXPECT_EQ(test::exists(l.dir / "GGScan.txt"), *c.line != '\0');
  }
}

TEST(ScanLine, GenesisForms) {
  struct Case {
    Options o;
    uint32_t crc;
    const char* name;
    unsigned header;
    std::string region;
    std::string line;
  };
  // The words from 0x200 add up to 0x1235.
  const std::string run125(125, 'A');
  // A header of 0x1111 does not match the sum and earns [x] unless the name has [c], while 0x1235
  // matches. Quiet lines keep the region tag but drop the figures, and a known CRC gets no detail
  // at all. The last case puts 128 letters at 0x1f0 and expects only 125 of them.
  const Case cases[] = {
      {{}, kUnknown, "g.bin", 0x1111, "JUE", "\"12345678 g (JUE) [x] (1111-1235) (L-0016384)\",\n"},
      {{}, kUnknown, "g.bin", 0x1235, "JUE", "\"12345678 g (JUE) (1235-1235) (L-0016384)\",\n"},
      {{}, kUnknown, "g [c].bin", 0x1111, "JUE", "\"12345678 g [c] (JUE) (1111-1235) (L-0016384)\",\n"},
      {{}, kUnknown, "g (JUE).bin", 0x1235, "JUE", "\"12345678 g (JUE) (1235-1235) (L-0016384)\",\n"},
      {{.quiet = true}, kUnknown, "g.bin", 0x1111, "JUE", "\"12345678 g (JUE)\",\n"},
      {{}, kKnown, "g.bin", 0x1111, "JUE", "\"770e95e1 g\",\n"},
      {{.quiet = true}, kUnknown, "g.bin", 0, "", "\"12345678 g ()\",\n"},
      {{.quiet = true}, kUnknown, "g.bin", 0, run125 + "BBB", "\"12345678 g (" + run125 + ")\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(SystemType::Genesis, c.o);
    Bytes v = view(16384);
    v[0x18e] = static_cast<uint8_t>(c.header >> 8);
    v[0x18f] = static_cast<uint8_t>(c.header);
    // The words 0x1234 and 0x0001 give the sum 0x1235, since every later word is zero.
    v[0x200] = 0x12, v[0x201] = 0x34, v[0x202] = 0x00, v[0x203] = 0x01;
    std::memcpy(v.data() + 0x1f0, c.region.data(), c.region.size());  // the long run covers them
    // A space after the region ends the alphanumeric run, so the tag is exactly the region text.
    v[0x1f0 + c.region.size()] = ' ';
    EXPECT_EQ(l.write(c.name, v, 16384, c.crc), c.line) << c.name;
  }
}

TEST(ScanLine, N64Forms) {
  {
    Listing l(SystemType::Nintendo64, {.quiet = true});
    // Quiet N64 lines print the CRC, the second CRC and the stem, and nothing goes to standard
    // output.
    EXPECT_EQ(l.write("x.z64", view(4096), 4096, kUnknown, 0x9abcdef0), "\"12345678 9abcdef0 x\",\n");
    EXPECT_EQ(l.run.out.text(), "");
  }
  {
    Listing l(SystemType::Nintendo64);
    const std::string line = "\"12345678 9abcdef0 x (L-00004096)\",\n";
    // At 4096 bytes the image is under 4 MiB, so no header dump follows even though the CRC is
    // unknown.
    EXPECT_EQ(l.write("x.z64", view(4096), 4096, kUnknown, 0x9abcdef0), line);
    EXPECT_EQ(l.run.out.text(), line);
  }
}

// A 4 MiB image filled by a linear congruential generator. Its title holds a control byte, 0x01,
// and a high byte, 0xC1, and its header has country letter P and version 3.
Bytes n64Image() {
  Bytes v = view(4 << 20);
  uint32_t x = 5;
  for (size_t i = 0; i < (4u << 20); ++i) v[i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  const uint8_t title[20] = {'S', 'U', 'P', 'E', 'R', 0x01, 'G', 'A', 'M', 'E',
                             0xC1, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'Z'};
  std::memcpy(v.data() + 0x20, title, 20);
  v[0x3c] = 'N', v[0x3d] = 'Q', v[0x3e] = 'P', v[0x3f] = 3;
  const uint8_t chk[8] = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04};
  std::memcpy(v.data() + 0x10, chk, 8);
  return v;
}

TEST(N64HeaderDump, Lines) {
  const Bytes v = n64Image();
  // 0x01 prints as "_" and 0xC1 masked to 7 bits as "A". The Hdrchk words come straight from 0x10
  // and 0x14.
  std::string want = "Imagename: [SUPER_GAMEA        Z] Cnty: EUR Ver: 1.3 ID: NQ\n" +
                     format("Hdr: %08x Boot: %08x Hdrchk: deadbeef:01020304\n", zcrc(0, v.data(), 63),
                            zcrc(0, v.data() + 64, 4032));
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* m = v.data() + i * 1048576;
    const size_t skip = i == 0 ? 4096 : 0;
    uint32_t q[4];
    for (int k = 0; k < 4; ++k)
      q[k] = zcrc(0, m + k * 262144 + (k == 0 ? skip : 0), 262144 - (k == 0 ? skip : 0));
    // The reference takes each mebibyte's CRC in one pass, which checks that the listing's chained
    // form gives the same value.
    const uint32_t whole = zcrc(0, m + skip, 1048576 - skip);
    want += format("%08x: %08x [ %08x  %08x  %08x  %08x ]\n", i * 1048576, whole, q[0], q[1], q[2], q[3]);
  }
  EXPECT_EQ(n64HeaderDump(v.data(), 4 << 20), want);

  // A byte 0x80 ends the name early (it becomes a NUL); shorter images get
  // no dump at all.
  Bytes cut = v;
  // 0x80 at 0x25 masks to NUL, so %20s prints the five letters before it right-aligned in 20
  // columns.
  cut[0x25] = 0x80;
  EXPECT_EQ(n64HeaderDump(cut.data(), 4 << 20).substr(0, 34), "Imagename: [               SUPER] ");
  EXPECT_EQ(n64HeaderDump(v.data(), (4 << 20) - 1), "");
}

TEST(ScanLine, GameBoyForms) {
  struct Case {
    Options o;
    uint32_t key;
    uint32_t crc;
    uint8_t flags;
    const char* name;
    const char* line;
  };
  // Bit 7 of 0x143 adds [C] once, and a known CRC has no detail and so no [C]. Scan-new and deep
  // put the length before [C]. Key 0xffffffff turns 0x12345678 into edcba987 and the separator
  // into "-".
  const Case cases[] = {
      {{}, 0, kUnknown, 0x80, "x.gb", "\"12345678 x [C]\",\n"},
      {{}, 0, kKnown, 0x80, "x.gb", "\"770e95e1 x\",\n"},
      {{}, 0, kUnknown, 0x80, "x [C].gb", "\"12345678 x [C]\",\n"},
      {{.scanNew = true}, 0, kUnknown, 0x00, "x.gb", "\"12345678 x (L-0032768)\",\n"},
      {{.deep = true}, 0, kUnknown, 0xc0, "x.gb", "\"12345678 x (L-0032768) [C]\",\n"},
      {{}, 0xffffffff, kUnknown, 0x00, "x.gb", "\"edcba987-x\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(SystemType::GameBoy, c.o);
    l.run.db.xorKey = c.key;
    Bytes v = view(32768);
    v[0x143] = c.flags;
    EXPECT_EQ(l.write(c.name, v, 32768, c.crc), c.line) << c.name;
  }
}

TEST(ScanLine, PcEngineForms) {
  Bytes v = view(8192);
  // Filling with i * 7 gives varied bytes; the expected second CRC is built from reverseBits
  // applied to each byte.
  for (size_t i = 0; i < 8192; ++i) v[i] = static_cast<uint8_t>(i * 7);
  Bytes reversed(v.begin(), v.begin() + 8192);
  for (auto& b : reversed) b = reverseBits(b);
  const std::string second = format("%08x", zcrc(0, reversed.data(), reversed.size()));
  {
    Listing l(SystemType::PcEngine, {.quiet = true});
    EXPECT_EQ(l.write("x.pce", v, 8192, kUnknown), "\"12345678 " + second + " x\",\n");
  }
  {
    Listing l(SystemType::PcEngine);
    const std::string line = "\"12345678 " + second + " x (L-00008192)\",\n";
    EXPECT_EQ(l.write("x.pce", v, 8192, kUnknown), line);
    // Non-quiet PC Engine lines are echoed unchanged on standard output.
    EXPECT_EQ(l.run.out.text(), line);
  }
}

TEST(ScanLine, SnesForms) {
  struct Case {
    Options o;
    uint64_t length;
    uint32_t bsx, imageCrc;
    const char* line;
  };
  // The country byte at 0x7fb0 + 0x29 is 1, giving "US", while bsx forces code 0, "J", and adds
  // [BS]. A nonzero imageCrc drops the country, and 131072 bytes is below the 262144 threshold, so
  // that case gets no tag either.
  const Case cases[] = {
      {{.quiet = true}, 262144, 0, 0, "\"00abcabcd x\",\n"},
      {{}, 262144, 0, 0, "\"00abcabcd x (US)\",\n"},
      {{}, 262144, 1, 0, "\"00abcabcd x (J) [BS]\",\n"},
      {{}, 262144, 0, 0x1234, "\"00abcabcd x\",\n"},  // no header block: no country
      {{}, 131072, 0, 0, "\"00abcabcd x\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(SystemType::Snes, c.o);
    l.snes.headerOffset = 0x7fb0;
    l.snes.checksum = 0xabcd;
    l.snes.bsx = c.bsx;
    l.snes.imageCrc = c.imageCrc;
    Bytes v = view(c.length);
    v[0x7fb0 + 0x29] = 1;
    // CRC 0 is passed with an explicit crcText because the SNES line takes its prefix from the
    // text, not from the number.
    EXPECT_EQ(l.write("x.smc", v, c.length, 0, 0, "00abcabcd"), c.line) << c.line;
  }
}

TEST(NesScanLine, FlagsMapperSamples) {
  Listing l(SystemType::Nes);
  Bytes v = view(16400);
  for (size_t i = 16; i < 16400; ++i) v[i] = static_cast<uint8_t>(i * 13 + 1);
  std::memcpy(v.data(), "NES\x1a", 4);
  // Byte 6 = 0x13 gives V, B and mapper low nibble 1, and byte 7 = 0x20 adds 32, so the mapper is
  // 033. 16400 bytes hold two whole 8 KiB blocks, hence two samples after each seed.
  v[4] = 2, v[5] = 1, v[6] = 0x13, v[7] = 0x20;
  uint32_t first = zcrc(0, v.data() + 16, 128);
  for (int k = 0; k < 2; ++k) first = zcrc(first, v.data() + 16 + k * 8192, 128);
  uint32_t second = zcrc(0, v.data() + 4112, 128);
  for (int k = 0; k < 2; ++k) second = zcrc(second, v.data() + 15888 + k, 128);
  const std::string samples = format("%08x %08x 002 001 ", first, second);
  auto line = [&](uint32_t crc) { return nesScanLine(l.run.opt, l.run.db, v.data(), "x", crc, 16400); };
  EXPECT_EQ(line(kUnknown), "\"12345678VB..033 " + samples + "ZZZ_UNK_x (16400)\",");
  EXPECT_EQ(line(kKnown), "\"770e95e1VB..033 " + samples + "x (16400)\",");
  // 0xfc clears bits 0 and 1 and sets bits 2 and 3, giving H.T4, and its high nibble 15 makes the
  // mapper 32 + 15 = 047.
  v[6] = 0xfc;
  l.run.opt.quietMode = true;
  EXPECT_EQ(line(kUnknown).substr(0, 17), "\"12345678H.T4047 ");
  EXPECT_EQ(l.write("x.nes", v, 16400, kUnknown), line(kUnknown) + "\n");
}

TEST(ScanLine, OtherTypesWithKey) {
  struct Case {
    SystemType type;
    uint32_t key;
    const char* line;
  };
  for (Case c : {Case{SystemType::Atari2600, 0, "\"12345678 x\",\n"},
                 Case{SystemType::Atari2600, 0x11111111, "\"03254769 x\",\n"},
                 Case{SystemType::Lynx, 0, "\"12345678 x\",\n"},
                 Case{SystemType::BbcMicro, 0xffffffff, "\"edcba987 x\",\n"}}) {
    Listing l(c.type);
    l.run.db.xorKey = c.key;
    EXPECT_EQ(l.write("x.rom", view(4096), 4096, kUnknown), c.line) << typeNumber(c.type);
  }
}

// Lines are appended to what earlier runs wrote.
TEST(ScanLog, AppendsAndStaysOpen) {
  // The log stays open after each write, and only log() closes it.
  Listing l;
  test::writeFile(l.dir / "GGScan.txt", std::string("\"00000000 old\",\n"));
  l.hand("a.gg", view(1024), 1024, kUnknown);
  EXPECT_TRUE(l.run.scanLog.isOpen());
  l.hand("b.gg", view(1024), 1024, kUnknown);
  EXPECT_TRUE(l.run.scanLog.isOpen());
  EXPECT_EQ(l.log(),
            "\"00000000 old\",\n"
            "\"12345678 a (L-0001024)()\",\n"
            "\"12345678 b (L-0001024)()\",\n");
}

// A log that cannot be opened costs the image its line, silently; the next
// image tries again.
TEST(ScanLog, RetriedAtTheNextImage) {
  test::TempDir dir;
  RealDisk disk(dir / "no-drive");
  test::Capture out, err;
  const Console console{out.stream(), err.stream()};
  const RunOptions opt{.scanMode = true};
  LogOpener logs(disk, err.stream());
  logs.startDirectory = dir.path();
  logs.programDirectory = dir.path() + "/";
  AppendLog scanLog(logs, "GGScan");
  Database db;
  parseTable(db, SystemType::GameGear, builtinTable());
  ScanListing listing(opt, kGameGear, db, disk, console, scanLog);
  // A directory at the log's path makes the open fail for the first image.
  test::makeDir(dir / "GGScan.txt");  // stands where the log would be
  Bytes v = view(1024);
  Image image;
  image.length = 1024;
  image.view = v.data();
  const Identity id{kUnknown, 0, "12345678"};
  image.name = "a.gg";
  listing.handleImage(image, id);
  EXPECT_FALSE(scanLog.isOpen());
  ::rmdir((dir / "GGScan.txt").c_str());
  // With the directory removed, the second image's open succeeds and the file holds only b's line.
  image.name = "b.gg";
  listing.handleImage(image, id);
  ASSERT_TRUE(scanLog.isOpen());
  scanLog.close();
  EXPECT_EQ(readFile(dir / "GGScan.txt"), "\"12345678 b (L-0001024)()\",\n");
  EXPECT_EQ(out.text() + err.text(), "");
}

}  // namespace
}  // namespace zarn
