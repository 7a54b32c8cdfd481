#include "scan/intake.h"

namespace zarn {

// Placeholders until the intake lands.
bool extensionListMatches(std::string_view, std::string_view) { return false; }
int intakeFile(RunContext&, const std::string&, uint64_t) { return 1; }

}  // namespace zarn
