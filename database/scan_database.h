// The scanned-image database file (ZarnGG.db) and the have-list reader.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/context.h"

namespace zarn {

// Fills haveCount from ZarnGG.db; false when the file was not read.
bool readScanDatabase(RunContext& ctx);
// Fills haveCount from the start directory's have list.
void readHaveList(RunContext& ctx);

}  // namespace zarn
