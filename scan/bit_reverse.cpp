/*
 * Builds the bit-reversed copy with a table made at compile time from reverseBits, takes the
 * CRC-32 of the reversed bytes, and dumps them in scan runs without quiet before handing the copy
 * over or freeing it.
 */
#include "scan/bit_reverse.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "scan/crc32.h"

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

uint32_t bitReverseImage(RunContext& ctx, const uint8_t* image, uint64_t length, bool release,
                         std::unique_ptr<uint8_t[]>* copy) {
  // Null input, or a length too large to add the 64-byte tail to, also gives 0.
  if (!image || length > SIZE_MAX - kCopyTail) return 0;
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[length + kCopyTail]);
  if (!out) return 0;
  for (uint64_t i = 0; i < length; ++i) out[i] = kReverse[image[i]];
  std::memset(out.get() + length, 0, kCopyTail);

  // The zero tail is not part of the CRC.
  uint32_t crc = computeCrc32(0, out.get(), length);

  // A dump that cannot be written is passed over.
  if (ctx.opt.scanMode && !ctx.opt.quietMode)
    ctx.disk.replaceAtomically(kBitReverseDumpName, out.get(), length);

  if (!release && copy) *copy = std::move(out);
  return crc;
}

}  // namespace zarn
