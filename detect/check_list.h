// The per-system checks behind checkSystemFormat, and the byte tests they
// share. Internal to detect/.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "driver/context.h"

namespace zarn::checks {

// What the dispatcher hands every check.
struct CheckArgs {
  RunContext& ctx;
  uint8_t* image;
  uint64_t length;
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
int genesisCheck(const uint8_t* b, uint64_t len);        // 0
int masterSystemCheck(const uint8_t* b, uint64_t len);   // 2
int snesCheck(const CheckArgs& a);                       // 7
// Atari systems.
int atari2600Check(const uint8_t* b, uint64_t len);      // 1
int lynxCheck(const uint8_t* b, uint64_t len);           // 8
int atari5200Check(const uint8_t* b, uint64_t len);      // 9
int atari7800Check(const uint8_t* b, uint64_t len);      // 10
int jaguarCheck(const uint8_t* b, uint64_t len);         // 12
// Nintendo systems.
int n64Check(const uint8_t* b, uint64_t len);            // 3
int gameBoyCheck(const uint8_t* b, uint64_t len);        // 4
int nesCheck(const uint8_t* b, uint64_t len);            // 15
int virtualBoyCheck(const uint8_t* b, uint64_t len);     // 19
int gameBoyAdvanceCheck(const uint8_t* b, uint64_t len); // 23
// The rest.
int pcEngineCheck(const CheckArgs& a);                   // 6
int colecoCheck(const uint8_t* b, uint64_t len);         // 11
int oricCheck(const uint8_t* b, uint64_t len);           // 13
int vectrexCheck(const uint8_t* b, uint64_t len);        // 14
int amstradCheck(const uint8_t* b, uint64_t len);        // 16
int spectrumCheck(const uint8_t* b, uint64_t len);       // 17
int neoGeoPocketCheck(const uint8_t* b, uint64_t len);   // 18
int acceptAll(const uint8_t* b, uint64_t len);           // 20, 22, 25
int odysseyCheck(const uint8_t* b, uint64_t len);        // 21
int cccCheck(const uint8_t* b, uint64_t len);            // 24
int samCoupeCheck(const uint8_t* b, uint64_t len);       // 26
int wonderSwanCheck(const uint8_t* b, uint64_t len);     // 27
int bbcCheck(const uint8_t* b, uint64_t len);            // 28

}  // namespace zarn::checks
