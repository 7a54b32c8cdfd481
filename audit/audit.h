// The audit of the table's own names, and the MESS CRC export.
#pragma once

#include "driver/context.h"

namespace zarn {

void auditNames(RunContext& ctx);
void exportFlagTable(RunContext& ctx);
void exportMessCrcFile(RunContext& ctx);

}  // namespace zarn
