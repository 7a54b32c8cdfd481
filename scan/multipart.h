// Split images: ".1", ".2" ... or SF...A.078, SF...B.078 ...
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

// Appends the further parts after the first part in ctx.image, writes the
// joined file and returns the joined length (unchanged when nothing joins).
// The join stops before a part that would not fit in the buffer's capacity;
// an existing joined file is kept.
uint64_t joinMultipart(RunContext& ctx, const std::string& name, uint64_t length);
// Size of the regular file of exactly this name in the current directory;
// 0 when there is none.
uint64_t partFileLength(RunContext& ctx, const std::string& name);

}  // namespace zarn
