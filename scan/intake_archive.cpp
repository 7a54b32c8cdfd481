#include "scan/intake.h"

namespace zarn {

// Placeholder until the ZIP reader lands.
bool intakeArchive(RunContext&, const std::string&, uint64_t*) { return false; }

}  // namespace zarn
