// The group configuration file ZarnInfo.cfg beside the executable.
#pragma once

#include <string_view>

#include "driver/context.h"

namespace zarn {

inline constexpr const char* kConfigFileName = "ZarnInfo.cfg";

// Reads groups, the extension list and the key; returns at once when the file
// was read before.
void loadConfig(RunContext& ctx);

// Index of the first group whose pattern matches the entry's name, or -1.
int matchGroup(const RunContext& ctx, int entry);

// Every '*'-separated piece of `pattern` occurs in `name`.
bool patternMatches(std::string_view pattern, std::string_view name);

}  // namespace zarn
