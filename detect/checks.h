// Format signature checks: is an image one of the build's system?
#pragma once

#include <cstdint>

#include "driver/context.h"

namespace zarn {

// 1 when the image is in the format of the context's system type, else 0;
// a type outside 0..28 gives 0. The checks of most types read fixed offsets
// whatever the length, never more than 64 KiB past the image's end (the image
// buffer's slack). For type 7 it runs (or returns the cached result of) the
// SNES analysis, which may reorder the image in place.
int checkSystemFormat(RunContext& ctx, uint8_t* image, uint64_t length);

// Genesis header marks in the plain, interleaved and split layouts.
int genesisTitleSignature(const uint8_t* b);
int genesisInterleavedTitleSignature(const uint8_t* b);
int genesisSplitSignature(const uint8_t* b, uint64_t length);

// The Game Gear check; reads only the `length` bytes it is given.
int gameGearCheck(const uint8_t* b, uint64_t length);
// The homebrew author credit the Game Gear check looks for at 0x81A5.
inline constexpr char kGameGearAuthorSignature[] = "by NIGHTJARS";
static_assert(sizeof(kGameGearAuthorSignature) == 12 + 1);

}  // namespace zarn
