/*
 * Tests checkSystemFormat and the Genesis helpers on images built in memory. imageOf lays out a
 * filled buffer with kImageSlack zero bytes after it and places byte runs, and Checker sends a
 * type through the dispatcher with a SNES record and a captured stream. Table tests give accept
 * and reject rows per type, and boundary tables place rows just below, at or above each limit a
 * check tests. Separate tests cover the Game Gear guards, each Genesis mark, SNES caching, the PC
 * Engine bit-reversed copy and tiny lengths.
 */
#include "detect/checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/bit_reverse.h"
#include "base/image.h"
#include "base/system.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

// A run of bytes to copy in at offset at. It may lie past the image length, in the slack, to show
// that a check ignores bytes beyond the end.
struct Put {
  uint64_t at;
  std::vector<uint8_t> bytes;
};

// Copies the characters without the terminating zero, so text("NES") is three bytes.
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }
std::vector<uint8_t> repeat(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// An image of `length` zero bytes followed by the zeroed slack the image
// buffer always has, with the bytes placed.
std::vector<uint8_t> imageOf(uint64_t length, const std::vector<Put>& puts, uint8_t fill = 0) {
  // Only the first length bytes get fill; the kImageSlack bytes after them stay zero. Puts are
  // copied without a bound check, so each must end within length + kImageSlack.
  std::vector<uint8_t> b(length + kImageSlack, 0);
  std::memset(b.data(), fill, length);
  for (const Put& p : puts) std::memcpy(b.data() + p.at, p.bytes.data(), p.bytes.size());
  return b;
}

// The check's surroundings: a SNES layout record (left empty, as by a caller
// that has not analysed the image yet) and a captured message stream.
struct Checker {
  // One record per Checker, kept across run calls, so a cached result set by a test applies to
  // every row that Checker runs.
  SnesLayout snes;
  test::Capture out;
  CheckEnv env;
  Checker() {
    env.snes = &snes;
    env.out = out.stream();
  }
  bool run(SystemType type, std::vector<uint8_t>& b, uint64_t length, uint64_t start = 0) {
    // start lets the image begin past a prefix in the same buffer, and the buffer must hold start
    // + length bytes. For example, a 512-byte copier header.
    return checkSystemFormat(type, b.data() + start, length, env);
  }
  // The numbered types of the tables, -1 and 29 included.
  bool run(int type, std::vector<uint8_t>& b, uint64_t length, uint64_t start = 0) {
    // Any int, including -1 and 29, is cast to SystemType, so the dispatcher's range check is what
    // rejects the out-of-range ones.
    return run(static_cast<SystemType>(type), b, length, start);
  }
};

struct GgCase {
  const char* what;
  std::vector<Put> puts;
  uint64_t length;
  uint64_t start;  // where the check is pointed (512: past a copier header)
  bool expected;
};

// The rows come in pairs across each limit. 1024 bytes is the only length for the 0x15E text;
// 0x7FF0 tests need 32768; the two texts near 0x8100 need 33201. TMG and TMR are both accepted,
// and case matters.
TEST(GameGearCheck, Boundaries) {
  const std::vector<Put> tmr = {{0x7FF0, text("TMR SEGA")}};
  const std::vector<Put> boot = {{0, {0xF3, 0xED, 0x56, 0x31}}};
  const std::vector<Put> simple = {{0x8122, text("This is a Simple")}};
  const std::vector<Put> author = {{0x81A5, text(kGameGearAuthorSignature)}};
  const GgCase cases[] = {
      {"TMR SEGA at 0x15E, 1023 bytes", {{0x15E, text("TMR SEGA")}}, 1023, 0, false},
      {"TMR SEGA at 0x15E, 1024 bytes", {{0x15E, text("TMR SEGA")}}, 1024, 0, true},
      {"TMR SEGA at 0x15E, 1025 bytes", {{0x15E, text("TMR SEGA")}}, 1025, 0, false},
      {"TMR SEGA at 0x15E, 32768 bytes", {{0x15E, text("TMR SEGA")}}, 32768, 0, false},
      {"TMR SEGA at 0x7FF0, 32768", tmr, 32768, 0, true},
      {"TMG SEGA at 0x7FF0, 32768", {{0x7FF0, text("TMG SEGA")}}, 32768, 0, true},
      {"TMR SEGA at 0x7FF0, 32767", tmr, 32767, 0, false},
      {"lower case at 0x7FF0", {{0x7FF0, text("tmr sega")}}, 32768, 0, false},
      {"TMR SEGA one byte late", {{0x7FF1, text("TMR SEGA")}}, 32768, 0, false},
      {"boot code, 32768", boot, 32768, 0, true},
      {"boot code, 32767", boot, 32767, 0, false},
      {"boot code with ld a,n", {{0, {0xF3, 0xED, 0x56, 0x3E}}}, 32768, 0, false},
      {"GG Nibbles, 1024", {{0x9, text("GG Nibbles")}}, 1024, 0, true},
      {"GG Nibbles, largest image", {{0x9, text("GG Nibbles")}}, 1050624, 0, true},
      {"GG Nibbles, just fits", {{0x9, text("GG Nibbles")}}, 19, 0, true},
      {"GG Nibbles, cut by the length", {{0x9, text("GG Nibbles")}}, 18, 0, false},
      {"gg nibbles", {{0x9, text("gg nibbles")}}, 1024, 0, false},
      {"This is a Simple, 33201", simple, 33201, 0, true},
      {"This is a Simple, 33200", simple, 33200, 0, false},
      {"author, 33201", author, 33201, 0, true},
      {"author, 33200", author, 33200, 0, false},
      {"nothing", {}, 262144, 0, false},
      // A 512-byte copier header: rejected at the start, accepted past it.
      {"header, at 0", {{512 + 0x7FF0, text("TMR SEGA")}}, 32768 + 512, 0, false},
      {"header, at 512", {{512 + 0x7FF0, text("TMR SEGA")}}, 32768 + 512, 512, true},
  };
  // One Checker serves every row, since the Game Gear check uses nothing in the environment.
  Checker c;
  for (const GgCase& g : cases) {
    // The buffer holds start + length bytes. For the header rows, 512 + 32768, the text at 512 +
    // 0x7FF0 falls at 0x7FF0 of the image seen from 512.
    auto b = imageOf(g.length + g.start, g.puts);
    EXPECT_EQ(c.run(SystemType::GameGear, b, g.length, g.start), g.expected) << g.what;
  }
}

struct Case {
  int type;  // a number: the table includes types outside the enumeration
  const char* what;
  std::vector<Put> puts;
  uint64_t length;
  bool expected;
};

// 28 printable characters fill 0x00..0x1B exactly, the span the Neo Geo Pocket check requires to
// be printable.
const std::vector<uint8_t> kNgpHeader = text("COPYRIGHT BY SNK CORPORATION");  // 0x1C bytes

// At least one accepting and one rejecting row per type where the check can reject. Types 20, 22
// and 25 have only an accepting row, and -1 and 29 only rejecting ones.
TEST(CheckSystemFormat, OneAcceptAndOneRejectPerType) {
  const Case cases[] = {
      {0, "SEGA at 0x100", {{0x100, text("SEGA")}}, 0x20000, true},
      {0, "SEGA at 0x102", {{0x102, text("SEGA")}}, 0x20000, false},
      {0, "interleaved SEGA", {{0x2080, text("S")}, {0x80, text("E")}, {0x2081, text("G")}, {0x81, text("A")}}, 0x20000, true},
      {1, "boot bytes", {{0, {0xA5, 0x81, 0x85}}, {0x10, {0x02}}}, 4096, true},
      {1, "boot bytes, too long", {{0, {0xA5, 0x81, 0x85}}, {0x10, {0x02}}}, 0x9000, false},
      {1, "five of six opcodes", {{0x800, {0x78, 0xA9, 0xA5, 0x60, 0x4C}}}, 4096, true},
      {1, "four of six opcodes", {{0x800, {0x78, 0xA9, 0xA5, 0x60}}}, 4096, false},
      {2, "TMR SEGA, 0x8000", {{0x7FF0, text("TMR SEGA")}}, 0x8000, true},
      {2, "TMR SEGA, 0x7FFF", {{0x7FF0, text("TMR SEGA")}}, 0x7FFF, false},
      {3, "80 37 12 40", {{0, {0x80, 0x37, 0x12, 0x40}}}, 0x800000, true},
      {3, "37 80 41 12, 1310720", {{0, {0x37, 0x80, 0x41, 0x12}}}, 1310720, true},
      {3, "37 80 41 12, other length", {{0, {0x37, 0x80, 0x41, 0x12}}}, 0x800000, false},
      {4, "logo at 0x104", {{0x104, {0xCE, 0xED, 0x66, 0x66}}}, 0x8000, true},
      {4, "logo at 0x105", {{0x105, {0xCE, 0xED, 0x66, 0x66}}}, 0x8000, false},
      {6, "PUSH RUN BUTTON", {{0, text("PUSH RUN BUTTON")}}, 0x40000, true},
      {6, "zeros", {}, 0x40000, false},
      {8, "LYNX", {{0, text("LYNX")}}, 0x20000, true},
      {8, "lynx", {{0, text("lynx")}}, 0x20000, false},
      {9, "58 53 at the end", {{0x3FFC, {0x58, 0x53}}}, 0x4000, true},
      {9, "58 55 at the end", {{0x3FFC, {0x58, 0x55}}}, 0x4000, false},
      {10, "ATARI7800, 32896", {{1, text("ATARI7800")}}, 32896, true},
      {10, "ATARI7800, 32768", {{1, text("ATARI7800")}}, 32768, false},
      {11, "AA 55", {{0, {0xAA, 0x55}}}, 0x4000, true},
      {11, "55 55", {{0, {0x55, 0x55}}}, 0x4000, false},
      {12, "F6 .. FF FF, 0x2002", {{0, {0xF6}}, {0x1FF0, {0xFF}}, {0x1FFF, {0xFF}}}, 0x2002, true},
      {12, "F6 .. FF FF, 0x2001", {{0, {0xF6}}, {0x1FF0, {0xFF}}, {0x1FFF, {0xFF}}}, 0x2001, false},
      {13, "MFM_DISK", {{0, text("MFM_DISK")}}, 0x10000, true},
      {13, "16 16 16 25", {{0, {0x16, 0x16, 0x16, 0x25}}}, 0x10000, false},
      {14, " GCE  at 0x1102", {{0x1102, text(" GCE ")}}, 0x2000, true},
      {14, " GCE  at 0x1101", {{0x1101, text(" GCE ")}}, 0x2000, false},
      {15, "NES at 0", {{0, text("NES")}}, 0x6010, true},
      {15, "NES at 1", {{1, text("NES")}}, 0x6010, false},
      {16, "RIFF and AMS!", {{0, text("RIFF")}, {8, text("AMS!")}}, 0x30000, true},
      {16, "RIFF alone", {{0, text("RIFF")}}, 0x30000, false},
      {17, "ED ED at len-4", {{0x3FC, {0xED, 0xED}}}, 1024, true},
      {17, "ED at len-4 and len-2", {{0x3FC, {0xED}}, {0x3FE, {0xED}}}, 1024, false},
      {17, "ED ED, 3 bytes", {{0, {0xED, 0xED}}}, 3, true},
      {17, "ED ED, 2 bytes", {{0, {0xED, 0xED}}}, 2, false},
      {18, "header, v 0x200000, 00 at 0x23", {{0, kNgpHeader}, {0x1F, {0x20}}}, 0x80000, true},
      {18, "header, v 0x1FFFFF, Neo-Neo", {{0, kNgpHeader}, {0x1C, {0xFF, 0xFF}}, {0x1F, {0x1F}}, {0x23, text("Neo-Neo")}}, 0x80000, false},
      {19, "VxxE at len-544", {{2048 - 544, text("VABE")}}, 2048, true},
      {19, "VxxE, 543 bytes", {{0, text("VABE")}}, 543, false},
      {19, "TST at len-513", {{2048 - 513, text("TST")}}, 2048, true},
      {19, "TST at len-512", {{2048 - 512, text("TST")}}, 2048, false},
      {20, "anything", {}, 0x2000, true},
      {21, "44 C3, 0x2000", {{0x100, {0x44, 0xC3}}}, 0x2000, true},
      {21, "44 C3, 0x2001", {{0x100, {0x44, 0xC3}}}, 0x2001, false},
      {21, "44 last, C3 past the end", {{0x7FF, {0x44, 0xC3}}}, 0x800, false},
      {22, "anything", {}, 0x2000, true},
      {23, "00 EA 00", {{3, {0xEA}}}, 0x100000, true},
      {23, "01 EA 00", {{2, {0x01, 0xEA}}}, 0x100000, false},
      {24, "0x2800 bytes", {}, 0x2800, true},
      {24, "0x3000 bytes", {}, 0x3000, false},
      {25, "anything", {}, 0x2000, true},
      {26, "dOs at 3", {{3, text("dOs")}}, 0x10000, true},
      {26, "819222 bytes", {}, 819222, true},
      {26, "983040 + 4 * 12288 bytes", {}, 983040 + 4 * 12288, true},
      {26, "819200 + 5 * 10240 bytes", {}, 819200 + 5 * 10240, false},
      {27, "EA at len-16", {{0xFFF0, {0xEA}}}, 0x10000, true},
      {27, "EA at len-16, not a multiple of 4", {{0xFFF2, {0xEA}}}, 0x10002, false},
      {28, "b[7] = 0x18 -> 00 (C)", {{7, {0x18}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, 0x4000, true},
      {28, "b[7] = 0x19 -> 00 (C) at 0x18", {{7, {0x19}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, 0x4000, false},
      {28, "b[7] = 0x18, 0x3000 bytes", {{7, {0x18}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, 0x3000, false},
      {-1, "type -1", {}, 0x2000, false},
      {29, "type 29", {}, 0x2000, false},
  };
  // One Checker for all rows; no row uses type 7, so the record's state never matters here.
  Checker c;
  for (const Case& k : cases) {
    auto b = imageOf(k.length, k.puts);
    EXPECT_EQ(c.run(k.type, b, k.length), k.expected) << "type " << k.type << ": " << k.what;
  }
}

// Each mark of the Genesis signatures, alone in an empty image.
TEST(GenesisSignatures, EveryMark) {
  using Fn = bool (*)(const uint8_t*);
  // A mark is a helper function and the puts that should satisfy it.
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
    // A fill of 0x01 keeps zero bytes from matching the zeros inside marks by chance, so those
    // zeros must be placed on purpose.
    auto b = imageOf(0x20000, marks[i].puts, 0x01);
    // Index 18 is the 0x1A0 row of the table above, so inserting a row before it moves the index.
    if (i == 18) b[0x1A0] = b[0x1A4] = 0x00;  // the zero bytes of that mark
    EXPECT_TRUE(marks[i].fn(b.data())) << "mark " << i;
    // The other function does not take it, and the last byte matters.
    EXPECT_FALSE((marks[i].fn == title ? inter : title)(b.data())) << "mark " << i;
    const Put& last = marks[i].puts.back();
    // Flips the top bit of the last placed byte. For mark 18 that is 0x1A7, FF to 7F, so the row
    // must then fail.
    b[last.at + last.bytes.size() - 1] ^= 0x80;
    EXPECT_FALSE(marks[i].fn(b.data())) << "mark " << i << " altered";
  }
  // With no mark placed, a 0x01-filled image passes neither signature; this guards the 0x1A0 and
  // 0xD1 tests against the fill.
  auto blank = imageOf(0x20000, {}, 0x01);
  EXPECT_FALSE(genesisTitleSignature(blank.data()));
  EXPECT_FALSE(genesisInterleavedTitleSignature(blank.data()));
}

// The halves are found at length / 2 rounded down.
TEST(GenesisSignatures, Split) {
  struct SplitCase {
    uint64_t length;
    std::vector<Put> puts;
    bool expected;
  };
  const SplitCase cases[] = {
      {0x20000, {{0x80, text("EA")}, {0x10080, text("SG")}}, true},
      {0x20001, {{0x80, text("EA")}, {0x10080, text("SG")}}, true},  // h = len / 2
      {0x20002, {{0x80, text("EA")}, {0x10080, text("SG")}}, false},
      {0x20000, {{0x80, text("EA")}}, false},
  };
  for (const SplitCase& s : cases) {
    auto b = imageOf(s.length, s.puts);
    EXPECT_EQ(genesisSplitSignature(b.data(), s.length), s.expected) << s.length;
  }
}

// "SEGA" at 0x100, and spread over the two halves of the first interleaved
// block.
TEST(GenesisSignatures, SegaMarks) {
  // Each row states what genesisPlainSega and genesisInterleavedSega should each return for the
  // same image.
  struct SegaCase {
    const char* what;
    std::vector<Put> puts;
    bool plain, interleaved;
  };
  const std::vector<Put> interleaved = {{0x2080, text("S")}, {0x80, text("E")}, {0x2081, text("G")}, {0x81, text("A")}};
  const SegaCase cases[] = {
      {"SEGA at 0x100", {{0x100, text("SEGA")}}, true, false},
      {"SEGA at 0x101", {{0x101, text("SEGA")}}, false, false},
      {"SEGa at 0x100", {{0x100, text("SEGa")}}, false, false},
      {"interleaved SEGA", interleaved, false, true},
      {"interleaved SEG", {interleaved.begin(), interleaved.end() - 1}, false, false},
      {"interleaved halves swapped",
       {{0x80, text("S")}, {0x2080, text("E")}, {0x81, text("G")}, {0x2081, text("A")}},
       false,
       false},
      {"nothing", {}, false, false},
  };
  for (const SegaCase& c : cases) {
    auto b = imageOf(0x20000, c.puts);
    EXPECT_EQ(genesisPlainSega(b.data()), c.plain) << c.what;
    EXPECT_EQ(genesisInterleavedSega(b.data()), c.interleaved) << c.what;
  }
}

// Type 7 turns Genesis images away before any analysis; otherwise it gives
// the cached result, or runs the analysis and caches what it said.
TEST(SnesFormatCheck, GenesisRejectedThenCachedResult) {
  Checker c;
  // With the record preset as cached and true, no analysis runs: every image without a Genesis
  // mark returns true from the cache.
  c.snes.resultCached = 1;
  c.snes.result = 1;
  struct SnesCase {
    const char* what;
    std::vector<Put> puts;
    bool expected;
  };
  const SnesCase cases[] = {
      {"no Genesis mark: the cached result", {}, true},
      {"SEGA at 0x100", {{0x100, text("SEGA")}}, false},
      {"interleaved SEGA", {{0x2080, text("S")}, {0x80, text("E")}, {0x2081, text("G")}, {0x81, text("A")}}, false},
      {"Genesis title", {{0x1E0, text("WORLD PRO-B")}}, false},
      {"Genesis interleaved title", {{0xF0, text("OL R-AEAL")}}, false},
      {"Genesis split", {{0x80, text("EA")}, {0x10080, text("SG")}}, false},
  };
  for (const SnesCase& s : cases) {
    auto b = imageOf(0x20000, s.puts);
    EXPECT_EQ(c.run(SystemType::Snes, b, 0x20000), s.expected) << s.what;
    // Genesis rows return false before the record is read, so result is still the preset 1.
    EXPECT_EQ(c.snes.result, 1u) << s.what;  // the cache is left alone
  }

  // A layout record prepared as image processing does: its size and path set,
  // with a work buffer for the reorder.
  Checker fresh;
  // A second Checker whose record has resultCached at its default, so the analysis itself runs on
  // the zero image.
  std::vector<uint8_t> work(kWorkBufferSize);
  fresh.env.workBuffer = work.data();
  fresh.snes.size = 0x20000;
  fresh.snes.path = "Cart.smc";
  fresh.snes.result = 7;  // whatever the analysis says replaces it
  auto b = imageOf(0x20000, {});
  const bool r = fresh.run(SystemType::Snes, b, 0x20000);
  // Whatever the analysis decides, result ends as 1 for true and 0 for false, replacing the 7.
  EXPECT_EQ(fresh.snes.result, r ? 1u : 0u);
}

// The last PC Engine test looks at the bit-reversed image; the callback sees
// that copy (every byte's bits reversed, as long as the image) and no copy
// is made when an earlier test decides.
TEST(PcEngineCheck, BitReversedCopy) {
  std::vector<uint8_t> banner;
  // The banner's bits are reversed here, so the copy the check makes begins with the banner text.
  for (uint8_t ch : text("!BM FORMAT!")) banner.push_back(reverseBits(ch));
  struct PceCase {
    const char* what;
    std::vector<Put> puts;
    bool expected;
    int copies;  // bit-reversed copies the callback sees
  };
  const PceCase cases[] = {
      {"copy begins with !BM FORMAT!", {{0, banner}}, true, 1},
      {"copy holds sei and lda #", {{0x100, {reverseBits(0x78)}}, {0x180, {reverseBits(0xA9)}}}, true, 1},
      {"copy holds lda # and sta zp", {{0x100, {reverseBits(0xA9)}}, {0x180, {reverseBits(0x85)}}}, true, 1},
      {"copy holds sei and sta abs", {{0x100, {reverseBits(0x78)}}, {0x180, {reverseBits(0x8D)}}}, false, 1},
      {"copy holds sei alone", {{0x100, {reverseBits(0x78)}}}, false, 1},
      {"copy holds sei and lda # past 512", {{0x200, {reverseBits(0x78)}}, {0x201, {reverseBits(0xA9)}}}, false, 1},
      {"filler alone", {}, false, 1},
      {"image itself holds sei and lda #", {{0x100, {0x78}}, {0x180, {0xA9}}}, true, 0},
      {"image itself begins with PUSH RUN BUTTON", {{0, text("PUSH RUN BUTTON")}}, true, 0},
      {"201 FF", {{0, repeat(201, 0xFF)}}, false, 0},
  };
  for (const PceCase& p : cases) {
    SCOPED_TRACE(p.what);
    auto b = imageOf(0x1000, p.puts, 0x11);  // neither zeros nor FF: the opcode test decides
    Checker c;
    int copies = 0;
    // The callback checks the length and every byte against reverseBits of the image. An ASSERT
    // here fails the test and returns from the lambda only.
    c.env.reversedCopy = [&](const uint8_t* copy, uint64_t length) {
      ++copies;
      ASSERT_EQ(length, 0x1000u);
      for (uint64_t i = 0; i < length; ++i) ASSERT_EQ(copy[i], reverseBits(b[i])) << i;
    };
    EXPECT_EQ(c.run(SystemType::PcEngine, b, 0x1000), p.expected);
    EXPECT_EQ(copies, p.copies);
  }
}

// Tiny lengths: the tests that index from the end stay inside the image.
TEST(CheckSystemFormat, TinyLengths) {
  // A cached false makes type 7 reject without analysis, so only types 20, 22 and 25 accept these
  // all-zero images.
  Checker c;
  c.snes.resultCached = 1;
  c.snes.result = 0;
  // Lengths around the guards: 0..4 for the end-indexed tests, 16 for the WonderSwan test and 543
  // for the Virtual Boy test. A zero image of each must be rejected by every other type.
  for (uint64_t length : {0, 1, 2, 3, 4, 15, 16, 543}) {
    for (int type = 0; type < kSystemTypeCount; ++type) {
      auto b = imageOf(length, {});
      const bool acceptsAll = type == 20 || type == 22 || type == 25;
      EXPECT_EQ(c.run(type, b, length), acceptsAll) << "type " << type << " length " << length;
    }
  }
}

// Boundary tables: each row lies just below, at or just above a limit a
// check tests (a length, a count, a loop bound), so that moving the limit by
// one, or turning < into <=, flips a row.

// The one call every boundary table goes through.
bool check(SystemType type, std::vector<uint8_t>& image, uint64_t length) {
  // A fresh Checker per call, so nothing carries over between rows. No boundary table uses type 7.
  Checker c;
  return c.run(type, image, length);
}

struct Row {
  const char* what;
  uint64_t length;
  std::vector<Put> puts;
  bool expected;
};

// Each row gets its own image of r.length bytes, zero-filled apart from its puts.
void expectRows(SystemType type, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    auto b = imageOf(r.length, r.puts);
    EXPECT_EQ(check(type, b, r.length), r.expected) << "type " << typeNumber(type) << ": " << r.what;
  }
}

// For checks that take a list of exact lengths: each length is accepted with
// the bytes placed, the lengths one below and one above it are not.
void expectExactLengths(SystemType type, const std::vector<Put>& puts,
                        std::initializer_list<uint64_t> lengths) {
  // Each listed length and its two neighbours. For example, 0x2800 gives 0x27FF, 0x2800 and
  // 0x2801, and only the middle one may pass.
  for (uint64_t at : lengths) {
    for (int d : {-1, 0, 1}) {
      const uint64_t length = at + d;
      // The puts must fit below length - 1 + kImageSlack, since the shortest image here is one
      // byte below the listed length.
      auto b = imageOf(length, puts);
      EXPECT_EQ(check(type, b, length), d == 0)
          << "type " << typeNumber(type) << ": length " << at << " " << (d < 0 ? "- 1" : d > 0 ? "+ 1" : "exactly");
    }
  }
}

TEST(Atari2600Check, Boundaries) {
  const std::vector<Put> boot = {{0, {0xA5, 0x81, 0x85}}, {0x10, {0x02}}};
  const std::vector<uint8_t> cldSeiTxs = {0xD8, 0x78, 0x00, 0x00, 0x9A};
  const std::vector<uint8_t> cldLdxTxs = {0xD8, 0xA2, 0x00, 0x9A};
  const std::vector<uint8_t> fourOps = {0x78, 0xA9, 0xA5, 0x60};
  // The boot bytes pass at any length up to 0x8000, and above it only at 0x8400 and 0x10000.
  expectRows(SystemType::Atari2600, {
      {"boot, 0x8000", 0x8000, boot, true},
      {"boot, 0x8001", 0x8001, boot, false},
      {"boot, 0x83FF", 0x83FF, boot, false},
      {"boot, 0x8400", 0x8400, boot, true},
      {"boot, 0x8401", 0x8401, boot, false},
      {"boot, 0xFFFF", 0xFFFF, boot, false},
      {"boot, 0x10000", 0x10000, boot, true},
      {"boot, 0x10001", 0x10001, boot, false},
      {"cld sei .. txs at 0", 4096, {{0, cldSeiTxs}}, true},
      {"cld sei .. txs at 511", 4096, {{511, cldSeiTxs}}, true},
      {"cld sei .. txs at 512", 4096, {{512, cldSeiTxs}}, false},
      {"cld sei, txs one byte early", 4096, {{0, {0xD8, 0x78, 0x00, 0x9A}}}, false},
      {"cld ldx # txs at 511", 4096, {{511, cldLdxTxs}}, true},
      {"cld ldx # txs at 512", 4096, {{512, cldLdxTxs}}, false},
      {"cld ldx #, txs one byte late", 4096, {{0, {0xD8, 0xA2, 0x00, 0x00, 0x9A}}}, false},
      {"fifth opcode the last byte", 4096, {{0x800, fourOps}, {4095, {0x4C}}}, true},
      {"fifth opcode one past the end", 4096, {{0x800, fourOps}, {4096, {0x4C}}}, false},
  });
}

TEST(MasterSystemCheck, Boundaries) {
  // Two jumps at the start, filler after them and zeros for the rest of the
  // 512 bytes counted.
  auto withZeros = [](int zeros) {
    // The filler is written first and the two jumps over its start, so the zero count is exactly
    // zeros. For example, 481 leaves 31 filler bytes, and 481 > 480 rejects.
    return std::vector<Put>{{0, repeat(512 - zeros, 0x11)}, {0, {0xC3, 0xC3}}};
  };
  const Put filler = {0, repeat(512, 0x11)};
  expectRows(SystemType::MasterSystem, {
      {"TMR SMSC, 0x8000", 0x8000, {{0x7FF0, text("TMR SMSC")}}, true},
      {"TMR SMSC, 0x7FFF", 0x7FFF, {{0x7FF0, text("TMR SMSC")}}, false},
      {"481 zeros", 0x4000, withZeros(481), false},
      {"480 zeros", 0x4000, withZeros(480), true},
      {"479 zeros", 0x4000, withZeros(479), true},
      {"jumps at 510 and 511", 0x4000, {filler, {510, {0xC3, 0xC3}}}, true},
      {"jumps at 511 and 512", 0x4000, {filler, {511, {0xC3, 0xC3}}}, false},
      {"one jump", 0x4000, {filler, {0x100, {0xC3}}}, false},
      {"jump and di", 0x4000, {filler, {0x100, {0xC3, 0xF3}}}, true},
      {"out and ld a,n", 0x4000, {filler, {0x100, {0xD3, 0x3E}}}, true},
      {"ld a,n twice counts once", 0x4000, {filler, {0x100, {0x3E, 0x3E}}}, false},
  });
}

TEST(Atari5200Check, Boundaries) {
  const std::vector<Put> r01 = {{0x1FE0, text("R01.02-071382-00")}};
  const std::vector<Put> dot4 = {{0x303, text(".4@@")}};
  const std::vector<Put> ops = {{0x100, {0xA9, 0x8D, 0xA2, 0x78}}};
  // The R01 text needs len >= 0x2000, while .4@@ and 20 82 need an exact length. The opcode rows
  // pass only at the four exact sizes.
  expectRows(SystemType::Atari5200, {
      {"R01 text, 0x1FFF", 0x1FFF, r01, false},
      {"R01 text, 0x2000", 0x2000, r01, true},
      {"R01 text, 0x2001", 0x2001, r01, true},
      {".4@@, 0x1FFF", 0x1FFF, dot4, false},
      {".4@@, 0x2000", 0x2000, dot4, true},
      {".4@@, 0x2001", 0x2001, dot4, false},
      {"20 82, 0x6FFF", 0x6FFF, {{0, {0x20, 0x82}}}, false},
      {"20 82, 0x7000", 0x7000, {{0, {0x20, 0x82}}}, true},
      {"20 82, 0x7001", 0x7001, {{0, {0x20, 0x82}}}, false},
      {"58 51 at the end", 0x4000, {{0x3FFC, {0x58, 0x51}}}, false},
      {"58 52 at the end", 0x4000, {{0x3FFC, {0x58, 0x52}}}, true},
      {"58 54 at the end", 0x4000, {{0x3FFC, {0x58, 0x54}}}, true},
      {"58 52, 4 bytes", 4, {{0, {0x58, 0x52}}}, true},
      {"opcodes, 0x0FFF", 0x0FFF, ops, false},
      {"opcodes, 0x1000", 0x1000, ops, true},
      {"opcodes, 0x1001", 0x1001, ops, false},
      {"opcodes, 0x2000", 0x2000, ops, true},
      {"opcodes, 0x4000", 0x4000, ops, true},
      {"opcodes, 0x7FFF", 0x7FFF, ops, false},
      {"opcodes, 0x8000", 0x8000, ops, true},
      {"opcodes, 0x8001", 0x8001, ops, false},
      {"no sei", 0x1000, {{0x100, {0xA9, 0x8D, 0xA2}}}, false},
      {"sei the last byte", 0x1000, {{0x100, {0xA9, 0x8D, 0xA2}}, {0xFFF, {0x78}}}, true},
      {"sei one past the end", 0x1000, {{0x100, {0xA9, 0x8D, 0xA2}}, {0x1000, {0x78}}}, false},
  });
}

TEST(Atari7800Check, ExactLengths) {
  // Each length passes with ATARI7800 at 1, and each length one away fails.
  expectExactLengths(SystemType::Atari7800, {{1, text("ATARI7800")}}, {16512, 32896, 49280, 131200, 147584});
}

TEST(JaguarCheck, Boundaries) {
  const std::vector<Put> f6 = {{0, {0xF6}}, {0x1FF0, {0xFF}}, {0x1FFF, {0xFF}}};
  const std::vector<Put> at2000 = {{0x2000, {0x23, 0xFC, 0x00}}};
  // The bytes at 0x2000 count only from a length of 0x2002, even though at 0x2002 the last of them
  // lies past the end.
  expectRows(SystemType::Jaguar, {
      {"F6 .. FF FF, 0x2003", 0x2003, f6, true},
      {"23 FC 00 at 0x2000, 0x2001", 0x2001, at2000, false},
      {"23 FC 00 at 0x2000, 0x2002", 0x2002, at2000, true},
      {"23 FC 00 at 0x2000, 0x2003", 0x2003, at2000, true},
  });
}

TEST(Nintendo64Check, Boundaries) {
  const std::vector<Put> alt = {{0, {0x37, 0x80, 0x41, 0x12}}};
  // Only exactly 1310720 bytes admits the 0x41 variant, in either of its two orders.
  expectRows(SystemType::Nintendo64, {
      {"37 80 41 12, 1310719", 1310719, alt, false},
      {"37 80 41 12, 1310721", 1310721, alt, false},
      {"80 37 12 41, 1310720", 1310720, {{0, {0x80, 0x37, 0x12, 0x41}}}, true},
      {"80 37 12 41, 1310719", 1310719, {{0, {0x80, 0x37, 0x12, 0x41}}}, false},
  });
}

TEST(GameBoyAdvanceCheck, ExactLengths) {
  // Each prefix passes only at its own length, 0xC0 or 0x30, and fails one byte either side.
  expectExactLengths(SystemType::GameBoyAdvance, {{0, {0x05, 0x04, 0xA0, 0xE3}}}, {0xC0});
  expectExactLengths(SystemType::GameBoyAdvance, {{0, {0x0F, 0x50, 0x2D, 0xE9}}}, {0x30});
}

// At 544 bytes the window starts at 0. Positions 545 and 512 from the end fall outside it, and a
// region byte other than E, J or - fails.
TEST(VirtualBoyCheck, Boundaries) {
  // The code is looked for at len-544 .. len-513.
  expectRows(SystemType::VirtualBoy, {
      {"VxxE, 544 bytes", 544, {{0, text("VABE")}}, true},
      {"VxxE at len-545", 2048, {{2048 - 545, text("VABE")}}, false},
      {"VxxJ at len-513", 2048, {{2048 - 513, text("VABJ")}}, true},
      {"Vxx- at len-512", 2048, {{2048 - 512, text("VAB-")}}, false},
      {"VxxU at len-544", 2048, {{2048 - 544, text("VABU")}}, false},
      {"TST at len-545", 2048, {{2048 - 545, text("TST")}}, false},
      {"TST at len-544", 2048, {{2048 - 544, text("TST")}}, true},
  });
}

TEST(PcEngineCheck, Boundaries) {
  // The first 512 bytes are filler (neither zero nor FF, and no opcode in
  // the bit-reversed copy either) unless a row says otherwise.
  const Put filler = {0, repeat(512, 0x11)};
  const Put seiLda = {0x1F0, {0x78, 0xA9}};
  const Put seiSta = {0x1F0, {0x78, 0x85}};
  const std::vector<Put> jggk = {{0x77F0, text("JGGKGKGGGGGGJGJG")}};
  // Only the first 512 bytes count. A 201st FF or zero at 512 is not seen, and at 511 it is.
  // Opcodes at 511 count, and at 512 they do not.
  expectRows(SystemType::PcEngine, {
      {"199 FF", 0x1000, {filler, {0, repeat(199, 0xFF)}, seiLda}, true},
      {"200 FF, the next one at 512", 0x1000, {filler, {0, repeat(200, 0xFF)}, seiLda, {512, {0xFF}}}, true},
      {"201 FF, the last at 511", 0x1000, {filler, {0, repeat(200, 0xFF)}, seiLda, {511, {0xFF}}}, false},
      {"200 zeros, sei and sta", 0x1000, {filler, {0, repeat(200, 0x00)}, seiSta}, true},
      {"201 zeros, the last at 511, sei and sta", 0x1000, {filler, {0, repeat(200, 0x00)}, seiSta, {511, {0x00}}}, false},
      {"201 zeros, sei and lda", 0x1000, {filler, {0, repeat(201, 0x00)}, seiLda}, true},
      {"sei alone", 0x1000, {filler, {0x100, {0x78}}}, false},
      {"sta zp alone", 0x1000, {filler, {0x100, {0x85}}}, false},
      {"lda # and sta abs", 0x1000, {filler, {0x100, {0xA9, 0x8D}}}, true},
      {"lda #, sei at 511", 0x1000, {filler, {0x100, {0xA9}}, {511, {0x78}}}, true},
      {"lda #, sei at 512", 0x1000, {filler, {0x100, {0xA9}}, {512, {0x78}}}, false},
      {"lda #, sta zp at 511", 0x1000, {filler, {0x100, {0xA9}}, {511, {0x85}}}, true},
      {"lda #, sta abs at 511", 0x1000, {filler, {0x100, {0xA9}}, {511, {0x8D}}}, true},
      {"lda #, sta abs at 512", 0x1000, {filler, {0x100, {0xA9}}, {512, {0x8D}}}, false},
      {"JGGK.., 65000 bytes", 65000, jggk, false},
      {"JGGK.., 65001 bytes", 65001, jggk, true},
  });
}

TEST(ColecoCheck, ExactLengths) {
  // The prefix and the 0xCA at 0x40 pass only at exactly 0x4000 bytes.
  expectExactLengths(SystemType::ColecoVision, {{0, {0xF3, 0xED, 0x56}}, {0x40, {0xCA}}}, {0x4000});
}

TEST(SpectrumCheck, Boundaries) {
  // In 4 bytes, ED ED at 0 is at len-4; in 5 bytes, ED ED at 2 and 3 is at len-3 and len-2.
  expectRows(SystemType::ZxSpectrum, {
      {"ED ED, 4 bytes", 4, {{0, {0xED, 0xED}}}, true},
      {"ED ED at len-3 and len-2, 5 bytes", 5, {{2, {0xED, 0xED}}}, true},
  });
  // 0x3F at 0 passes only at exactly 49179 bytes.
  expectExactLengths(SystemType::ZxSpectrum, {{0, {0x3F}}}, {49179});
}

TEST(NeoGeoPocketCheck, Boundaries) {
  // kNgpHeader fills 0x00..0x1B with printable text; 0x1C..0x1F hold the
  // value compared with 0x200000 (bytes 1E 1F 1D 1C, most significant first).
  auto ngp = [](std::vector<Put> more) {
    // The header plus 0x20 at 0x1F gives the value 0x200000 exactly. Rows add bytes that move it
    // or the printable span.
    std::vector<Put> p = {{0, kNgpHeader}, {0x1F, {0x20}}};
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  expectRows(SystemType::NeoGeoPocket, {
      {"0x1F at 0x1B", 0x80000, ngp({{0x1B, {0x1F}}}), false},
      {"0x20 at 0x1B", 0x80000, ngp({{0x1B, {0x20}}}), true},
      {"0x7E at 0x1B", 0x80000, ngp({{0x1B, {0x7E}}}), true},
      {"0x7F at 0x1B", 0x80000, ngp({{0x1B, {0x7F}}}), false},
      {"0x1F at 0", 0x80000, ngp({{0, {0x1F}}}), false},
      {"value 0x1FFFFF", 0x80000, ngp({{0x1C, {0xFF, 0xFF}}, {0x1F, {0x1F}}}), false},
      {"value 0x200001", 0x80000, ngp({{0x1C, {0x01}}}), true},
      {"value 0x1000000 (byte 1E alone)", 0x80000, ngp({{0x1E, {0x01, 0x00}}}), true},
      {"value 0xFFFF (bytes 1C and 1D)", 0x80000, ngp({{0x1C, {0xFF, 0xFF, 0x00, 0x00}}}), false},
      {"10 at 0x23", 0x80000, ngp({{0x23, {0x10}}}), true},
      {"11 at 0x23", 0x80000, ngp({{0x23, {0x11}}}), false},
      {"FRACTAL, value 0", 0x80000, ngp({{0x1F, {0x00}}, {0x23, {0x11}}, {0x25, text("FRACTAL")}}), true},
  });
}

TEST(OdysseyCheck, Boundaries) {
  // The pair needs both bytes inside the image, so a 1-byte image cannot match even though AE sits
  // in the slack.
  expectRows(SystemType::Odyssey2, {
      {"44 C3 at len-2", 0x800, {{0x7FE, {0x44, 0xC3}}}, true},
      {"44 AE, 2 bytes", 2, {{0, {0x44, 0xAE}}}, true},
      {"44 AE, 1 byte", 1, {{0, {0x44, 0xAE}}}, false},
  });
}

TEST(CccCheck, ExactLengths) {
  // The bytes are never read, so any zero image of a listed length passes and its neighbours fail.
  expectExactLengths(SystemType::CccCartridge, {}, {0x800, 0x1000, 0x2000, 0x2800, 0x4000, 0x8000});
}

TEST(SamCoupeCheck, Boundaries) {
  // DOS is looked for starting at 1 .. 9.
  expectRows(SystemType::SamCoupe, {
      {"DOS at 0", 0x10000, {{0, text("DOS")}}, false},
      {"DOS at 1", 0x10000, {{1, text("DOS")}}, true},
      {"dos at 9", 0x10000, {{9, text("dos")}}, true},
      {"DOS at 10", 0x10000, {{10, text("DOS")}}, false},
      {"819200 + 5 * 10240 + 22 bytes", 819200 + 5 * 10240 + 22, {}, false},
      {"983040 + 5 * 12288 bytes", 983040 + 5 * 12288, {}, false},
  });
  // The k = 0 and k = 4 ends of each series pass exactly; the k = 5 lengths above fail.
  expectExactLengths(SystemType::SamCoupe, {},
                     {819200, 819200 + 22, 819200 + 4 * 10240, 819200 + 4 * 10240 + 22, 983040, 983040 + 4 * 12288});
}

TEST(WonderSwanCheck, Boundaries) {
  // The EA byte must be exactly 16 from the end, and the length a multiple of 4. So 0x10001 and
  // 0x10003 fail while 0x10004 passes.
  expectRows(SystemType::WonderSwan, {
      {"EA at 0, 16 bytes", 16, {{0, {0xEA}}}, true},
      {"EA at len-17", 0x10000, {{0x10000 - 17, {0xEA}}}, false},
      {"EA at len-15", 0x10000, {{0x10000 - 15, {0xEA}}}, false},
      {"EA at len-16, 0x10001", 0x10001, {{0x10001 - 16, {0xEA}}}, false},
      {"EA at len-16, 0x10003", 0x10003, {{0x10003 - 16, {0xEA}}}, false},
      {"EA at len-16, 0x10004", 0x10004, {{0x10004 - 16, {0xEA}}}, true},
  });
}

TEST(BbcCheck, ExactLengths) {
  // b[7] = 0x18 points at the four bytes placed at 0x18, and only lengths 0x2000 and 0x4000 pass.
  expectExactLengths(SystemType::BbcMicro, {{7, {0x18}}, {0x18, {0x00, 0x28, 0x43, 0x29}}}, {0x2000, 0x4000});
}

}  // namespace
}  // namespace zarn
