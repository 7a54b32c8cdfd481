// The changes log: old and new name of every handled image, on the console
// and in GGLog.txt.
#pragma once

#include <cstdio>
#include <string>

#include "base/options.h"
#include "config/log.h"

namespace zarn {

// `sourceName` is the file's name on disk; `newName` the canonical name
// before any shortening, without directory or extension. Opens the log at
// the first line.
void logNameChange(const RunOptions& opt, std::FILE* out, AppendLog& log, const std::string& sourceName,
                   const std::string& newName);

// The separator rule of sepX / nosep applied to `name`.
std::string applySeparator(const RunOptions& opt, std::string name);

}  // namespace zarn
