// The scan listing GGScan.txt.
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

void writeScanLine(RunContext& ctx, const std::string& name, const uint8_t* view, uint64_t length,
                   uint32_t crc, const std::string& crcText, uint32_t second);

}  // namespace zarn
