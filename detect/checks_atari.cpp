// Checks of the Atari systems.
#include <string_view>

#include "detect/check_list.h"

namespace zarn::checks {

using namespace std::string_view_literals;

// Lengths up to 0x8000 go on to the byte tests; above that, only exactly 0x8400 and 0x10000 do. So
// 0x8001, 0x83FF or 0xFFFF return false before any byte is read.
bool atari2600Check(const uint8_t* b, uint64_t len) {
  if (len > 0x8000 && len != 0x10000 && len != 0x8400) return false;
  if (bytesAt(b, 0, {0xA5, 0x81, 0x85}) && b[0x10] == 0x02) return true;
  if (bytesAt(b, 0, {0x4C, 0x0C, 0xD4}) && b[0x10] == 0x8E) return true;
  if (b[0x102] == 0x8D && b[0x105] == 0x08 && b[0x106] == 0x8D && b[0x107] == 0xED) return true;
  if (bytesAt(b, 0, {0xDF, 0xA7, 0x07}) && b[0x10] == 0x57) return true;
  if (b[0x30] == 0x29 && b[0x40] == 0xA2 && b[0x50] == 0x0F && b[0x60] == 0x06) return true;
  if (bytesAt(b, 0, {0xA2, 0x20, 0xA2}) && b[0x10] == 0xF6) return true;
  if (bytesAt(b, 0, {0x78, 0xD8, 0xA9}) && b[0x10] == 0x88) return true;
  // The start positions run from 0 to 511 whatever the length, and the reads reach b[515]. An
  // image shorter than 516 bytes is therefore read past its end into the buffer's slack.
  for (int i = 0; i < 512; ++i) {
    if (b[i] == 0xD8 && b[i + 1] == 0x78 && b[i + 4] == 0x9A) return true;  // cld; sei; ... txs
    if (b[i] == 0xD8 && b[i + 1] == 0xA2 && b[i + 3] == 0x9A) return true;  // cld; ldx #; txs
  }
  // sei, lda #, lda zp, rts, jmp, sta abs: at least five of the six.
  int found = 0;
  // occurs is bounded by len, so nothing past the end counts, and a zero-length image finds none.
  // For example, 78 A9 A5 60 4C with no 8D gives 5 and passes; any four of them give 4 and fail.
  for (uint8_t op : {0x78, 0xA9, 0xA5, 0x60, 0x4C, 0x8D}) found += occurs(b, len, op);
  return found >= 5;
}

bool lynxCheck(const uint8_t* b, uint64_t) {
  return textAt(b, 0x0, "LYNX"sv) || textAt(b, 0x6, "BS9"sv);
}

// The signature texts are tested at any length, then the length-dependent tests. The last test
// needs an exact size of 0x1000, 0x2000, 0x4000 or 0x8000 and all four opcodes somewhere inside
// the image.
bool atari5200Check(const uint8_t* b, uint64_t len) {
  if (textAt(b, 0x6, "BS9"sv)) return true;
  if (textAt(b, 0x7BC0, " INCREASE"sv)) return true;
  if (textAt(b, 0x4DE0, "ikrisbyb!"sv)) return true;
  if (len == 0x7000 && bytesAt(b, 0, {0x20, 0x82})) return true;
  // The len >= 4 guard keeps len - 4 from wrapping. The byte at len-4 must be 0x58 and the next
  // must be 0x52, 0x53 or 0x54.
  if (len >= 4 && b[len - 4] == 0x58 && b[len - 3] >= 0x52 && b[len - 3] <= 0x54) return true;
  if (len >= 0x2000 && textAt(b, 0x1FE0, "R01.02-071382-00"sv)) return true;
  if (len == 0x2000 && textAt(b, 0x303, ".4@@"sv)) return true;
  if (len != 0x1000 && len != 0x2000 && len != 0x4000 && len != 0x8000) return false;
  for (uint8_t op : {0xA9, 0x8D, 0xA2, 0x78})
    if (!occurs(b, len, op)) return false;
  return true;
}

bool atari7800Check(const uint8_t* b, uint64_t len) {
  if (!textAt(b, 0x1, "ATARI7800"sv)) return false;
  return len == 16512 || len == 32896 || len == 49280 || len == 131200 || len == 147584;
}

// Only images of at least 0x2002 bytes try the two tests near 0x2000. The remaining tests read
// fixed offsets at any length.
bool jaguarCheck(const uint8_t* b, uint64_t len) {
  if (len >= 0x2002) {
    if (b[0] == 0xF6 && b[0x1FF0] == 0xFF && b[0x1FFF] == 0xFF) return true;
    if (bytesAt(b, 0x2000, {0x23, 0xFC, 0x00})) return true;
  }
  if (bytesAt(b, 0, {0x23, 0xFC, 0x00}) || bytesAt(b, 0, {0x23, 0xB8, 0x00}) ||
      bytesAt(b, 0, {0x33, 0xFC, 0x01}))
    return true;
  return textAt(b, 0x1C, "JAGR"sv);
}

}  // namespace zarn::checks
