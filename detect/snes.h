// SNES layout analysis: the format check of system type 7.
#pragma once

#include <cstdint>

#include "driver/context.h"

namespace zarn {

// Settles the layout of the image whose size and path are in ctx.snes;
// may reorder the image in place and drop a copier header (ctx.snes.size
// shrinks by 512). 1 when settled, 0 for an unrecognised large size.
// Header blocks are read up to 64 KiB past the image's end (the image
// buffer's slack) and as zeros beyond; the reorder uses ctx.workBuffer.
int snesAnalyse(RunContext& ctx, uint8_t* image);
// Fills the layout fields of ctx.snes from its size and the image.
void snesLocateHeader(RunContext& ctx, const uint8_t* image);
// Sets ctx.snes.checksum as the cartridge header's checksum is formed.
void snesChecksum(RunContext& ctx, const uint8_t* image);
// The tests below take a 48-byte header block.
int snesHeaderScore(const uint8_t* block);
int snesKnownTitle(const uint8_t* block);
int bsxKnownTitle(const uint8_t* block);
int bsxHeader(const uint8_t* block);

}  // namespace zarn
