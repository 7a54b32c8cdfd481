// The rename directory and the group directory trees of dirs mode.
#pragma once

#include <cstdio>

#include "base/console.h"
#include "config/config.h"
#include "platform/disk.h"
#include "platform/path.h"

namespace zarn {

// Creates one directory. An existing directory is success; anything else
// (a file standing at that name included) prints "Error creating dir" on
// `err` and gives false.
bool createDirectory(Disk& disk, std::FILE* err, const FsPath& dir);

// Creates `renameDir` and, inside it, every level of each distinct group
// directory, announcing each group two to a console line unless `quiet`.
// True when all exist afterwards, false at the first failure.
bool createGroupDirectories(Disk& disk, const Console& console, bool quiet, const Config& config,
                            const FsPath& renameDir);

}  // namespace zarn
