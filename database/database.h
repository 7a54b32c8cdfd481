// The built-in table: parse, lookups, names, statistics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/system.h"

namespace zarn {

// The table of known dumps and what the run knows of each entry.
struct Database {
  SystemType type = SystemType::GameGear;  // the entry layout and lookup rules
  std::span<const char* const> entries;    // entry strings, table order
  std::vector<uint32_t> entryCrc;
  std::vector<uint32_t> entryCrc2;  // entries with a second CRC
  std::vector<int8_t> haveCount;    // copies known, this run and earlier (saturating)
  std::vector<int8_t> foundThisRun;
  uint32_t xorKey = 0;
  int size() const { return static_cast<int>(entries.size()); }
};

// Points the table at `entries` of a build of `type` and parses it: CRC
// columns filled, counters cleared.
void parseTable(Database& db, SystemType type, std::span<const char* const> entries);

// Entry numbers, or -1.
int lookupCrc(const Database& db, uint32_t crc);
int lookupCrcText(const Database& db, const char* text, int first);
int lookupCrcPrefix(const Database& db, const char* text, int first);

uint32_t decodeBase85(const char* text);
// Five base-85 digits, most significant first, padded with '0'.
std::string encodeBase85(uint32_t value);
inline constexpr char kBase85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ,.<>?;':[]{}-_=+)(^%$#!";

// The stored name (from the name offset, groups kept).
std::string_view entryName(const Database& db, int entry);
// The name as reports show it and patterns match it.
std::string cleanEntryName(const Database& db, int entry);

// The statistics line.
void printDatabaseStats(const Database& db, std::FILE* out);

// Reads the leading hexadecimal digits of at most `max` characters.
uint32_t readHex(const char* text, size_t max);

}  // namespace zarn
