// Multi-byte values in a byte buffer.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

// Widens each byte before shifting, so p[0] = 0x80 gives 0x80000000 instead of shifting into a
// signed int; bytes 12 34 56 78 give 0x12345678.
constexpr uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

constexpr unsigned bigEndian16(const uint8_t* p) { return unsigned{p[0]} << 8 | p[1]; }

constexpr unsigned littleEndian16(const uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }

// Writes the most significant byte first, the order bigEndian32 reads back.
inline void appendBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace zarn
