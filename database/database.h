// The table of known dumps (built in or from a DAT) and the run's tallies:
// parse, lookups, names, statistics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/system.h"

namespace zarn {

struct DatTable;

// Entry numbers by CRC value, lowest first within a value: pairs sorted by
// (value, entry).
struct CrcIndex {
  std::vector<std::pair<uint32_t, int>> byCrc;   // entryCrc
  std::vector<std::pair<uint32_t, int>> byCrc2;  // entryCrc2, unless every value is 0
  // Texts: the entries whose first eight characters are lowercase
  // hexadecimal digits match a text by their value (byCrc serves when that
  // is every entry); the others are compared one by one.
  bool everyTextHex = true;
  std::vector<std::pair<uint32_t, int>> byText;
  std::vector<int> otherTexts;
};

// The table of known dumps: read-only once loaded. The read-ahead's thread
// reads it (through the intake's rules) while the main thread counts.
struct DumpTable {
  SystemType type = SystemType::GameGear;  // the entry layout and lookup rules
  std::span<const char* const> entries;    // entry strings, table order
  std::vector<uint32_t> entryCrc;
  std::vector<uint32_t> entryCrc2;  // entries with a second CRC
  std::vector<uint32_t> entrySize;  // a DAT's sizes (0: none given); empty for the built-in table
  CrcIndex index;
  uint32_t xorKey = 0;
  std::shared_ptr<const DatTable> dat;  // the DAT the entries come from; null for the built-in table

  int size() const { return static_cast<int>(entries.size()); }
};

// What the run knows of each entry of the table: the main thread's alone.
struct Tallies {
  std::vector<int8_t> haveCount;  // copies known, this run and earlier (saturating)
  std::vector<int8_t> foundThisRun;
};

// A run's table and its tallies. Code that only looks up or names entries
// takes the DumpTable; what counts takes the Database.
struct Database : DumpTable {
  Tallies tallies;
};

// Points the table at `entries` of a build of `type` and parses it: CRC
// columns filled, index built, counters cleared.
void parseTable(Database& db, SystemType type, std::span<const char* const> entries);
// The table of a DAT in place of the built-in one.
void useDatTable(Database& db, SystemType type, std::shared_ptr<const DatTable> dat);

// An image of `length` bytes fits entry `entry` when the table gives no
// size for it or the same size.
inline bool sizeFits(const DumpTable& db, int entry, uint64_t length) {
  return db.entrySize.empty() || db.entrySize[entry] == 0 || db.entrySize[entry] == length;
}

// The bytes of an image of `length` that its CRC covers: a type's CRC may
// leave a header out.
inline uint64_t crcCoveredLength(SystemType type, uint64_t length) {
  const uint64_t skip = traitsOf(type).crcSkip;
  return length > skip ? length - skip : 0;
}

// The name and version that reports give the table: the DAT header's, or
// the system's own for the built-in table.
std::string tableName(const DumpTable& db, const SystemDescriptor& system);
std::string tableVersion(const DumpTable& db, const SystemDescriptor& system);
// The state file beside the executable: "<program>.db" for the built-in
// table, "<program>-<DAT file stem>.db" for a DAT.
std::string stateFileName(const DumpTable& db, const SystemDescriptor& system);

// Entry numbers, or -1.
int lookupCrc(const DumpTable& db, uint32_t crc);
int lookupCrcText(const DumpTable& db, const char* text, int first);
int lookupCrcPrefix(const DumpTable& db, const char* text, int first);

uint32_t decodeBase85(const char* text);
// Five base-85 digits, most significant first, padded with '0'.
std::string encodeBase85(uint32_t value);
inline constexpr char kBase85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ,.<>?;':[]{}-_=+)(^%$#!";

// The stored name (from the name offset, groups kept).
std::string_view entryName(const DumpTable& db, int entry);
// The name as reports show it and patterns match it.
std::string cleanEntryName(const DumpTable& db, int entry);

// The statistics line.
void printDatabaseStats(const DumpTable& db, std::FILE* out);

// Reads the leading hexadecimal digits of at most `max` characters.
uint32_t readHex(const char* text, size_t max);

}  // namespace zarn
