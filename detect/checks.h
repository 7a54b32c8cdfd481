// Format signature checks: is an image one of the build's system?
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "base/image.h"
#include "base/system.h"

namespace zarn {

// What a check may use besides the image bytes.
struct CheckEnv {
  // Type 7: the layout record (its size and path set by the caller); the
  // analysis result is cached in it.
  SnesLayout* snes = nullptr;
  // Type 7: kWorkBufferSize bytes for reordering; null when there is none.
  uint8_t* workBuffer = nullptr;
  // Type 7: where the analysis' messages go.
  std::FILE* out = stdout;
  // Type 6: sees every bit-reversed copy the check makes.
  std::function<void(const uint8_t* copy, uint64_t length)> reversedCopy;
};

// True when the image is in the format of `type`; a type outside 0..28 gives
// false. The checks of most types read fixed offsets whatever the length,
// never more than kImageSlack bytes past the image's end. For type 7 it runs
// (or returns the cached result of) the SNES analysis, which may reorder the
// image in place.
bool checkSystemFormat(SystemType type, uint8_t* image, uint64_t length, CheckEnv& env);

// Genesis header marks in the plain, interleaved and split layouts.
bool genesisPlainSega(const uint8_t* b);
bool genesisInterleavedSega(const uint8_t* b);
bool genesisTitleSignature(const uint8_t* b);
bool genesisInterleavedTitleSignature(const uint8_t* b);
bool genesisSplitSignature(const uint8_t* b, uint64_t length);

// The Game Gear check; reads only the `length` bytes it is given.
bool gameGearCheck(const uint8_t* b, uint64_t length);
// The homebrew author credit the Game Gear check looks for at 0x81A5.
inline constexpr char kGameGearAuthorSignature[] = "by NIGHTJARS";
static_assert(sizeof(kGameGearAuthorSignature) == 12 + 1);

}  // namespace zarn
