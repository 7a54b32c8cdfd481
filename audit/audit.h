// The audit of the table's own names, and the MESS CRC export.
#pragma once

#include "driver/context.h"

namespace zarn {

// Balance check of every name (with the group dumps of audit3/audit4), long
// names (audit2), and the entries no configuration group matches; audit5
// runs the flag-table export instead. Writes to ctx.out.
void auditNames(RunContext& ctx);

// One line of 60 quoted fields per entry: tag, CRC, "", title, region,
// other, and 54 flag slots ('!', 'a'..'z', 'A'..'Z', one spare). Writes to
// ctx.out.
void exportFlagTable(RunContext& ctx);

// The table as a MESS CRC file, on ctx.exportOut and nowhere else.
void exportMessCrcFile(RunContext& ctx);

}  // namespace zarn
