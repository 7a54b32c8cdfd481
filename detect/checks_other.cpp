// Checks of the remaining systems: PC Engine, home computers, handhelds.
#include <memory>
#include <string_view>

#include "detect/check_list.h"
#include "base/bit_reverse.h"
#include "platform/ascii.h"

namespace zarn::checks {

using namespace std::string_view_literals;

// Fixed signatures come first, then a scan of the first 512 bytes whatever len: too many FF or
// zero bytes reject, and two of the three opcodes accept. Only when all of that fails is a
// bit-reversed copy made and searched.
bool pcEngineCheck(const CheckArgs& a) {
  const uint8_t* b = a.image;
  const uint64_t len = a.length;
  if (bytesAt(b, 0, {0x1E, 0x2A, 0x95})) return true;
  if (b[0] == 0x12 && b[1] == 0xE0 && b[0x10] == 0x4A) return true;
  if (b[0] == 0x20 && b[1] == 0x81 && b[0x10] == 0x81) return true;
  if (b[0] == 0x03 && b[1] == 0x03 && b[0x10] == 0x02) return true;
  if (len > 65000 && textAt(b, 0x77F0, "JGGKGKGGGGGGJGJG"sv)) return true;
  if (bytesAt(b, 0x20, {0x7C, 0xE3, 0xE6})) return true;
  if (b[0x10] == 0xC7 && b[0x30] == 0xE9 && b[0x50] == 0xA1) return true;
  if (textAt(b, 0x0, "!BM FORMAT!"sv)) return true;
  if (textAt(b, 0x0, "PUSH RUN BUTTON"sv)) return true;

  // 6502 opcodes in the boot code: sei, lda #, sta.
  int zeros = 0, ones = 0;
  for (int i = 0; i < 512; ++i) {
    zeros += b[i] == 0x00;
    ones += b[i] == 0xFF;
  }
  const bool sei = occurs(b, 512, 0x78), lda = occurs(b, 512, 0xA9);
  const bool sta = occurs(b, 512, 0x85) || occurs(b, 512, 0x8D);
  // More than 200 FF bytes reject outright. More than 200 zeros reject unless both sei and lda #
  // occur. For example, 201 zeros with sei and sta fail, while 201 zeros with sei and lda pass.
  if (ones > 200) return false;
  if (zeros > 200 && !(sei && lda)) return false;
  // The bools add as 0 or 1, so any two of the three opcodes pass.
  if (sei + lda + sta >= 2) return true;

  // The same in the bit-reversed image; only the copy's own bytes are looked at.
  const ReversedCopy reversed = bitReversedCopy(b, len);
  if (a.env.reversedCopy && reversed.bytes) a.env.reversedCopy(reversed.bytes.get(), len);
  const uint8_t* copy = reversed.bytes.get();
  if (!copy) return false;
  // Unlike the first pass, the copy is searched only within the image: len 300 scans 300 bytes,
  // and the banner needs 11. Here only 0x85 counts as sta, so sei with 0x8D gives 1 and fails.
  const uint64_t n = len < 512 ? len : 512;
  const bool banner = len >= 11 && textAt(copy, 0, "!BM FORMAT!"sv);
  const int found = occurs(copy, n, 0x78) + occurs(copy, n, 0xA9) + occurs(copy, n, 0x85);
  return found >= 2 || banner;
}

bool colecoCheck(const uint8_t* b, uint64_t len) {
  if (bytesAt(b, 0, {0x55, 0xAA}) || bytesAt(b, 0, {0xAA, 0x55})) return true;
  if (bytesAt(b, 0, {0x31, 0xB9, 0x73, 0xC3})) return true;
  return len == 0x4000 && bytesAt(b, 0, {0xF3, 0xED, 0x56}) && b[0x40] == 0xCA;
}

bool oricCheck(const uint8_t* b, uint64_t) {
  return bytesAt(b, 0, {0x16, 0x16, 0x16, 0x24}) || textAt(b, 0x0, "MFM_DISK"sv) ||
         textAt(b, 0x174, "BRANC"sv);
}

bool vectrexCheck(const uint8_t* b, uint64_t) {
  return textAt(b, 0x1, " GCE "sv) || textAt(b, 0x102, " GCE "sv) || textAt(b, 0x1102, " GCE "sv);
}

bool amstradCheck(const uint8_t* b, uint64_t) {
  return textAt(b, 0x100, "Track-Info"sv) || (textAt(b, 0x0, "RIFF"sv) && textAt(b, 0x8, "AMS!"sv));
}

// The tests at the end of the image look only at bytes inside it.
bool spectrumCheck(const uint8_t* b, uint64_t len) {
  if (bytesAt(b, 0, {0x00, 0x54}) || bytesAt(b, 0, {0x01, 0x54}) || bytesAt(b, 0, {0x13, 0x00}))
    return true;
  // b[len-4] needs len >= 4. The next test reads only len-3 and len-2, so 3 bytes of ED ED 00 pass
  // through it.
  if (len >= 4 && b[len - 4] == 0xED && b[len - 3] == 0xED) return true;
  if (len >= 3 && b[len - 2] == 0xED && b[len - 3] == 0xED) return true;
  return len == 49179 && b[0] == 0x3F;
}

bool neoGeoPocketCheck(const uint8_t* b, uint64_t) {
  // Bytes 0x00..0x1B must all be printable ASCII, 0x20..0x7E. A byte outside that range rejects
  // before FRACTAL is looked for.
  for (int i = 0; i <= 0x1B; ++i)
    if (b[i] < 0x20 || b[i] > 0x7E) return false;
  if (textAt(b, 0x25, "FRACTAL"sv)) return true;
  // Bytes 1E, 1F, 1D, 1C are taken from most to least significant. For example, 0x20 at 0x1F and
  // zeros elsewhere give 0x200000, the smallest value that passes.
  const uint32_t v = uint32_t{b[0x1E]} << 24 | uint32_t{b[0x1F]} << 16 | uint32_t{b[0x1D]} << 8 |
                     uint32_t{b[0x1C]};
  if (v < 2097152) return false;
  if (textAt(b, 0x23, "Neo-Neo"sv)) return true;
  return b[0x23] == 0x00 || b[0x23] == 0x10;
}

bool acceptAll(const uint8_t*, uint64_t) { return true; }

bool odysseyCheck(const uint8_t* b, uint64_t len) {
  if (len > 0x2000) return false;
  // i + 1 < len keeps the pair inside the image, so a 1-byte image finds nothing and 0x44 as the
  // last byte is ignored.
  for (uint64_t i = 0; i + 1 < len; ++i)
    if (b[i] == 0x44 && (b[i + 1] == 0xC3 || b[i + 1] == 0xAE)) return true;
  return false;
}

bool cccCheck(const uint8_t*, uint64_t len) {
  return len == 0x800 || len == 0x1000 || len == 0x2000 || len == 0x2800 || len == 0x4000 ||
         len == 0x8000;
}

bool samCoupeCheck(const uint8_t* b, uint64_t len) {
  if (textAt(b, 0x2, " FRED"sv)) return true;
  // equalsFolded accepts DOS in any case at start positions 1 through 9, so the reads reach b[11].
  for (int i = 1; i <= 9; ++i)
    if (equalsFolded(std::string_view(reinterpret_cast<const char*>(b + i), 3), "DOS")) return true;
  // Lengths accepted for k = 0..4 are 819200 + k*10240, that plus 22, and 983040 + k*12288. For
  // example, k = 2 gives 839680, 839702 and 1007616.
  for (uint64_t k = 0; k <= 4; ++k) {
    const uint64_t disk = 819200 + k * 10240;
    if (len == disk || len == disk + 22 || len == 983040 + k * 12288) return true;
  }
  return false;
}

bool wonderSwanCheck(const uint8_t* b, uint64_t len) {
  // The byte 16 before the end must be 0xEA, and the length a multiple of 4. The len >= 16 guard
  // keeps len - 16 from wrapping.
  return len >= 16 && len % 4 == 0 && b[len - 16] == 0xEA;
}

// The copyright string the pointer at b[7] leads to.
bool bbcCheck(const uint8_t* b, uint64_t len) {
  if (len != 0x2000 && len != 0x4000) return false;
  // b[7] is used as an offset of 0..255, so the four bytes looked at lie within b[0..258].
  return bytesAt(b, b[7], {0x00, 0x28, 0x43, 0x29});
}

}  // namespace zarn::checks
