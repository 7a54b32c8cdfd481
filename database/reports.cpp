#include "database/reports.h"

namespace zarn {

// Placeholders until the reports land.
void writeMissReport(RunContext&) {}
void writeHaveReport(RunContext&) {}

}  // namespace zarn
