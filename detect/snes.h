// SNES layout analysis: the format check of system type 7.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/image.h"

namespace zarn {

// Settles the layout of the image whose size and path are in `s`; may
// reorder the image in place (through `work`, kWorkBufferSize bytes, when
// given) and drop a copier header (s.size shrinks by 512). True when
// settled, false for an unrecognised large size. Header blocks are read up
// to kImageSlack bytes past the image's end and as zeros beyond. The size
// and interleave messages go to `out`.
bool snesAnalyse(SnesLayout& s, uint8_t* image, uint8_t* work, std::FILE* out);
// Fills the layout fields of `s` from its size and the image.
void snesLocateHeader(SnesLayout& s, const uint8_t* image, std::FILE* out);
// Sets s.checksum as the cartridge header's checksum is formed.
void snesChecksum(SnesLayout& s, const uint8_t* image);
// The tests below take a 48-byte header block.
int snesHeaderScore(const uint8_t* block);
bool snesKnownTitle(const uint8_t* block);
bool bsxKnownTitle(const uint8_t* block);
bool bsxHeader(const uint8_t* block);

}  // namespace zarn
