// The scan listing GGScan.txt.
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

// Writes the listing line of an identified image (at most one; some system
// types also echo it on standard output or add detail lines). `view` has
// 64 KiB of readable bytes after its `length`.
void writeScanLine(RunContext& ctx, const std::string& name, const uint8_t* view, uint64_t length,
                   uint32_t crc, const std::string& crcText, uint32_t second);

// The region tag of the Game Gear and Master System lines, by the high
// nibble of the byte at 0x7fff.
const char* regionTag(uint8_t regionByte);

// The listing text of an NES image (type 15), without line break.
std::string nesScanLine(const RunContext& ctx, const uint8_t* view, const std::string& stem,
                        uint32_t crc, uint64_t length);

// The header and per-mebibyte CRC lines of an N64 image (type 3) of at
// least 4 MiB; nothing for a shorter one.
void n64HeaderDump(std::FILE* log, const uint8_t* view, uint64_t length);

}  // namespace zarn
