// Checks of the Nintendo systems.
#include <string_view>

#include "detect/check_list.h"

namespace zarn::checks {

using namespace std::string_view_literals;

// The same four bytes in three orders are accepted at any length. The variant with 0x41 in place
// of 0x40 is accepted only at exactly 1310720 bytes and in only two orders.
bool n64Check(const uint8_t* b, uint64_t len) {
  if (bytesAt(b, 0, {0x37, 0x80, 0x40, 0x12}) || bytesAt(b, 0, {0x80, 0x37, 0x12, 0x40}) ||
      bytesAt(b, 0, {0x40, 0x12, 0x37, 0x80}))
    return true;
  return len == 1310720 &&
         (bytesAt(b, 0, {0x37, 0x80, 0x41, 0x12}) || bytesAt(b, 0, {0x80, 0x37, 0x12, 0x41}));
}

// Every test reads fixed offsets whatever the length, so a short image is matched against the
// buffer's slack.
bool gameBoyCheck(const uint8_t* b, uint64_t) {
  if (bytesAt(b, 0x104, {0xCE, 0xED, 0x66, 0x66})) return true;  // start of the boot logo
  if (bytesAt(b, 0x104, {0x44, 0xFF, 0xFF, 0xFF})) return true;
  if (b[0x103] == 0x01 && b[0x14E] == 0xBF && b[0x14F] == 0x74 && b[0x14D] == 0x0F) return true;
  return textAt(b, 0x134, "FREE ANTS!"sv) || textAt(b, 0x1CE, "GAME GENIE"sv) ||
         textAt(b, 0x7617, "1999  SACHEN"sv);
}

bool nesCheck(const uint8_t* b, uint64_t) { return textAt(b, 0x0, "NES"sv); }

// The game code ("V" + two characters + region) or "TST" within the last
// 544..513 bytes.
bool virtualBoyCheck(const uint8_t* b, uint64_t len) {
  // Returning here also keeps len - 544 from wrapping below zero.
  if (len < 544) return false;
  // The scan covers 32 start positions, len-544 through len-513; the farthest read, b[i+3], stays
  // inside the image. For len 2048 that is 1504..1535.
  for (uint64_t i = len - 544; i <= len - 513; ++i) {
    if (b[i] == 'V' && (b[i + 3] == 'E' || b[i + 3] == 'J' || b[i + 3] == '-')) return true;
    if (b[i] == 'T' && b[i + 1] == 'S' && b[i + 2] == 'T') return true;
  }
  return false;
}

// The prefix tests apply at any length. The last two prefixes count only at exactly 0xC0 and 0x30
// bytes.
bool gameBoyAdvanceCheck(const uint8_t* b, uint64_t len) {
  if (b[2] == 0x00 && b[3] == 0xEA && (b[4] == 0x00 || b[4] == 0x31)) return true;
  if (bytesAt(b, 0, {0xC3, 0xB2, 0x75, 0x2B}) || bytesAt(b, 0, {0x12, 0x00, 0xA0, 0xE3}) ||
      bytesAt(b, 0, {0xD2, 0x00, 0xA0, 0xE3}))
    return true;
  if (bytesAt(b, 2, {0xFF, 0xEA, 0xD2}) || bytesAt(b, 2, {0x9F, 0xE5, 0x34})) return true;
  if (b[0] == 0x10 && b[3] == 0x00 && b[0x10] == 0x9F) return true;
  if (bytesAt(b, 4, {0x24, 0xFF, 0xAE, 0x51, 0x69})) return true;
  if (len == 0xC0 && bytesAt(b, 0, {0x05, 0x04, 0xA0, 0xE3})) return true;
  return len == 0x30 && bytesAt(b, 0, {0x0F, 0x50, 0x2D, 0xE9});
}

}  // namespace zarn::checks
