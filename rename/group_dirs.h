// The rename directory and the group directory trees of dirs mode.
#pragma once

#include "driver/context.h"
#include "platform/path.h"

namespace zarn {

// Creates one directory. An existing directory is success; anything else
// (a file standing at that name included) prints "Error creating dir" on
// ctx.err and gives false.
bool createDirectory(RunContext& ctx, const FsPath& dir);

// Creates GGRen and, inside it, every level of each distinct group
// directory, announcing each group two to a console line. 1 when all exist
// afterwards, 0 at the first failure.
int createGroupDirectories(RunContext& ctx);

}  // namespace zarn
