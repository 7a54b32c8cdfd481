// The changes log: old and new name of every handled image, on the console
// and in GGLog.txt.
#pragma once

#include <string>

#include "driver/context.h"

namespace zarn {

// `sourceName` is the file's name on disk; `newName` the canonical name
// before any shortening, without directory or extension. Opens the log at
// the first line and keeps it in ctx.changesLog.
void logNameChange(RunContext& ctx, const std::string& sourceName, const std::string& newName);

// The separator rule of sepX / nosep applied to `name`.
std::string applySeparator(const RunOptions& opt, std::string name);

}  // namespace zarn
