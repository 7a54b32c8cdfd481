// Split images: ".1", ".2" ... or SF...A.078, SF...B.078 ...
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

// Appends the further parts after the first part in ctx.image, writes the
// joined file and returns the joined length (unchanged when nothing joins).
uint64_t joinMultipart(RunContext& ctx, const std::string& name, uint64_t length);
uint64_t partFileLength(RunContext& ctx, const std::string& name);

}  // namespace zarn
