// The build-time system descriptor: which console this build serves, and
// what each system type changes in the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zarn {

enum class SystemType : int {
  Genesis = 0,
  Atari2600 = 1,
  MasterSystem = 2,
  Nintendo64 = 3,
  GameBoy = 4,
  GameGear = 5,
  PcEngine = 6,
  Snes = 7,
  Lynx = 8,
  Atari5200 = 9,
  Atari7800 = 10,
  ColecoVision = 11,
  Jaguar = 12,
  Oric = 13,
  Vectrex = 14,
  Nes = 15,
  AmstradCpc = 16,
  ZxSpectrum = 17,
  NeoGeoPocket = 18,
  VirtualBoy = 19,
  Intellivision = 20,
  Odyssey2 = 21,
  Thomson = 22,
  GameBoyAdvance = 23,
  CccCartridge = 24,
  Memotech = 25,
  SamCoupe = 26,
  WonderSwan = 27,
  BbcMicro = 28,
};
inline constexpr int kSystemTypeCount = 29;

constexpr int typeNumber(SystemType t) { return static_cast<int>(t); }

// The word the miss and have summaries count in.
enum class ReportNoun : uint8_t { Roms, Images, ImagesWhenHave };

// What the system type changes outside its format check and listing line.
struct SystemTraits {
  const char* extensions;      // default image extensions
  uint8_t nameOffset;          // where the canonical name starts in an entry string
  bool secondCrc;              // entries carry a second CRC (another byte or bit order)
  bool nameGroups;             // names carry <...> and {...} groups that reports leave out
  bool copierHeaderByCheck;    // a 512-byte copier header shows only by the format check
  uint16_t crcSkip;            // leading header bytes the image CRC leaves out
  ReportNoun noun;
};

// One row per type, in type order.
inline constexpr std::array<SystemTraits, kSystemTypeCount> kSystemTraits = {{
    {".bin.smd.md.32x.1", 9, false, false, true, 0, ReportNoun::Roms},                       // 0
    {".bin.a26", 9, false, false, false, 0, ReportNoun::Roms},                               // 1
    {".sms.sg.sc", 9, false, false, true, 0, ReportNoun::Roms},                              // 2
    {".v64.z64.n64.rom.jap.usa.pal", 18, true, true, false, 0, ReportNoun::Roms},            // 3
    {".gb.sgb.gbc.cgb.boy", 9, false, false, true, 0, ReportNoun::Roms},                     // 4
    {".gg", 9, false, false, true, 0, ReportNoun::Roms},                                     // 5
    {".pce.sgx.tgx.csc", 18, true, false, true, 0, ReportNoun::Roms},                        // 6
    {".smc.fig.058.078.sfc.swc.048.1", 10, false, false, false, 0, ReportNoun::Roms},        // 7
    {".lyx.lnx.o", 9, false, false, false, 64, ReportNoun::Roms},                            // 8
    {".a52.bin.o", 9, false, false, false, 0, ReportNoun::Roms},                             // 9
    {".a78", 9, false, true, false, 128, ReportNoun::Roms},                                  // 10
    {".rom.col", 9, false, false, false, 0, ReportNoun::Roms},                               // 11
    {".jag.bin.rom.abs", 9, false, false, true, 0, ReportNoun::Roms},                        // 12
    {".tap.dsk.ta1.ta2.ta3.ta4.ta5.ta6.ta7.ta8.ta9.t10.orc", 9, false, false, false, 0,
     ReportNoun::Images},                                                                    // 13
    {".vec.vex.gam.bin", 9, false, false, false, 0, ReportNoun::Roms},                       // 14
    {".nes", 9, false, false, false, 16, ReportNoun::Roms},                                  // 15
    {".dsk.cpr", 9, false, false, false, 0, ReportNoun::Images},                             // 16
    {".tap.slt.z80.sna", 9, false, false, false, 0, ReportNoun::Images},                     // 17
    {".ngp.npc.ngc", 9, false, false, false, 0, ReportNoun::Roms},                           // 18
    {".vb", 9, false, false, false, 0, ReportNoun::Roms},                                    // 19
    {".bin.int", 9, false, false, false, 0, ReportNoun::Roms},                               // 20
    {".bin.od2", 9, false, false, false, 0, ReportNoun::Roms},                               // 21
    {".k7", 9, false, false, false, 0, ReportNoun::ImagesWhenHave},                          // 22
    {".gba.agb.bin", 9, false, false, false, 0, ReportNoun::Roms},                           // 23
    {".rom.ccc", 9, false, false, false, 0, ReportNoun::Roms},                               // 24
    {".mtb.mtx", 9, false, false, false, 0, ReportNoun::Images},                             // 25
    {".dsk.sad.sdf", 9, false, false, false, 0, ReportNoun::Images},                         // 26
    {".ws.wsc", 9, false, false, false, 0, ReportNoun::Roms},                                // 27
    {".rom.bbc", 9, false, false, false, 0, ReportNoun::Roms},                               // 28
}};

// The row of a number outside the table: no extensions, no special rules.
inline constexpr SystemTraits kNoTraits = {"", 9, false, false, false, 0, ReportNoun::Roms};

constexpr const SystemTraits& traitsOf(SystemType t) {
  const int n = typeNumber(t);
  return n >= 0 && n < kSystemTypeCount ? kSystemTraits[n] : kNoTraits;
}

struct SystemDescriptor {
  const char* programName;  // banner, usage, "<name>.db", "_noscan.<name>"
  const char* version;
  SystemType type;
  const char* displayName;
  const char* shortTag;  // prefix of logs and directories, "[<tag>]" section

  constexpr const SystemTraits& traits() const { return traitsOf(type); }
  constexpr bool is(SystemType t) const { return type == t; }
  const char* defaultExtensions() const { return traits().extensions; }
  // "GG" + suffix: "GGLog", "GGRen", ...
  std::string tagged(const char* suffix) const { return std::string(shortTag) + suffix; }
  // The state file beside the executable: "<name>.db".
  std::string databaseFileName() const { return std::string(programName) + ".db"; }
  // A type's images are never identified by an archive's directory CRC
  // when their CRC leaves a header out or is formed otherwise.
  constexpr bool identifiesByDirectoryCrc() const { return !is(SystemType::Snes) && traits().crcSkip == 0; }
};

inline constexpr SystemDescriptor kGameGear{"ZarnGG", "0.999.4 BETA", SystemType::GameGear, "Sega Game Gear", "GG"};

// The same descriptor set to another system type (tests reach the other
// types' branches through it).
constexpr SystemDescriptor withSystemType(SystemDescriptor d, SystemType type) {
  d.type = type;
  return d;
}
constexpr SystemDescriptor withSystemType(SystemDescriptor d, int type) {
  return withSystemType(d, static_cast<SystemType>(type));
}

}  // namespace zarn
