// The miss, have and duplicate reports written after rename, move and list
// runs; the have report also rewrites ZarnGG.db.
#pragma once

#include "base/console.h"
#include "base/options.h"
#include "base/system.h"
#include "config/config.h"
#include "config/log.h"
#include "database/database.h"

namespace zarn {

// Missing entries of a group marked N are counted apart, not listed.
void writeMissReport(const Database& db, const Config& config, const SystemDescriptor& system,
                     const LogOpener& logs, std::FILE* out);
void writeHaveReport(const Database& db, const SystemDescriptor& system, const RunOptions& opt,
                     const LogOpener& logs, const Console& console);

}  // namespace zarn
