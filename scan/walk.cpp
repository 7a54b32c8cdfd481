#include "scan/walk.h"

namespace zarn {

// Placeholder until the walk lands.
int walkDirectory(RunContext&, const std::string&) { return 0; }

}  // namespace zarn
