// Bit-reversed copies of images (systems whose dumps exist with every byte's
// bit order reversed).
#pragma once

#include <cstdint>
#include <memory>

namespace zarn {

// The byte with its bit order reversed (bit 0 <-> bit 7, 1 <-> 6, ...).
constexpr uint8_t reverseBits(uint8_t v) {
  v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
  v = static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
  return v;
}

struct ReversedCopy {
  std::unique_ptr<uint8_t[]> bytes;  // length + 64 bytes, the last 64 zero
  uint32_t crc = 0;                  // CRC-32 of the reversed length bytes
};

// A copy of the `length` image bytes with the bits of every byte reversed;
// no bytes and a CRC of 0 when the copy cannot be allocated.
ReversedCopy bitReversedCopy(const uint8_t* image, uint64_t length);

}  // namespace zarn
