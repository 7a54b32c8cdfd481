// Bit-reversed copies of images (systems whose dumps exist with every byte's
// bit order reversed).
#pragma once

#include <cstdint>
#include <memory>

#include "driver/context.h"

namespace zarn {

// Name of the dump of the last reversed image, in the current directory.
inline constexpr const char* kBitReverseDumpName = "tg16bits.ecp";

// Makes a copy of the `length` image bytes with the bits of every byte in
// reverse order (plus 64 zero bytes after them) and returns the copy's
// CRC-32, or 0 when the copy cannot be allocated. In scan runs without quiet
// the reversed bytes replace the dump file. With `release` false and `copy`
// given, the copy is handed over through `copy`; otherwise it is freed.
uint32_t bitReverseImage(RunContext& ctx, const uint8_t* image, uint64_t length, bool release,
                         std::unique_ptr<uint8_t[]>* copy = nullptr);

// The byte with its bit order reversed (bit 0 <-> bit 7, 1 <-> 6, ...).
constexpr uint8_t reverseBits(uint8_t v) {
  v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
  v = static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
  return v;
}

}  // namespace zarn
