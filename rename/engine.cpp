#include "rename/engine.h"

namespace zarn {

// Placeholder until the engine lands.
int renameOrMoveImage(RunContext&, const std::string&, const std::string&) { return 0; }

}  // namespace zarn
