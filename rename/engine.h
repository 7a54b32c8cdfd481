// The rename/move engine: where an identified image goes, and the move.
#pragma once

#include <string>

#include "driver/context.h"

namespace zarn {

int renameOrMoveImage(RunContext& ctx, const std::string& crcText, const std::string& sourceName);

}  // namespace zarn
