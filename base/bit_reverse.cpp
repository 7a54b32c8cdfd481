/*
 * Copies an image with every byte's bits reversed, using a 256-entry table computed at compile
 * time from reverseBits. The copy gets 64 trailing zero bytes, and the CRC-32 covers only the
 * reversed bytes.
 */
#include "base/bit_reverse.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/crc32.h"

namespace zarn {

namespace {
constexpr std::array<uint8_t, 256> makeReverseTable() {
  std::array<uint8_t, 256> t{};
  for (int n = 0; n < 256; ++n) t[n] = reverseBits(static_cast<uint8_t>(n));
  return t;
}
constexpr auto kReverse = makeReverseTable();
constexpr uint64_t kCopyTail = 64;
}  // namespace

ReversedCopy bitReversedCopy(const uint8_t* image, uint64_t length) {
  ReversedCopy r;
  // A null image, or a length whose padding would overflow size_t, yields no bytes and a CRC of 0.
  if (!image || length > SIZE_MAX - kCopyTail) return r;
  r.bytes.reset(new (std::nothrow) uint8_t[length + kCopyTail]);
  if (!r.bytes) return r;
  for (uint64_t i = 0; i < length; ++i) r.bytes[i] = kReverse[image[i]];
  std::memset(r.bytes.get() + length, 0, kCopyTail);
  r.crc = computeCrc32(0, r.bytes.get(), length);
  return r;
}

}  // namespace zarn
