// Image processing: read, size check, copier header, format check, CRC, hand-off.
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

inline constexpr uint64_t kMinImageSize = 1024;
inline constexpr uint64_t kMaxImageSize = 1050624;

void processImage(RunContext& ctx, const std::string& name, uint64_t length);

}  // namespace zarn
