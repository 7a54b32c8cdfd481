#include "detect/snes.h"

namespace zarn {

// Placeholders until the SNES analysis lands.
int snesAnalyse(RunContext&, uint8_t*) { return 0; }
void snesLocateHeader(RunContext&, const uint8_t*) {}
void snesChecksum(RunContext&, const uint8_t*) {}
int snesHeaderScore(const uint8_t*) { return 0; }
int snesKnownTitle(const uint8_t*) { return 0; }
int bsxKnownTitle(const uint8_t*) { return 0; }
int bsxHeader(const uint8_t*) { return 0; }

}  // namespace zarn
