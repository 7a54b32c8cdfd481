// The built-in table: parse, lookups, names, statistics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/context.h"

namespace zarn {

// Points the context's table at `entries` and parses it: CRC columns filled,
// counters cleared.
void parseTable(RunContext& ctx, std::span<const char* const> entries);

// Parses the built-in table, then fills the counters from the scanned-image
// database file or, failing that, the have list. Always succeeds here.
bool loadDatabase(RunContext& ctx);

int lookupCrc(const RunContext& ctx, uint32_t crc);
int lookupCrcText(const RunContext& ctx, const char* text, int first);
int lookupCrcPrefix(const RunContext& ctx, const char* text, int first);

uint32_t decodeBase85(const char* text);
// Five base-85 digits, most significant first, padded with '0'.
std::string encodeBase85(uint32_t value);
inline constexpr char kBase85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ,.<>?;':[]{}-_=+)(^%$#!";

// The stored name (from the name offset, groups kept).
std::string_view entryName(const RunContext& ctx, int entry);
// The name as reports show it and patterns match it.
std::string cleanEntryName(const RunContext& ctx, int entry);

void printDatabaseStats(const RunContext& ctx);

// Reads the leading hexadecimal digits of at most `max` characters.
uint32_t readHex(const char* text, size_t max);

}  // namespace zarn
