#include "scan/listing.h"

namespace zarn {

// Placeholder until the scan listing lands.
void writeScanLine(RunContext&, const std::string&, const uint8_t*, uint64_t, uint32_t,
                   const std::string&, uint32_t) {}

}  // namespace zarn
