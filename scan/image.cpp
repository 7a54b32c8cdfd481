#include "scan/image.h"

namespace zarn {

// Placeholder until image processing lands.
void processImage(RunContext&, const std::string&, uint64_t) {}

}  // namespace zarn
