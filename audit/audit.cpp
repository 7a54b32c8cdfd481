#include "audit/audit.h"

namespace zarn {

// Placeholders until the audit and export land.
void auditNames(RunContext&) {}
void exportFlagTable(RunContext&) {}
void exportMessCrcFile(RunContext&) {}

}  // namespace zarn
