// Checks of the Sega systems (Game Gear, Genesis, Master System) and the
// SNES check, which first turns Genesis images away.
#include <array>
#include <string_view>

#include "detect/check_list.h"
#include "detect/checks.h"
#include "detect/snes.h"

namespace zarn {

namespace {

using namespace std::string_view_literals;
using checks::bytesAt;
using checks::textAt;

// A text expected byte for byte at a fixed offset; a mark may hold zero bytes, which string_view
// keeps.
struct Mark {
  uint32_t offset;
  std::string_view bytes;
};

// True on the first mark that matches. Every mark is read at its offset whatever the image length.
template <size_t N>
bool anyMark(const uint8_t* b, const std::array<Mark, N>& marks) {
  for (const Mark& m : marks)
    if (textAt(b, m.offset, m.bytes)) return true;
  return false;
}

// Every mark lies within the first 64 KiB: the buffer's slack covers it
// whatever the image length.
template <size_t N>
constexpr bool withinSlack(const std::array<Mark, N>& marks) {
  // Being constexpr, this makes the static_asserts below stop the build if a mark reaching past
  // 0x10000 is added. For example, 0xE40A + 4 passes.
  for (const Mark& m : marks)
    if (m.offset + m.bytes.size() > 0x10000) return false;
  return true;
}

// Plain layout: special titles and headers.
constexpr std::array<Mark, 18> kTitleMarks = {{
    {0x1E0, "QUIZ (G-3051"sv},
    {0x101, "SEGA"sv},
    {0x1E0, "WORLD PRO-B"sv},
    {0x120, "DEVILISH MAH"sv},
    {0xE40A, "SEGA"sv},
    {0x120, " OMEGA RAC"sv},
    {0x4E18, "BUDOKAN."sv},
    {0x588, " CDX PRO"sv},
    {0x120, "Ishido - "sv},
    {0x118, "(C)ACLD 1991"sv},
    {0x2C70, "DREAMWORK"sv},
    {0xF, "\x1C\x00\x0A\x5C"sv},
    {0x397F, "TETRIS"sv},
    {0x2DA9, "POPULATION"sv},
    {0x90, "9312:MA"sv},
    {0x1770, "HI SCORE"sv},
    {0x179, "MAGIC GIRL"sv},
    {0x110, "(C)SEGA"sv},
}};
static_assert(withinSlack(kTitleMarks));

// Interleaved layout: odd or even halves of the same kind of marks.
constexpr std::array<Mark, 17> kInterleavedMarks = {{
    {0xF0, "UZ(-01  "sv},
    {0xF0, "OL R-AEAL"sv},
    {0xF3, "optrEtranet"sv},
    {0x100, "\x3C\x00\x00\x3C"sv},
    {0x90, "OEARC   "sv},
    {0x6708, " NTEBDKN"sv},
    {0x2C0, "so fCXP"sv},
    {0x90, "sio-Wyo "sv},
    {0x88, "SS  CAL "sv},
    {0x3648, "SG NEPIE"sv},
    {0x7, "\x1C\x0A\xB8\x0A"sv},
    {0x1CBE, "@TTI>"sv},
    {0x16D4, "PPLTO"sv},
    {0x50, "DaeDsge"sv},
    {0xBB8, "ISOE "sv},
    {0xA3, "IHSRSRE FGME"sv},
    {0x80, "EIETAUOSC"sv},
}};
static_assert(withinSlack(kInterleavedMarks));

}  // namespace

// Reads four bytes at 0x100 whatever the length.
bool genesisPlainSega(const uint8_t* b) { return textAt(b, 0x100, "SEGA"sv); }

// "SEGA" spread over the two halves of the first interleaved block.
bool genesisInterleavedSega(const uint8_t* b) {
  return b[0x2080] == 'S' && b[0x80] == 'E' && b[0x2081] == 'G' && b[0x81] == 'A';
}

bool genesisTitleSignature(const uint8_t* b) {
  if (anyMark(b, kTitleMarks)) return true;
  // Byte 0x1A0 must be zero and 0x1A4..0x1A7 must be 00 07 FF FF. Bytes 0x1A1..0x1A3 are not
  // looked at.
  return b[0x1A0] == 0x00 && bytesAt(b, 0x1A4, {0x00, 0x07, 0xFF, 0xFF});
}

bool genesisInterleavedTitleSignature(const uint8_t* b) {
  if (anyMark(b, kInterleavedMarks)) return true;
  if (b[0x2080] == 0x20 && b[0x80] == 0x53 && b[0x2081] == 0x45 && b[0x81] == 0x47) return true;
  return bytesAt(b, 0xD1, {0x00, 0x07, 0xFF, 0xFF});
}

bool genesisSplitSignature(const uint8_t* b, uint64_t length) {
  // h rounds down, so lengths 0x20000 and 0x20001 both give h = 0x10000 and read the second half's
  // marks at 0x10080. Length 0x20002 reads at 0x10081.
  const uint64_t h = length / 2;
  return b[0x80] == 'E' && b[0x81] == 'A' && b[h + 0x80] == 'S' && b[h + 0x81] == 'G';
}

bool gameGearCheck(const uint8_t* b, uint64_t len) {
  // Each text test made through at must lie wholly inside len. For example, GG Nibbles at 9 needs
  // len >= 19.
  auto at = [&](uint64_t off, std::string_view text) {
    return off + text.size() <= len && textAt(b, off, text);
  };
  // Only an image of exactly 1024 bytes takes this test; 1023, 1025 and 32768 do not.
  if (len == 1024 && at(0x15E, "TMR SEGA"sv)) return true;
  if (at(0x9, "GG Nibbles"sv)) return true;
  if (len >= 0x8000) {
    if (at(0x7FF0, "TMR SEGA"sv) || at(0x7FF0, "TMG SEGA"sv)) return true;
    // The len >= 0x8000 guard also keeps these four prefix bytes inside the image.
    if (bytesAt(b, 0, {0xF3, 0xED, 0x56, 0x31})) return true;  // di; im 1; ld sp,nn
  }
  // 0x81A5 plus the 12 author bytes ends at 0x81B1, which is 33201. This guard is stricter than
  // the 0x8122 text alone would need, since that text ends at 0x8132.
  if (len >= 33201) {
    if (at(0x81A5, kGameGearAuthorSignature)) return true;
    if (at(0x8122, "This is a Simple"sv)) return true;
  }
  return false;
}

namespace checks {

bool genesisCheck(const uint8_t* b, uint64_t len) {
  // Any one mark suffices; the split test, the only one that depends on the length, runs last.
  if (genesisPlainSega(b) || genesisInterleavedSega(b)) return true;
  if (genesisTitleSignature(b) || genesisInterleavedTitleSignature(b)) return true;
  return genesisSplitSignature(b, len);
}

bool masterSystemCheck(const uint8_t* b, uint64_t len) {
  // The header at 0x7FF0 counts only when the image holds all of it, at len >= 0x8000.
  if (len >= 0x8000 && (textAt(b, 0x7FF0, "TMR SEGA"sv) || textAt(b, 0x7FF0, "TMR SMSC"sv)))
    return true;
  if (bytesAt(b, 0, {0x37, 0x91, 0x37}) || bytesAt(b, 0, {0xA8, 0x80, 0xF0})) return true;
  int zeros = 0, jumps = 0;
  bool di = false, out = false, ldA = false;
  for (int i = 0; i < 512; ++i) {
    zeros += b[i] == 0x00;
    jumps += b[i] == 0xC3;
    di |= b[i] == 0xF3;
    out |= b[i] == 0xD3;
    ldA |= b[i] == 0x3E;
  }
  // The scan covers the first 512 bytes whatever len. More than 480 zeros reject, and each 0xC3
  // counts while di, out and ld a,n count once each. So two C3 bytes pass but two 3E bytes fail.
  if (zeros > 480) return false;
  return jumps + di + out + ldA >= 2;
}

bool snesFormatCheck(const CheckArgs& a) {
  const uint8_t* b = a.image;
  // Any Genesis mark returns false before the SNES record is touched, so neither the record nor
  // the analysis sees Genesis images.
  if (genesisPlainSega(b) || genesisInterleavedSega(b)) return false;
  if (genesisTitleSignature(b) || genesisInterleavedTitleSignature(b) ||
      genesisSplitSignature(b, a.length))
    return false;
  SnesLayout fresh;
  // Without a caller's record, a local one is used and dropped, so every such call runs the
  // analysis afresh.
  SnesLayout& s = a.env.snes ? *a.env.snes : fresh;
  if (s.resultCached) return s.result != 0;
  const bool result = snesAnalyse(s, a.image, a.env.workBuffer, a.env.out);
  // result is set to 1 or 0; resultCached is not set here.
  s.result = result ? 1 : 0;
  return result;
}

}  // namespace checks

}  // namespace zarn
