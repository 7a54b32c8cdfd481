// SNES layout analysis: the format check of system type 7.
#pragma once

#include <cstdint>

#include "driver/context.h"

namespace zarn {

// Settles the layout of the image whose size and path are in ctx.snes;
// may reorder the image in place and drop a copier header (ctx.snes.size
// shrinks by 512). 1 when settled, 0 for an unrecognised large size.
int snesAnalyse(RunContext& ctx, uint8_t* image);
void snesLocateHeader(RunContext& ctx, const uint8_t* image);
void snesChecksum(RunContext& ctx, const uint8_t* image);
int snesHeaderScore(const uint8_t* block);
int snesKnownTitle(const uint8_t* block);
int bsxKnownTitle(const uint8_t* block);
int bsxHeader(const uint8_t* block);

}  // namespace zarn
