#include "detect/checks.h"

#include <array>

#include "detect/check_list.h"

namespace zarn {

namespace {

using checks::CheckArgs;
using CheckFn = bool (*)(const CheckArgs&);

// Adapts a check that looks at the bytes alone.
template <bool (*F)(const uint8_t*, uint64_t)>
bool bytesOnly(const CheckArgs& a) {
  return F(a.image, a.length);
}

using namespace checks;

// One check per system type, indexed by type.
constexpr std::array<CheckFn, 29> kChecks = {
    bytesOnly<genesisCheck>,         // 0  Genesis / Mega Drive
    bytesOnly<atari2600Check>,       // 1  Atari 2600
    bytesOnly<masterSystemCheck>,    // 2  Master System
    bytesOnly<n64Check>,             // 3  Nintendo 64
    bytesOnly<gameBoyCheck>,         // 4  Game Boy
    bytesOnly<gameGearCheck>,        // 5  Game Gear
    pcEngineCheck,                   // 6  PC Engine
    snesFormatCheck,                 // 7  SNES
    bytesOnly<lynxCheck>,            // 8  Lynx
    bytesOnly<atari5200Check>,       // 9  Atari 5200
    bytesOnly<atari7800Check>,       // 10 Atari 7800
    bytesOnly<colecoCheck>,          // 11 ColecoVision
    bytesOnly<jaguarCheck>,          // 12 Jaguar
    bytesOnly<oricCheck>,            // 13 Oric
    bytesOnly<vectrexCheck>,         // 14 Vectrex
    bytesOnly<nesCheck>,             // 15 NES
    bytesOnly<amstradCheck>,         // 16 Amstrad CPC
    bytesOnly<spectrumCheck>,        // 17 ZX Spectrum
    bytesOnly<neoGeoPocketCheck>,    // 18 Neo Geo Pocket
    bytesOnly<virtualBoyCheck>,      // 19 Virtual Boy
    bytesOnly<acceptAll>,            // 20 Intellivision
    bytesOnly<odysseyCheck>,         // 21 Odyssey 2
    bytesOnly<acceptAll>,            // 22 Thomson MO/TO
    bytesOnly<gameBoyAdvanceCheck>,  // 23 Game Boy Advance
    bytesOnly<cccCheck>,             // 24 .ccc cartridges
    bytesOnly<acceptAll>,            // 25 Memotech MTX
    bytesOnly<samCoupeCheck>,        // 26 SAM Coupe
    bytesOnly<wonderSwanCheck>,      // 27 WonderSwan
    bytesOnly<bbcCheck>,             // 28 BBC Micro
};

}  // namespace

bool checkSystemFormat(SystemType type, uint8_t* image, uint64_t length, CheckEnv& env) {
  const int n = typeNumber(type);
  if (!image || n < 0 || n >= static_cast<int>(kChecks.size())) return false;
  return kChecks[n](CheckArgs{image, length, env});
}

}  // namespace zarn
