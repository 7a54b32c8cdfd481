// Format signature checks: is an image one of the build's system?
#pragma once

#include <cstdint>

#include "driver/context.h"

namespace zarn {

// 1 when the image is in the format of the context's system type, else 0.
// For type 7 it runs (or returns the cached result of) the SNES analysis.
int checkSystemFormat(RunContext& ctx, uint8_t* image, uint64_t length);

int genesisTitleSignature(const uint8_t* b);
int genesisInterleavedTitleSignature(const uint8_t* b);
int genesisSplitSignature(const uint8_t* b, uint64_t length);

}  // namespace zarn
