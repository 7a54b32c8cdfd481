// The run driver: one invocation, one mode.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/context.h"

namespace zarn {

// Runs the program on the words (without the program name). The context's
// disk, streams and system descriptor are set by the caller. Returns the
// exit status: 0, or 1 when the DAT of a "DAT=" line cannot be read.
int runZarn(RunContext& ctx, const std::vector<std::string>& words);

void printBanner(const SystemDescriptor& system, std::FILE* to);
// The usage screen, with its pause for a line of `in` (none when null); the
// banner goes to standard output with `bannerToStdout`.
void showUsage(const SystemDescriptor& system, bool bannerToStdout, const Console& console, std::FILE* in);

}  // namespace zarn
