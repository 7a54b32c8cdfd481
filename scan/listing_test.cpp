#include "scan/listing.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/builtin_table.h"
#include "database/database.h"
#include "scan/bit_reverse.h"
#include "scan/name_stem.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using Bytes = std::vector<uint8_t>;
using test::readFile;

constexpr uint32_t kKnown = 0x770e95e1;  // Aladdin (J)
constexpr uint32_t kUnknown = 0x12345678;

uint32_t zcrc(uint32_t running, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(::crc32(running, p, static_cast<uInt>(n)));
}

std::string hex8(uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

// An image view of `length` bytes followed by the buffer's zeroed slack.
Bytes view(uint64_t length) { return Bytes(length + ImageBuffer::kSlack, 0); }

struct Options {
  bool scanNew = false, deep = false, quiet = false;
};

struct Listing {
  test::TempDir dir;
  test::TestRun run{dir.path()};
  RunContext& ctx = run.ctx;

  explicit Listing(int type = 5, Options o = {}) {
    ctx.system = withSystemType(kGameGear, type);
    ctx.opt.scanMode = true;
    ctx.opt.scanNewOnly = o.scanNew;
    ctx.opt.deepMode = o.deep;
    ctx.opt.quietMode = o.quiet;
  }
  ~Listing() {
    if (ctx.scanLog) std::fclose(ctx.scanLog);
  }
  std::string write(const std::string& name, const Bytes& v, uint64_t length, uint32_t crc,
                    uint32_t second = 0, std::string crcText = "") {
    if (crcText.empty()) crcText = hex8(crc);
    writeScanLine(ctx, name, v.data(), length, crc, crcText, second);
    return log();
  }
  std::string log() {
    if (ctx.scanLog) std::fflush(ctx.scanLog);
    return test::exists(dir / "GGScan.txt") ? readFile(dir / "GGScan.txt") : "";
  }
};

TEST(NameStem, CutAtTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.gg", "a"}, {"a.b.gg", "a.b"}, {".gg", ".gg"}, {"noext", "noext"},
      {"x.", "x"},   {".a.b", ".a"},    {"", ""},       {"Sonic.zip", "Sonic"},
  };
  for (auto [name, stem] : cases) EXPECT_EQ(nameStem(name), stem) << name;
}

TEST(RegionTag, ByHighNibble) {
  const char* want[16] = {"(Unk)", "(Unk)", "(Unk)", "(J)", "(UE)", "(J)", "(JUE)", "(UE)",
                          "Unk",   "USA",   "JAP",   "EUR", "FRE",  "SPA", "GER",   "AUS"};
  for (int n = 0; n < 16; ++n) EXPECT_STREQ(regionTag(static_cast<uint8_t>(n << 4 | 0x0c)), want[n]);
}

TEST(ScanLine, GameGearForms) {
  struct Case {
    int type;
    Options o;
    uint32_t crc;
    const char* name;
    uint64_t length;
    uint8_t region;
    const char* line;  // "" : nothing written, no file created
  };
  const Case cases[] = {
      {5, {}, kKnown, "Aladdin (J).gg", 262144, 0x4c, "\"770e95e1 Aladdin (J)\",\n"},
      {5, {}, kUnknown, "x.gg", 262144, 0x4c, "\"12345678 x (L-0262144)(UE)\",\n"},
      {5, {.scanNew = true}, kKnown, "Aladdin (J).gg", 262144, 0x4c, ""},
      {5, {.scanNew = true}, kUnknown, "x.gg", 262144, 0x3c, "\"12345678 x (L-0262144)(J)\",\n"},
      {5, {.scanNew = true, .deep = true}, kKnown, "a.gg", 262144, 0x4c, "\"770e95e1 a (L-0262144)(UE)\",\n"},
      {5, {.deep = true}, kKnown, "a.gg", 262144, 0x7c, "\"770e95e1 a (L-0262144)(UE)\",\n"},
      {5, {.quiet = true}, kUnknown, "x.gg", 262144, 0x4c, "\"12345678 x\",\n"},
      {5, {.scanNew = true, .quiet = true}, kKnown, "x.gg", 262144, 0x4c, ""},
      {5, {}, kUnknown, "x.gg", 16384, 0x4c, "\"12345678 x (L-0016384)()\",\n"},
      {5, {}, kUnknown, "y ().gg", 16384, 0x4c, "\"12345678 y () (L-0016384)\",\n"},
      {5, {}, kUnknown, "x.gg", 32767, 0x4c, "\"12345678 x (L-0032767)()\",\n"},
      {5, {}, kUnknown, "x.gg", 32768, 0x4c, "\"12345678 x (L-0032768)(UE)\",\n"},
      {5, {}, kUnknown, "G (JUE).gg", 262144, 0x6c, "\"12345678 G (JUE) (L-0262144)\",\n"},
      {5, {}, kUnknown, "G (JUE).gg", 262144, 0x3c, "\"12345678 G (JUE) (L-0262144)(J)\",\n"},
      {5, {}, kUnknown, "x.gg", 262144, 0x90, "\"12345678 x (L-0262144)USA\",\n"},
      {5, {}, kUnknown, ".gg", 262144, 0x00, "\"12345678 .gg (L-0262144)(Unk)\",\n"},
      {5, {}, kUnknown, "Sonic.zip", 262144, 0xf0, "\"12345678 Sonic (L-0262144)AUS\",\n"},
      {2, {}, kUnknown, "m.sms", 131072, 0x4c, "\"12345678 m (L-0131072)(UE)\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(c.type, c.o);
    Bytes v = view(c.length);
    if (c.length > 0x7fff) v[0x7fff] = c.region;
    EXPECT_EQ(l.write(c.name, v, c.length, c.crc), c.line) << c.name << " " << c.length;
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
    Listing l(0, c.o);
    Bytes v = view(16384);
    v[0x18e] = static_cast<uint8_t>(c.header >> 8);
    v[0x18f] = static_cast<uint8_t>(c.header);
    v[0x200] = 0x12, v[0x201] = 0x34, v[0x202] = 0x00, v[0x203] = 0x01;
    std::memcpy(v.data() + 0x1f0, c.region.data(), c.region.size());  // the long run covers them
    v[0x1f0 + c.region.size()] = ' ';
    EXPECT_EQ(l.write(c.name, v, 16384, c.crc), c.line) << c.name;
  }
}

TEST(ScanLine, N64Forms) {
  {
    Listing l(3, {.quiet = true});
    EXPECT_EQ(l.write("x.z64", view(4096), 4096, kUnknown, 0x9abcdef0), "\"12345678 9abcdef0 x\",\n");
    EXPECT_EQ(l.run.out.text(), "");
  }
  {
    Listing l(3);
    const std::string line = "\"12345678 9abcdef0 x (L-00004096)\",\n";
    EXPECT_EQ(l.write("x.z64", view(4096), 4096, kUnknown, 0x9abcdef0), line);
    EXPECT_EQ(l.run.out.text(), line);
  }
}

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
  test::Capture log;
  n64HeaderDump(log.stream(), v.data(), 4 << 20);
  std::string want =
      "Imagename: [SUPER_GAMEA        Z] Cnty: EUR Ver: 1.3 ID: NQ\n"
      "Hdr: " + hex8(zcrc(0, v.data(), 63)) + " Boot: " + hex8(zcrc(0, v.data() + 64, 4032)) +
      " Hdrchk: deadbeef:01020304\n";
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* m = v.data() + i * 1048576;
    const size_t skip = i == 0 ? 4096 : 0;
    uint32_t q[4];
    for (int k = 0; k < 4; ++k)
      q[k] = zcrc(0, m + k * 262144 + (k == 0 ? skip : 0), 262144 - (k == 0 ? skip : 0));
    const uint32_t whole = zcrc(0, m + skip, 1048576 - skip);
    want += hex8(i * 1048576) + ": " + hex8(whole) + " [ " + hex8(q[0]) + "  " + hex8(q[1]) + "  " +
            hex8(q[2]) + "  " + hex8(q[3]) + " ]\n";
  }
  EXPECT_EQ(log.text(), want);

  // A byte 0x80 ends the name early (it becomes a NUL); shorter images get
  // no dump at all.
  Bytes cut = v;
  cut[0x25] = 0x80;
  test::Capture log2;
  n64HeaderDump(log2.stream(), cut.data(), 4 << 20);
  EXPECT_EQ(log2.text().substr(0, 34), "Imagename: [               SUPER] ");
  test::Capture none;
  n64HeaderDump(none.stream(), v.data(), (4 << 20) - 1);
  EXPECT_EQ(none.text(), "");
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
  const Case cases[] = {
      {{}, 0, kUnknown, 0x80, "x.gb", "\"12345678 x [C]\",\n"},
      {{}, 0, kKnown, 0x80, "x.gb", "\"770e95e1 x\",\n"},
      {{}, 0, kUnknown, 0x80, "x [C].gb", "\"12345678 x [C]\",\n"},
      {{.scanNew = true}, 0, kUnknown, 0x00, "x.gb", "\"12345678 x (L-0032768)\",\n"},
      {{.deep = true}, 0, kUnknown, 0xc0, "x.gb", "\"12345678 x (L-0032768) [C]\",\n"},
      {{}, 0xffffffff, kUnknown, 0x00, "x.gb", "\"edcba987-x\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(4, c.o);
    l.ctx.db.xorKey = c.key;
    Bytes v = view(32768);
    v[0x143] = c.flags;
    EXPECT_EQ(l.write(c.name, v, 32768, c.crc), c.line) << c.name;
  }
}

TEST(ScanLine, PcEngineForms) {
  Bytes v = view(8192);
  for (size_t i = 0; i < 8192; ++i) v[i] = static_cast<uint8_t>(i * 7);
  Bytes reversed(v.begin(), v.begin() + 8192);
  for (auto& b : reversed) b = reverseBits(b);
  const std::string second = hex8(zcrc(0, reversed.data(), reversed.size()));
  {
    Listing l(6, {.quiet = true});
    EXPECT_EQ(l.write("x.pce", v, 8192, kUnknown), "\"12345678 " + second + " x\",\n");
  }
  {
    Listing l(6);
    const std::string line = "\"12345678 " + second + " x (L-00008192)\",\n";
    EXPECT_EQ(l.write("x.pce", v, 8192, kUnknown), line);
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
  const Case cases[] = {
      {{.quiet = true}, 262144, 0, 0, "\"00abcabcd x\",\n"},
      {{}, 262144, 0, 0, "\"00abcabcd x (US)\",\n"},
      {{}, 262144, 1, 0, "\"00abcabcd x (J) [BS]\",\n"},
      {{}, 262144, 0, 0x1234, "\"00abcabcd x\",\n"},  // no header block: no country
      {{}, 131072, 0, 0, "\"00abcabcd x\",\n"},
  };
  for (const Case& c : cases) {
    Listing l(7, c.o);
    l.ctx.snes.headerOffset = 0x7fb0;
    l.ctx.snes.checksum = 0xabcd;
    l.ctx.snes.bsx = c.bsx;
    l.ctx.snes.imageCrc = c.imageCrc;
    Bytes v = view(c.length);
    v[0x7fb0 + 0x29] = 1;
    EXPECT_EQ(l.write("x.smc", v, c.length, 0, 0, "00abcabcd"), c.line) << c.line;
  }
}

TEST(NesScanLine, FlagsMapperSamples) {
  Listing l(15);
  Bytes v = view(16400);
  for (size_t i = 16; i < 16400; ++i) v[i] = static_cast<uint8_t>(i * 13 + 1);
  std::memcpy(v.data(), "NES\x1a", 4);
  v[4] = 2, v[5] = 1, v[6] = 0x13, v[7] = 0x20;
  uint32_t first = zcrc(0, v.data() + 16, 128);
  for (int k = 0; k < 2; ++k) first = zcrc(first, v.data() + 16 + k * 8192, 128);
  uint32_t second = zcrc(0, v.data() + 4112, 128);
  for (int k = 0; k < 2; ++k) second = zcrc(second, v.data() + 15888 + k, 128);
  const std::string samples = hex8(first) + " " + hex8(second) + " 002 001 ";
  EXPECT_EQ(nesScanLine(l.ctx, v.data(), "x", kUnknown, 16400),
            "\"12345678VB..033 " + samples + "ZZZ_UNK_x (16400)\",");
  EXPECT_EQ(nesScanLine(l.ctx, v.data(), "x", kKnown, 16400), "\"770e95e1VB..033 " + samples + "x (16400)\",");
  v[6] = 0xfc;
  l.ctx.opt.quietMode = true;
  EXPECT_EQ(nesScanLine(l.ctx, v.data(), "x", kUnknown, 16400).substr(0, 17), "\"12345678H.T4047 ");
  EXPECT_EQ(l.write("x.nes", v, 16400, kUnknown),
            nesScanLine(l.ctx, v.data(), "x", kUnknown, 16400) + "\n");
}

TEST(ScanLine, OtherTypesWithKey) {
  struct Case {
    int type;
    uint32_t key;
    const char* line;
  };
  for (Case c : {Case{1, 0, "\"12345678 x\",\n"}, Case{1, 0x11111111, "\"03254769 x\",\n"},
                 Case{8, 0, "\"12345678 x\",\n"}, Case{28, 0xffffffff, "\"edcba987 x\",\n"}}) {
    Listing l(c.type);
    l.ctx.db.xorKey = c.key;
    EXPECT_EQ(l.write("x.rom", view(4096), 4096, kUnknown), c.line) << c.type;
  }
}

// Lines are appended to what earlier runs wrote.
TEST(ScanLog, AppendsAndStaysOpen) {
  Listing l;
  test::writeFile(l.dir / "GGScan.txt", std::string("\"00000000 old\",\n"));
  l.write("a.gg", view(1024), 1024, kUnknown);
  std::FILE* first = l.ctx.scanLog;
  l.write("b.gg", view(1024), 1024, kUnknown);
  EXPECT_EQ(l.ctx.scanLog, first);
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
  RunContext ctx(disk);
  ctx.out = out.stream();
  ctx.err = err.stream();
  ctx.startDirectory = dir.path();
  ctx.programDirectory = dir.path() + "/";
  ctx.opt.scanMode = true;
  parseTable(ctx, std::span<const char* const>(kBuiltinEntries, kBuiltinEntryCount));
  test::makeDir(dir / "GGScan.txt");  // stands where the log would be
  const Bytes v = view(1024);
  writeScanLine(ctx, "a.gg", v.data(), 1024, kUnknown, "12345678", 0);
  EXPECT_EQ(ctx.scanLog, nullptr);
  ::rmdir((dir / "GGScan.txt").c_str());
  writeScanLine(ctx, "b.gg", v.data(), 1024, kUnknown, "12345678", 0);
  ASSERT_NE(ctx.scanLog, nullptr);
  std::fclose(ctx.scanLog);
  EXPECT_EQ(readFile(dir / "GGScan.txt"), "\"12345678 b (L-0001024)()\",\n");
  EXPECT_EQ(out.text() + err.text(), "");
}

}  // namespace
}  // namespace zarn
