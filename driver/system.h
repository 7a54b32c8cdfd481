// The build-time system descriptor: which console this build serves.
#pragma once

#include <array>
#include <string>

namespace zarn {

// Default image extensions of each system type (row = type).
inline constexpr std::array<const char*, 29> kExtensionTable = {
    ".bin.smd.md.32x.1",                                    // 0
    ".bin.a26",                                             // 1
    ".sms.sg.sc",                                           // 2
    ".v64.z64.n64.rom.jap.usa.pal",                         // 3
    ".gb.sgb.gbc.cgb.boy",                                  // 4
    ".gg",                                                  // 5
    ".pce.sgx.tgx.csc",                                     // 6
    ".smc.fig.058.078.sfc.swc.048.1",                       // 7
    ".lyx.lnx.o",                                           // 8
    ".a52.bin.o",                                           // 9
    ".a78",                                                 // 10
    ".rom.col",                                             // 11
    ".jag.bin.rom.abs",                                     // 12
    ".tap.dsk.ta1.ta2.ta3.ta4.ta5.ta6.ta7.ta8.ta9.t10.orc",  // 13
    ".vec.vex.gam.bin",                                     // 14
    ".nes",                                                 // 15
    ".dsk.cpr",                                             // 16
    ".tap.slt.z80.sna",                                     // 17
    ".ngp.npc.ngc",                                         // 18
    ".vb",                                                  // 19
    ".bin.int",                                             // 20
    ".bin.od2",                                             // 21
    ".k7",                                                  // 22
    ".gba.agb.bin",                                         // 23
    ".rom.ccc",                                             // 24
    ".mtb.mtx",                                             // 25
    ".dsk.sad.sdf",                                         // 26
    ".ws.wsc",                                              // 27
    ".rom.bbc",                                             // 28
};

struct SystemDescriptor {
  const char* programName;  // banner, usage, "<name>.db", "_noscan.<name>"
  const char* version;
  int systemType;
  const char* displayName;
  const char* shortTag;  // prefix of logs and directories, "[<tag>]" section

  const char* defaultExtensions() const {
    return systemType >= 0 && systemType < 29 ? kExtensionTable[systemType] : "";
  }
  // "GG" + suffix: "GGLog", "GGRen", ...
  std::string tagged(const char* suffix) const { return std::string(shortTag) + suffix; }
  // Offset of the canonical name inside an entry string.
  int nameOffset() const {
    if (systemType == 3 || systemType == 6) return 18;
    if (systemType == 7) return 10;
    return 9;
  }
};

inline constexpr SystemDescriptor kGameGear{"ZarnGG", "0.999.4 BETA", 5, "Sega Game Gear", "GG"};

// The same descriptor set to another system type (tests reach the other
// types' branches through it).
constexpr SystemDescriptor withSystemType(SystemDescriptor d, int type) {
  d.systemType = type;
  return d;
}

}  // namespace zarn
