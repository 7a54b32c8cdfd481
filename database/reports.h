// The miss, have and duplicate reports written after rename, move and list runs.
#pragma once

#include "driver/context.h"

namespace zarn {

void writeMissReport(RunContext& ctx);
void writeHaveReport(RunContext& ctx);

}  // namespace zarn
