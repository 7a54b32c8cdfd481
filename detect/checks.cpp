#include "detect/checks.h"

#include <cstring>

namespace zarn {

// Placeholder: the Game Gear check alone, until the check table lands.
int checkSystemFormat(RunContext&, uint8_t* b, uint64_t len) {
  auto at = [&](uint64_t off, const char* s) {
    uint64_t n = std::strlen(s);
    return off + n <= len && std::memcmp(b + off, s, n) == 0;
  };
  if (len == 1024 && at(0x15E, "TMR SEGA")) return 1;
  if (at(0x9, "GG Nibbles")) return 1;
  if (len >= 0x8000 && (at(0x7FF0, "TMR SEGA") || at(0x7FF0, "TMG SEGA"))) return 1;
  if (len >= 0x8000 && b[0] == 0xF3 && b[1] == 0xED && b[2] == 0x56 && b[3] == 0x31) return 1;
  return 0;
}
int genesisTitleSignature(const uint8_t*) { return 0; }
int genesisInterleavedTitleSignature(const uint8_t*) { return 0; }
int genesisSplitSignature(const uint8_t*, uint64_t) { return 0; }

}  // namespace zarn
