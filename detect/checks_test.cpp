#include "detect/checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scan/bit_reverse.h"

namespace zarn {
namespace {

constexpr uint64_t kSlack = 0x10000;

struct Put {
  uint64_t at;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// An image of `length` zero bytes followed by the zeroed slack the image
// buffer always has, with the bytes placed.
std::vector<uint8_t> imageOf(uint64_t length, const std::vector<Put>& puts, uint8_t fill = 0) {
  std::vector<uint8_t> b(length + kSlack, 0);
  std::memset(b.data(), fill, length);
  for (const Put& p : puts) std::memcpy(b.data() + p.at, p.bytes.data(), p.bytes.size());
  return b;
}

struct Checker {
  RealDisk disk;
  RunContext ctx{disk};
  int run(int type, std::vector<uint8_t>& b, uint64_t length, uint64_t start = 0) {
    ctx.system = withSystemType(kGameGear, type);
    return checkSystemFormat(ctx, b.data() + start, length);
  }
};

struct GgCase {
  const char* what;
  std::vector<Put> puts;
  uint64_t length;
  uint64_t start;  // where the check is pointed (512: past a copier header)
  int expected;
};

TEST(GameGearCheck, Boundaries) {
  const std::vector<Put> tmr = {{0x7FF0, text("TMR SEGA")}};
  const std::vector<Put> boot = {{0, {0xF3, 0xED, 0x56, 0x31}}};
  const std::vector<Put> simple = {{0x8122, text("This is a Simple")}};
  const std::vector<Put> author = {{0x81A5, text(kGameGearAuthorSignature)}};
  const GgCase cases[] = {
      {"TMR SEGA at 0x15E, 1024 bytes", {{0x15E, text("TMR SEGA")}}, 1024, 0, 1},
      {"TMR SEGA at 0x15E, 1025 bytes", {{0x15E, text("TMR SEGA")}}, 1025, 0, 0},
      {"TMR SEGA at 0x15E, 32768 bytes", {{0x15E, text("TMR SEGA")}}, 32768, 0, 0},
      {"TMR SEGA at 0x7FF0, 32768", tmr, 32768, 0, 1},
      {"TMG SEGA at 0x7FF0, 32768", {{0x7FF0, text("TMG SEGA")}}, 32768, 0, 1},
      {"TMR SEGA at 0x7FF0, 32767", tmr, 32767, 0, 0},
      {"lower case at 0x7FF0", {{0x7FF0, text("tmr sega")}}, 32768, 0, 0},
      {"TMR SEGA one byte late", {{0x7FF1, text("TMR SEGA")}}, 32768, 0, 0},
      {"boot code, 32768", boot, 32768, 0, 1},
      {"boot code, 32767", boot, 32767, 0, 0},
      {"boot code with ld a,n", {{0, {0xF3, 0xED, 0x56, 0x3E}}}, 32768, 0, 0},
      {"GG Nibbles, 1024", {{0x9, text("GG Nibbles")}}, 1024, 0, 1},
      {"GG Nibbles, largest image", {{0x9, text("GG Nibbles")}}, 1050624, 0, 1},
      {"GG Nibbles, just fits", {{0x9, text("GG Nibbles")}}, 19, 0, 1},
      {"GG Nibbles, cut by the length", {{0x9, text("GG Nibbles")}}, 18, 0, 0},
      {"gg nibbles", {{0x9, text("gg nibbles")}}, 1024, 0, 0},
      {"This is a Simple, 33201", simple, 33201, 0, 1},
      {"This is a Simple, 33200", simple, 33200, 0, 0},
      {"author, 33201", author, 33201, 0, 1},
      {"author, 33200", author, 33200, 0, 0},
      {"nothing", {}, 262144, 0, 0},
      // A 512-byte copier header: rejected at the start, accepted past it.
      {"header, at 0", {{512 + 0x7FF0, text("TMR SEGA")}}, 32768 + 512, 0, 0},
      {"header, at 512", {{512 + 0x7FF0, text("TMR SEGA")}}, 32768 + 512, 512, 1},
  };
  Checker c;
  for (const GgCase& g : cases) {
    auto b = imageOf(g.length + g.start, g.puts);
    EXPECT_EQ(c.run(5, b, g.length, g.start), g.expected) << g.what;
  }
}

struct Case {
  int type;
  const char* what;
  std::vector<Put> puts;
  uint64_t length;
  int expected;
};

const std::vector<uint8_t> kNgpHeader = text("COPYRIGHT BY SNK CORPORATION");  // 0x1C bytes

TEST(CheckSystemFormat, OneAcceptAndOneRejectPerType) {
  const Case cases[] = {
      {0, "SEGA at 0x100", {{0x100, text("SEGA")}}, 0x20000, 1},
      {0, "SEGA at 0x102", {{0x102, text("SEGA")}}, 0x20000, 0},
      {0, "interleaved SEGA", {{0x2080, text("S")}, {0x80, text("E")}, {0x2081, text("G")}, {0x81, text("A")}}, 0x20000, 1},
      {1, "boot bytes", {{0, {0xA5, 0x81, 0x85}}, {0x10, {0x02}}}, 4096, 1},
      {1, "boot bytes, too long", {{0, {0xA5, 0x81, 0x85}}, {0x10, {0x02}}}, 0x9000, 0},
      {1, "five of six opcodes", {{0x800, {0x78, 0xA9, 0xA5, 0x60, 0x4C}}}, 4096, 1},
      {1, "four of six opcodes", {{0x800, {0x78, 0xA9, 0xA5, 0x60}}}, 4096, 0},
      {2, "TMR SEGA, 0x8000", {{0x7FF0, text("TMR SEGA")}}, 0x8000, 1},
      {2, "TMR SEGA, 0x7FFF", {{0x7FF0, text("TMR SEGA")}}, 0x7FFF, 0},
      {3, "80 37 12 40", {{0, {0x80, 0x37, 0x12, 0x40}}}, 0x800000, 1},
      {3, "37 80 41 12, 1310720", {{0, {0x37, 0x80, 0x41, 0x12}}}, 1310720, 1},
      {3, "37 80 41 12, other length", {{0, {0x37, 0x80, 0x41, 0x12}}}, 0x800000, 0},
      {4, "logo at 0x104", {{0x104, {0xCE, 0xED, 0x66, 0x66}}}, 0x8000, 1},
      {4, "logo at 0x105", {{0x105, {0xCE, 0xED, 0x66, 0x66}}}, 0x8000, 0},
      {6, "PUSH RUN BUTTON", {{0, text("PUSH RUN BUTTON")}}, 0x40000, 1},
      {6, "zeros", {}, 0x40000, 0},
      {8, "LYNX", {{0, text("LYNX")}}, 0x20000, 1},
      {8, "lynx", {{0, text("lynx")}}, 0x20000, 0},
      {9, "58 53 at the end", {{0x3FFC, {0x58, 0x53}}}, 0x4000, 1},
      {9, "58 55 at the end", {{0x3FFC, {0x58, 0x55}}}, 0x4000, 0},
      {10, "ATARI7800, 32896", {{1, text("ATARI7800")}}, 32896, 1},
      {10, "ATARI7800, 32768", {{1, text("ATARI7800")}}, 32768, 0},
      {11, "AA 55", {{0, {0xAA, 0x55}}}, 0x4000, 1},
      {11, "55 55", {{0, {0x55, 0x55}}}, 0x4000, 0},
      {12, "F6 .. FF FF, 0x2002", {{0, {0xF6}}, {0x1FF0, {0xFF}}, {0x1FFF, {0xFF}}}, 0x2002, 1},
      {12, "F6 .. FF FF, 0x2001", {{0, {0xF6}}, {0x1FF0, {0xFF}}, {0x1FFF, {0xFF}}}, 0x2001, 0},
      {13, "MFM_DISK", {{0, text("MFM_DISK")}}, 0x10000, 1},
      {13, "16 16 16 25", {{0, {0x16, 0x16, 0x16, 0x25}}}, 0x10000, 0},
      {14, " GCE  at 0x1102", {{0x1102, text(" GCE ")}}, 0x2000, 1},
      {14, " GCE  at 0x1101", {{0x1101, text(" GCE ")}}, 0x2000, 0},
      {15, "NES at 0", {{0, text("NES")}}, 0x6010, 1},
      {15, "NES at 1", {{1, text("NES")}}, 0x6010, 0},
      {16, "RIFF and AMS!", {{0, text("RIFF")}, {8, text("AMS!")}}, 0x30000, 1},
      {16, "RIFF alone", {{0, text("RIFF")}}, 0x30000, 0},
      {17, "ED ED at len-4", {{0x3FC, {0xED, 0xED}}}, 1024, 1},
      {17, "ED at len-4 and len-2", {{0x3FC, {0xED}}, {0x3FE, {0xED}}}, 1024, 0},
      {17, "ED ED, 3 bytes", {{0, {0xED, 0xED}}}, 3, 1},
      {17, "ED ED, 2 bytes", {{0, {0xED, 0xED}}}, 2, 0},
      {18, "header, v 0x200000, 00 at 0x23", {{0, kNgpHeader}, {0x1F, {0x20}}}, 0x80000, 1},
      {18, "header, v 0x1FFFFF, Neo-Neo", {{0, kNgpHeader}, {0x1C, {0xFF, 0xFF}}, {0x1F, {0x1F}}, {0x23, text("Neo-Neo")}}, 0x80000, 0},
      {19, "VxxE at len-544", {{2048 - 544, text("VABE")}}, 2048, 1},
      {19, "VxxE, 543 bytes", {{0, text("VABE")}}, 543, 0},
      {19, "TST at len-513", {{2048 - 513, text("TST")}}, 2048, 1},
      {19, "TST at len-512", {{2048 - 512, text("TST")}}, 2048, 0},
      {20, "anything", {}, 0x2000, 1},
      {21, "44 C3, 0x2000", {{0x100, {0x44, 0xC3}}}, 0x2000, 1},
      {21, "44 C3, 0x2001", {{0x100, {0x44, 0xC3}}}, 0x2001, 0},
      {21, "44 last, C3 past the end", {{0x7FF, {0x44, 0xC3}}}, 0x800, 0},
      {22, "anything", {}, 0x2000, 1},
      {23, "00 EA 00", {{3, {0xEA}}}, 0x100000, 1},
      {23, "01 EA 00", {{2, {0x01, 0xEA}}}, 0x100000, 0},
      {24, "0x2800 bytes", {}, 0x2800, 1},
      {24, "0x3000 bytes", {}, 0x3000, 0},
      {25, "anything", {}, 0x2000, 1},
      {26, "dOs at 3", {{3, text("dOs")}}, 0x10000, 1},
      {26, "819222 bytes", {}, 819222, 1},
      {26, "983040 + 4 * 12288 bytes", {}, 983040 + 4 * 12288, 1},
      {26, "819200 + 5 * 10240 bytes", {}, 819200 + 5 * 10240, 0},
      {27, "EA at len-16", {{0xFFF0, {0xEA}}}, 0x10000, 1},
      {27, "EA at len-16, not a multiple of 4", {{0xFFF2, {0xEA}}}, 0x10002, 0},
      {28, "b[7] = 0x18 -> 00 (C)", {{7, {0x18}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, 0x4000, 1},
      {28, "b[7] = 0x19 -> 00 (C) at 0x18", {{7, {0x19}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, 0x4000, 0},
      {28, "b[7] = 0x18, 0x3000 bytes", {{7, {0x18}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, 0x3000, 0},
      {-1, "type -1", {}, 0x2000, 0},
      {29, "type 29", {}, 0x2000, 0},
  };
  Checker c;
  for (const Case& k : cases) {
    auto b = imageOf(k.length, k.puts);
    EXPECT_EQ(c.run(k.type, b, k.length), k.expected) << "type " << k.type << ": " << k.what;
  }
}

// Each mark of the Genesis signatures, alone in an empty image.
TEST(GenesisSignatures, EveryMark) {
  using Fn = int (*)(const uint8_t*);
  struct Mark {
    Fn fn;
    std::vector<Put> puts;
  };
  const Fn title = genesisTitleSignature, inter = genesisInterleavedTitleSignature;
  const Mark marks[] = {
      {title, {{0x1E0, text("QUIZ (G-3051")}}},
      {title, {{0x101, text("SEGA")}}},
      {title, {{0x1E0, text("WORLD PRO-B")}}},
      {title, {{0x120, text("DEVILISH MAH")}}},
      {title, {{0xE40A, text("SEGA")}}},
      {title, {{0x120, text(" OMEGA RAC")}}},
      {title, {{0x4E18, text("BUDOKAN.")}}},
      {title, {{0x588, text(" CDX PRO")}}},
      {title, {{0x120, text("Ishido - ")}}},
      {title, {{0x118, text("(C)ACLD 1991")}}},
      {title, {{0x2C70, text("DREAMWORK")}}},
      {title, {{0xF, {0x1C, 0x00, 0x0A, 0x5C}}}},
      {title, {{0x397F, text("TETRIS")}}},
      {title, {{0x2DA9, text("POPULATION")}}},
      {title, {{0x90, text("9312:MA")}}},
      {title, {{0x1770, text("HI SCORE")}}},
      {title, {{0x179, text("MAGIC GIRL")}}},
      {title, {{0x110, text("(C)SEGA")}}},
      {title, {{0x1A0, {0x01}}, {0x1A5, {0x07, 0xFF, 0xFF}}}},  // zeros at 0x1A0 and 0x1A4 below
      {inter, {{0xF0, text("UZ(-01  ")}}},
      {inter, {{0x2080, {0x20}}, {0x80, {0x53}}, {0x2081, {0x45}}, {0x81, {0x47}}}},
      {inter, {{0xF0, text("OL R-AEAL")}}},
      {inter, {{0xF3, text("optrEtranet")}}},
      {inter, {{0x100, {0x3C, 0x00, 0x00, 0x3C}}}},
      {inter, {{0x90, text("OEARC   ")}}},
      {inter, {{0x6708, text(" NTEBDKN")}}},
      {inter, {{0x2C0, text("so fCXP")}}},
      {inter, {{0x90, text("sio-Wyo ")}}},
      {inter, {{0x88, text("SS  CAL ")}}},
      {inter, {{0x3648, text("SG NEPIE")}}},
      {inter, {{0x7, {0x1C, 0x0A, 0xB8, 0x0A}}}},
      {inter, {{0x1CBE, text("@TTI>")}}},
      {inter, {{0x16D4, text("PPLTO")}}},
      {inter, {{0x50, text("DaeDsge")}}},
      {inter, {{0xBB8, text("ISOE ")}}},
      {inter, {{0xA3, text("IHSRSRE FGME")}}},
      {inter, {{0x80, text("EIETAUOSC")}}},
      {inter, {{0xD1, {0x00, 0x07, 0xFF, 0xFF}}}},
  };
  for (size_t i = 0; i < std::size(marks); ++i) {
    auto b = imageOf(0x20000, marks[i].puts, 0x01);
    if (i == 18) b[0x1A0] = b[0x1A4] = 0x00;  // the zero bytes of that mark
    EXPECT_EQ(marks[i].fn(b.data()), 1) << "mark " << i;
    // The other function does not take it, and the last byte matters.
    EXPECT_EQ((marks[i].fn == title ? inter : title)(b.data()), 0) << "mark " << i;
    const Put& last = marks[i].puts.back();
    b[last.at + last.bytes.size() - 1] ^= 0x80;
    EXPECT_EQ(marks[i].fn(b.data()), 0) << "mark " << i << " altered";
  }
  auto blank = imageOf(0x20000, {}, 0x01);
  EXPECT_EQ(genesisTitleSignature(blank.data()), 0);
  EXPECT_EQ(genesisInterleavedTitleSignature(blank.data()), 0);
}

TEST(GenesisSignatures, Split) {
  struct SplitCase {
    uint64_t length;
    std::vector<Put> puts;
    int expected;
  };
  const SplitCase cases[] = {
      {0x20000, {{0x80, text("EA")}, {0x10080, text("SG")}}, 1},
      {0x20001, {{0x80, text("EA")}, {0x10080, text("SG")}}, 1},  // h = len / 2
      {0x20002, {{0x80, text("EA")}, {0x10080, text("SG")}}, 0},
      {0x20000, {{0x80, text("EA")}}, 0},
  };
  for (const SplitCase& s : cases) {
    auto b = imageOf(s.length, s.puts);
    EXPECT_EQ(genesisSplitSignature(b.data(), s.length), s.expected) << s.length;
  }
}

// Type 7 turns Genesis images away before any analysis; otherwise it gives
// the cached result, or runs the analysis and caches what it said.
TEST(SnesFormatCheck, GenesisRejectedThenCachedResult) {
  Checker c;
  c.ctx.snes.resultCached = 1;
  c.ctx.snes.result = 1;
  struct SnesCase {
    const char* what;
    std::vector<Put> puts;
    int expected;
  };
  const SnesCase cases[] = {
      {"no Genesis mark: the cached result", {}, 1},
      {"SEGA at 0x100", {{0x100, text("SEGA")}}, 0},
      {"interleaved SEGA", {{0x2080, text("S")}, {0x80, text("E")}, {0x2081, text("G")}, {0x81, text("A")}}, 0},
      {"Genesis title", {{0x1E0, text("WORLD PRO-B")}}, 0},
      {"Genesis interleaved title", {{0xF0, text("OL R-AEAL")}}, 0},
      {"Genesis split", {{0x80, text("EA")}, {0x10080, text("SG")}}, 0},
  };
  for (const SnesCase& s : cases) {
    auto b = imageOf(0x20000, s.puts);
    EXPECT_EQ(c.run(7, b, 0x20000), s.expected) << s.what;
    EXPECT_EQ(c.ctx.snes.result, 1u) << s.what;  // the cache is left alone
  }

  Checker fresh;
  fresh.ctx.snes.result = 7;  // whatever the analysis says replaces it
  auto b = imageOf(0x20000, {});
  const int r = fresh.run(7, b, 0x20000);
  EXPECT_EQ(fresh.ctx.snes.result, static_cast<uint32_t>(r));
}

// The last PC Engine test looks at the bit-reversed image.
TEST(PcEngineCheck, BitReversedCopy) {
  std::vector<uint8_t> banner;
  for (uint8_t ch : text("!BM FORMAT!")) banner.push_back(reverseBits(ch));
  struct PceCase {
    const char* what;
    std::vector<Put> puts;
    int expected;
  };
  const PceCase cases[] = {
      {"copy begins with !BM FORMAT!", {{0, banner}}, 1},
      {"copy holds sei and lda #", {{0x100, {reverseBits(0x78)}}, {0x180, {reverseBits(0xA9)}}}, 1},
      {"copy holds lda # and sta zp", {{0x100, {reverseBits(0xA9)}}, {0x180, {reverseBits(0x85)}}}, 1},
      {"copy holds sei and sta abs", {{0x100, {reverseBits(0x78)}}, {0x180, {reverseBits(0x8D)}}}, 0},
      {"copy holds sei alone", {{0x100, {reverseBits(0x78)}}}, 0},
      {"copy holds sei and lda # past 512", {{0x200, {reverseBits(0x78)}}, {0x201, {reverseBits(0xA9)}}}, 0},
      {"filler alone", {}, 0},
  };
  Checker c;
  for (const PceCase& p : cases) {
    auto b = imageOf(0x1000, p.puts, 0x11);  // neither zeros nor FF: the opcode test decides
    EXPECT_EQ(c.run(6, b, 0x1000), p.expected) << p.what;
  }
}

// Tiny lengths: the tests that index from the end stay inside the image.
TEST(CheckSystemFormat, TinyLengths) {
  Checker c;
  c.ctx.snes.resultCached = 1;
  c.ctx.snes.result = 0;
  for (uint64_t length : {0, 1, 2, 3, 4, 15, 16, 543}) {
    for (int type = 0; type < 29; ++type) {
      auto b = imageOf(length, {});
      const int acceptsAll = type == 20 || type == 22 || type == 25;
      EXPECT_EQ(c.run(type, b, length), acceptsAll) << "type " << type << " length " << length;
    }
  }
}

}  // namespace
}  // namespace zarn
