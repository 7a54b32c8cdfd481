// The command-line words that fill the options record.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/system.h"

namespace zarn {

// Fills the record from the words (without the program name) and applies the
// conflict rules. The refusal of `convert` (types other than 0) goes to `out`.
RunOptions parseOptions(const std::vector<std::string>& words, SystemType type, std::FILE* out);

// Number of selected modes, as the driver counts them.
int countModes(const RunOptions& o);

}  // namespace zarn
