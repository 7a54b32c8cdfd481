#include "database/scan_database.h"

namespace zarn {

// Placeholder until the state file lands.
bool readScanDatabase(RunContext&) { return false; }
void readHaveList(RunContext&) {}

}  // namespace zarn
