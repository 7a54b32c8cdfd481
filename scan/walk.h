// The directory walk: hands every regular file to the intake.
#pragma once

#include <string>

#include "driver/context.h"

namespace zarn {

// Walks the current directory (base is "."; it prefixes printed paths).
int walkDirectory(RunContext& ctx, const std::string& base);

}  // namespace zarn
