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
#include <cstdio>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/system.h"
#include "config/log.h"
#include "database/database.h"

namespace zarn {

// Parses the built-in table (or takes the DAT's, when there is one), then
// fills the counters from the state file (ZarnGG.db; for a DAT,
// ZarnGG-<DAT file stem>.db) or, failing that, the start directory's have
// list.
void loadDatabase(Database& db, const SystemDescriptor& system, const RunOptions& opt,
                  const LogOpener& logs, std::FILE* out, std::shared_ptr<const DatTable> dat = nullptr);

// Fills haveCount from the state file; false when the file was not read.
bool readScanDatabase(Database& db, const SystemDescriptor& system, const RunOptions& opt,
                      const LogOpener& logs, std::FILE* out);
// Fills haveCount from the start directory's have list.
void readHaveList(Database& db, const SystemDescriptor& system, const LogOpener& logs);

// The file's bytes for the entries with a copy: header, then the records.
std::vector<uint8_t> encodeScanDatabase(const Database& db);

}  // namespace zarn
