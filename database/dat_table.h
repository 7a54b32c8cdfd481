// A table of known dumps made from a DAT: one entry per ROM that has a CRC,
// in DAT order, each an entry string of the built-in table's layout
// ("crc8 name"; types with a second CRC column repeat the CRC there) that
// the table owns, with the ROM's size and what a fixdat needs.
//
// An entry's name is its game's name (else its description, else its
// comment) when the game has one ROM, else the ROM's name without its
// extension. Left out, and counted by reason: a ROM with a nodump status,
// one without CRC, one larger than any accepted image, one without any
// name, and one whose CRC an earlier entry has (the first entry wins).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/system.h"
#include "dat/dat.h"
#include "platform/disk.h"

namespace zarn {

// What a table may hold; beyond it the DAT is refused with an error that
// names the limit.
struct DatTableLimits {
  size_t maxEntries = 150000;
  size_t maxTextBytes = 16u << 20;  // every name and ROM name kept
};

struct DatTable {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  DatHeader header;
  std::string file;  // the DAT as messages name it
  std::string stem;  // its file name without the last extension
  size_t nameOffset = 9;  // where an entry string's name begins

  std::vector<const char*> entries;  // entry strings, into `text`
  std::vector<uint32_t> sizes;       // bytes; 0 when the DAT gives none
  // What a fixdat gives of each entry, kept small: a name the entry's own
  // name already holds is not kept again, hashes are kept as bytes.
  enum RomFlags : uint8_t { kNameIsSuffix = 1, kMd5 = 2, kSha1 = 4 };
  struct Rom {
    uint32_t game;    // index into `games`
    uint32_t name;    // offset into `text` (with kNameIsSuffix: what follows the entry's name), or kNone
    uint32_t hashes;  // offset into `hashes`: the MD5's 16 bytes, then the SHA-1's 20, as present
    uint8_t flags;
  };
  std::vector<Rom> roms;  // one per entry
  struct Game {
    uint32_t name;         // offset into `text`; kNone: the name of its first entry
    uint32_t description;  // kNone: its name
    uint32_t firstEntry;
  };
  std::vector<Game> games;     // the games that gave an entry
  std::vector<char> text;      // every string, each ending in a NUL
  std::vector<uint8_t> hashes;

  // Entries left out, by reason.
  struct LeftOut {
    uint64_t nodump = 0, noCrc = 0, tooLarge = 0, noName = 0, repeatedCrc = 0;
  } leftOut;

  std::string entryName(int entry) const { return std::string(entries[entry] + nameOffset); }
  std::string gameName(uint32_t game) const;
  std::string gameDescription(uint32_t game) const;
  std::string romName(int entry) const;  // empty when the DAT gives none
  std::string md5(int entry) const;      // lowercase hexadecimal; empty when none
  std::string sha1(int entry) const;
};

struct DatTableLoad {
  std::shared_ptr<const DatTable> table;  // null when the DAT was refused
  std::string failure;                    // then the line that says why (no line break)
};

// Reads the DAT at `path` (native; `shown` in messages) into a table for a
// build of `type`. A type whose entries are keyed otherwise (7, the SNES
// base-85 key with its checksum) cannot take a DAT.
DatTableLoad loadDatTable(Disk& disk, const std::string& path, const std::string& shown, SystemType type,
                          const DatLimits& limits = DatLimits{}, const DatTableLimits& tableLimits = DatTableLimits{});

// The lines that count the entries left out, one per reason that has any:
// "<n> entries of <file> left out: <reason>".
std::vector<std::string> leftOutLines(const DatTable& table);

}  // namespace zarn
