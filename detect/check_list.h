// The per-system checks behind checkSystemFormat, and the byte tests they
// share. Internal to detect/.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "detect/checks.h"

namespace zarn::checks {

// What the dispatcher hands every check.
struct CheckArgs {
  uint8_t* image;
  uint64_t length;
  CheckEnv& env;
};

// The bytes at `off` equal `text`, byte for byte.
inline bool textAt(const uint8_t* b, uint64_t off, std::string_view text) {
  return std::memcmp(b + off, text.data(), text.size()) == 0;
}
// The bytes at `off` equal the listed values.
inline bool bytesAt(const uint8_t* b, uint64_t off, std::initializer_list<uint8_t> v) {
  for (uint8_t x : v)
    if (b[off++] != x) return false;
  return true;
}
// Whether the value occurs among the n bytes.
inline bool occurs(const uint8_t* b, uint64_t n, uint8_t v) {
  return n != 0 && std::memchr(b, v, n) != nullptr;
}

// Sega systems.
bool genesisCheck(const uint8_t* b, uint64_t len);        // 0
bool masterSystemCheck(const uint8_t* b, uint64_t len);   // 2
bool snesFormatCheck(const CheckArgs& a);                  // 7
// Atari systems.
bool atari2600Check(const uint8_t* b, uint64_t len);      // 1
bool lynxCheck(const uint8_t* b, uint64_t len);           // 8
bool atari5200Check(const uint8_t* b, uint64_t len);      // 9
bool atari7800Check(const uint8_t* b, uint64_t len);      // 10
bool jaguarCheck(const uint8_t* b, uint64_t len);         // 12
// Nintendo systems.
bool n64Check(const uint8_t* b, uint64_t len);            // 3
bool gameBoyCheck(const uint8_t* b, uint64_t len);        // 4
bool nesCheck(const uint8_t* b, uint64_t len);            // 15
bool virtualBoyCheck(const uint8_t* b, uint64_t len);     // 19
bool gameBoyAdvanceCheck(const uint8_t* b, uint64_t len); // 23
// The rest.
bool pcEngineCheck(const CheckArgs& a);                   // 6
bool colecoCheck(const uint8_t* b, uint64_t len);         // 11
bool oricCheck(const uint8_t* b, uint64_t len);           // 13
bool vectrexCheck(const uint8_t* b, uint64_t len);        // 14
bool amstradCheck(const uint8_t* b, uint64_t len);        // 16
bool spectrumCheck(const uint8_t* b, uint64_t len);       // 17
bool neoGeoPocketCheck(const uint8_t* b, uint64_t len);   // 18
bool acceptAll(const uint8_t* b, uint64_t len);           // 20, 22, 25
bool odysseyCheck(const uint8_t* b, uint64_t len);        // 21
bool cccCheck(const uint8_t* b, uint64_t len);            // 24
bool samCoupeCheck(const uint8_t* b, uint64_t len);       // 26
bool wonderSwanCheck(const uint8_t* b, uint64_t len);     // 27
bool bbcCheck(const uint8_t* b, uint64_t len);            // 28

}  // namespace zarn::checks
