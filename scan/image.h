// Image processing: read, size check, copier header, format check, CRC, hand-off.
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

inline constexpr uint64_t kMinImageSize = 1024;
inline constexpr uint64_t kMaxImageSize = 1050624;

// Reads the named image (unless the intake already placed an archive member
// in ctx.image), identifies it and hands it to the rename engine or the
// scan listing.
void processImage(RunContext& ctx, const std::string& name, uint64_t length);

// Steps of processImage that reorder an image in place.

// Interleaved 16 KiB blocks (first half of a block = odd bytes, second half
// = even bytes) put back in order; a partial last block is left as it is.
// `work` holds at least 16 KiB.
void deinterleaveBlocks(uint8_t* image, uint64_t length, uint8_t* work);
// An image whose first half holds the odd bytes and second half the even
// bytes put back in order (an odd last byte stays). `work` holds `length`.
void deinterleaveHalves(uint8_t* image, uint64_t length, uint8_t* work);
// Exchanges the 16-bit halves of every whole 32-bit word.
void swapWordHalves(uint8_t* image, uint64_t length);
// Type 3: an image that starts 40 12 37 80 (16-bit halves exchanged) is
// put back in order in place.
void restoreWordHalves(uint8_t* image, uint64_t length);
// Exchanges the bytes of every whole 16-bit pair.
void swapBytePairs(uint8_t* image, uint64_t length);

}  // namespace zarn
