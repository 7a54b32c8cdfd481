// The rename/move engine: where an identified image goes, and the move.
#pragma once

#include <string>

#include "driver/context.h"

namespace zarn {

// Handles one identified image, `sourceName` in the current directory (the
// archive when the image came from one). 1 when `crcText` names a table
// entry; 0 when it does not, or when a required directory cannot be made.
int renameOrMoveImage(RunContext& ctx, const std::string& crcText, const std::string& sourceName);

// The force63 rule: a name over 60 characters loses its spaces; one still
// over 60 becomes its first 21 characters, "..." and its last 36.
std::string shortenForce63(std::string name);

}  // namespace zarn
