// The dump of the last bit-reversed image, which scan runs without quiet
// leave in the current directory.
#pragma once

#include <cstdint>

#include "platform/disk.h"

namespace zarn {

inline constexpr const char* kBitReverseDumpName = "tg16bits.ecp";

// Replaces the dump with the `length` bytes; a dump that cannot be written
// is passed over.
void writeBitReverseDump(Disk& disk, const uint8_t* bytes, uint64_t length);

}  // namespace zarn
