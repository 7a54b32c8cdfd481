// The run driver: one invocation, one mode.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/context.h"

namespace zarn {

// The exit status of a command line with a word that is no documented word,
// and of a run whose DAT (a "DAT=" line) cannot be read.
inline constexpr int kExitUnknownWord = 2;
inline constexpr int kExitBadDat = 1;

// Runs the program on the words (without the program name) and returns the
// exit status: kExitUnknownWord when a word was refused, kExitBadDat when
// the DAT cannot be read, 0 otherwise. The context's disk, streams and
// system descriptor are set by the caller.
int runZarn(RunContext& ctx, const std::vector<std::string>& words);

void printBanner(const SystemDescriptor& system, std::FILE* to);
// The usage screen; the banner goes to standard output with
// `bannerToStdout`. With `prompt` it asks "Hit ENTER to continue" and waits
// for a line of `in` (none when null); without (help asked for, a word
// refused), a blank line stands there and the screen also lists --dry-run.
void showUsage(const SystemDescriptor& system, bool bannerToStdout, const Console& console, std::FILE* in,
               bool prompt = true);

}  // namespace zarn
