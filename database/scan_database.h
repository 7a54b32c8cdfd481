// The scanned-image database file (ZarnGG.db) and the have-list reader.
//
// ZarnGG.db, beside the executable, all numbers big-endian:
//   0  "ZARN"
//   4  system type (only the byte at offset 7 is checked)
//   8  one record per entry with a copy, in entry order: its entryCrc;
//      type 7 adds the four characters at positions 5..8 of the entry text.
// Records run to the end of the file; a trailing fragment is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/context.h"

namespace zarn {

// Name of the file beside the executable: the program name and ".db".
std::string scanDatabaseName(const RunContext& ctx);

// Fills haveCount from ZarnGG.db; false when the file was not read.
bool readScanDatabase(RunContext& ctx);
// Fills haveCount from the start directory's have list.
void readHaveList(RunContext& ctx);

// Appends the header "ZARN" and the system type to `out`.
void appendScanDatabaseHeader(const RunContext& ctx, std::vector<uint8_t>& out);
// Appends the record of `entry` to `out`.
void appendScanDatabaseRecord(const RunContext& ctx, int entry, std::vector<uint8_t>& out);

}  // namespace zarn
