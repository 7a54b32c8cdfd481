// The run driver: one invocation, one mode.
#pragma once

#include <string>
#include <vector>

#include "driver/context.h"

namespace zarn {

// Runs the program on the words (without the program name). The context's
// disk, streams and system descriptor are set by the caller.
void runZarn(RunContext& ctx, const std::vector<std::string>& words);

void printBanner(const RunContext& ctx, std::FILE* to);
// The usage screen, with its pause for a line of input.
void showUsage(const RunContext& ctx);

}  // namespace zarn
