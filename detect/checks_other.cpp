// Checks of the remaining systems: PC Engine, home computers, handhelds.
#include <memory>
#include <string_view>

#include "detect/check_list.h"
#include "scan/bit_reverse.h"

namespace zarn::checks {

using namespace std::string_view_literals;

int pcEngineCheck(const CheckArgs& a) {
  const uint8_t* b = a.image;
  const uint64_t len = a.length;
  if (bytesAt(b, 0, {0x1E, 0x2A, 0x95})) return 1;
  if (b[0] == 0x12 && b[1] == 0xE0 && b[0x10] == 0x4A) return 1;
  if (b[0] == 0x20 && b[1] == 0x81 && b[0x10] == 0x81) return 1;
  if (b[0] == 0x03 && b[1] == 0x03 && b[0x10] == 0x02) return 1;
  if (len > 65000 && textAt(b, 0x77F0, "JGGKGKGGGGGGJGJG"sv)) return 1;
  if (bytesAt(b, 0x20, {0x7C, 0xE3, 0xE6})) return 1;
  if (b[0x10] == 0xC7 && b[0x30] == 0xE9 && b[0x50] == 0xA1) return 1;
  if (textAt(b, 0x0, "!BM FORMAT!"sv)) return 1;
  if (textAt(b, 0x0, "PUSH RUN BUTTON"sv)) return 1;

  // 6502 opcodes in the boot code: sei, lda #, sta.
  int zeros = 0, ones = 0;
  for (int i = 0; i < 512; ++i) {
    zeros += b[i] == 0x00;
    ones += b[i] == 0xFF;
  }
  const bool sei = occurs(b, 512, 0x78), lda = occurs(b, 512, 0xA9);
  const bool sta = occurs(b, 512, 0x85) || occurs(b, 512, 0x8D);
  if (ones > 200) return 0;
  if (zeros > 200 && !(sei && lda)) return 0;
  if (sei + lda + sta >= 2) return 1;

  // The same in the bit-reversed image; only the copy's own bytes are looked at.
  std::unique_ptr<uint8_t[]> copy;
  bitReverseImage(a.ctx, b, len, false, &copy);
  if (!copy) return 0;
  const uint64_t n = len < 512 ? len : 512;
  const bool banner = len >= 11 && textAt(copy.get(), 0, "!BM FORMAT!"sv);
  const int found = occurs(copy.get(), n, 0x78) + occurs(copy.get(), n, 0xA9) +
                    occurs(copy.get(), n, 0x85);
  return found >= 2 || banner;
}

int colecoCheck(const uint8_t* b, uint64_t len) {
  if (bytesAt(b, 0, {0x55, 0xAA}) || bytesAt(b, 0, {0xAA, 0x55})) return 1;
  if (bytesAt(b, 0, {0x31, 0xB9, 0x73, 0xC3})) return 1;
  return len == 0x4000 && bytesAt(b, 0, {0xF3, 0xED, 0x56}) && b[0x40] == 0xCA;
}

int oricCheck(const uint8_t* b, uint64_t) {
  return bytesAt(b, 0, {0x16, 0x16, 0x16, 0x24}) || textAt(b, 0x0, "MFM_DISK"sv) ||
         textAt(b, 0x174, "BRANC"sv);
}

int vectrexCheck(const uint8_t* b, uint64_t) {
  return textAt(b, 0x1, " GCE "sv) || textAt(b, 0x102, " GCE "sv) || textAt(b, 0x1102, " GCE "sv);
}

int amstradCheck(const uint8_t* b, uint64_t) {
  return textAt(b, 0x100, "Track-Info"sv) || (textAt(b, 0x0, "RIFF"sv) && textAt(b, 0x8, "AMS!"sv));
}

// The tests at the end of the image look only at bytes inside it.
int spectrumCheck(const uint8_t* b, uint64_t len) {
  if (bytesAt(b, 0, {0x00, 0x54}) || bytesAt(b, 0, {0x01, 0x54}) || bytesAt(b, 0, {0x13, 0x00}))
    return 1;
  if (len >= 4 && b[len - 4] == 0xED && b[len - 3] == 0xED) return 1;
  if (len >= 3 && b[len - 2] == 0xED && b[len - 3] == 0xED) return 1;
  return len == 49179 && b[0] == 0x3F;
}

int neoGeoPocketCheck(const uint8_t* b, uint64_t) {
  for (int i = 0; i <= 0x1B; ++i)
    if (b[i] < 0x20 || b[i] > 0x7E) return 0;
  if (textAt(b, 0x25, "FRACTAL"sv)) return 1;
  const uint32_t v = uint32_t{b[0x1E]} << 24 | uint32_t{b[0x1F]} << 16 | uint32_t{b[0x1D]} << 8 |
                     uint32_t{b[0x1C]};
  if (v < 2097152) return 0;
  if (textAt(b, 0x23, "Neo-Neo"sv)) return 1;
  return b[0x23] == 0x00 || b[0x23] == 0x10;
}

int acceptAll(const uint8_t*, uint64_t) { return 1; }

int odysseyCheck(const uint8_t* b, uint64_t len) {
  if (len > 0x2000) return 0;
  for (uint64_t i = 0; i + 1 < len; ++i)
    if (b[i] == 0x44 && (b[i + 1] == 0xC3 || b[i + 1] == 0xAE)) return 1;
  return 0;
}

int cccCheck(const uint8_t*, uint64_t len) {
  return len == 0x800 || len == 0x1000 || len == 0x2000 || len == 0x2800 || len == 0x4000 ||
         len == 0x8000;
}

int samCoupeCheck(const uint8_t* b, uint64_t len) {
  if (textAt(b, 0x2, " FRED"sv)) return 1;
  auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
  for (int i = 1; i <= 9; ++i)
    if (upper(b[i]) == 'D' && upper(b[i + 1]) == 'O' && upper(b[i + 2]) == 'S') return 1;
  for (uint64_t k = 0; k <= 4; ++k) {
    const uint64_t disk = 819200 + k * 10240;
    if (len == disk || len == disk + 22 || len == 983040 + k * 12288) return 1;
  }
  return 0;
}

int wonderSwanCheck(const uint8_t* b, uint64_t len) {
  return len >= 16 && len % 4 == 0 && b[len - 16] == 0xEA;
}

// The copyright string the pointer at b[7] leads to.
int bbcCheck(const uint8_t* b, uint64_t len) {
  if (len != 0x2000 && len != 0x4000) return 0;
  return bytesAt(b, b[7], {0x00, 0x28, 0x43, 0x29});
}

}  // namespace zarn::checks
