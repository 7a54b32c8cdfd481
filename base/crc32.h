// The one CRC-32 of the program: the CRC of ZIP and zlib (reflected
// polynomial 0xEDB88320), with a running value.
#pragma once

#include <cstdint>

namespace zarn {

// CRC-32 of `data` continued from `running` (0 starts a new CRC). A missing
// data pointer gives 0; a length of 0 gives `running` back.
uint32_t computeCrc32(uint32_t running, const void* data, uint64_t length);

// Which library computes it in this build.
const char* crc32Implementation();

}  // namespace zarn
