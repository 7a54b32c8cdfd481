// The audit of the table's own names, and the table's exports.
#pragma once

#include <cstdio>

#include "base/options.h"
#include "base/system.h"
#include "config/config.h"
#include "database/database.h"

namespace zarn {

// Balance check of every name (with the group dumps of audit3/audit4), long
// names (audit2), and the entries no configuration group matches (the
// configuration is loaded again from `source` when it was not read); audit5
// runs the flag-table export instead. Writes to `out`.
void auditNames(const RunOptions& opt, const DumpTable& db, Config& config, const ConfigSource& source,
                std::FILE* out);

// One line of 60 quoted fields per entry: tag, CRC, "", title, region,
// other, and 54 flag slots ('!', 'a'..'z', 'A'..'Z', one spare).
void exportFlagTable(const DumpTable& db, const SystemDescriptor& system, std::FILE* out);

// The table as a MESS CRC file; with `wholeNames` (messcrc) names keep
// their years and bad-dump marks.
void exportMessCrcFile(const DumpTable& db, const SystemDescriptor& system, bool wholeNames, std::FILE* out);

}  // namespace zarn
