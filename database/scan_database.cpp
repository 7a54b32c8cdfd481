/*
 * Reads and writes the state file of held entries and reads the have list; both readers fill
 * haveCount. loadDatabase builds the table, tries readScanDatabase, and falls back to readHaveList
 * only when the state file was not read. Records name entries by CRC, and type 7 records also
 * carry four characters of the entry text: appendRecord writes them and recordEntry uses them to
 * find the entry again. Both readers set a held entry's count to 1, not to its number of copies.
 */
#include "database/scan_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>

#include "base/bytes.h"
#include "base/text_lines.h"
#include "database/builtin_table.h"

namespace zarn {

namespace {

constexpr char kMagic[4] = {'Z', 'A', 'R', 'N'};

// Type 7 (Snes) records take eight bytes, all others four.
size_t recordSize(SystemType type) { return type == SystemType::Snes ? 8 : 4; }

// Returns the entry index, or a negative value when no entry matches; the caller skips those
// records.
int recordEntry(const Database& db, const uint8_t* rec) {
  const uint32_t crc = bigEndian32(rec);
  if (db.type != SystemType::Snes) return lookupCrc(db, crc);
  // For type 7, the CRC as five base-85 digits plus the four stored characters rebuilds the
  // entry's leading text, e.g. 00010 plus abcd.
  std::string text = encodeBase85(crc);
  text.append(reinterpret_cast<const char*>(rec + 4), 4);
  // A NUL among the stored characters shortens the text; it then names nothing.
  return lookupCrcText(db, text.c_str(), 0);
}

void appendRecord(const Database& db, int entry, std::vector<uint8_t>& out) {
  appendBigEndian32(out, db.entryCrc[entry]);
  if (db.type != SystemType::Snes) return;
  const char* text = db.entries[entry];
  const size_t len = std::strlen(text);
  // Positions 5..8 follow the five base-85 digits; an entry shorter than nine characters is padded
  // with zero bytes.
  for (size_t i = 5; i < 9; ++i) out.push_back(i < len ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace

void loadDatabase(Database& db, const SystemDescriptor& system, const RunOptions& opt,
                  const LogOpener& logs, std::FILE* out, std::shared_ptr<const DatTable> dat) {
  if (dat)
    useDatTable(db, system.type, std::move(dat));
  else
    parseTable(db, system.type, builtinTable());
  if (readScanDatabase(db, system, opt, logs, out)) {
    // Quiet or export mode hides this notice, but not the reader's Unable to open message.
    if (!opt.quietMode && !opt.exportMode)
      std::fprintf(out, "Found %s, Ignoring %s\n", stateFileName(db, system).c_str(),
                   system.tagged("Have").c_str());
  } else {
    // A missing file, a bad header and NODB all lead here.
    readHaveList(db, system, logs);
  }
}

bool readScanDatabase(Database& db, const SystemDescriptor& system, const RunOptions& opt,
                      const LogOpener& logs, std::FILE* out) {
  const std::string name = stateFileName(db, system);
  if (opt.noDatabase) {
    if (!opt.quietMode) std::fprintf(out, "NODB specified, ignoring %s\n", name.c_str());
    return false;
  }
  std::FILE* f = logs.open(name, "rb");
  if (!f) {
    std::fprintf(out, "Unable to open %s\n", name.c_str());
    return false;
  }
  uint8_t header[8];
  // Bytes 4 to 6 of the header are not checked: only the magic, and byte 7 against the low byte of
  // the type number.
  if (std::fread(header, 1, sizeof header, f) != sizeof header ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
      header[7] != static_cast<uint8_t>(typeNumber(system.type))) {
    std::fclose(f);
    return false;
  }
  const size_t size = recordSize(db.type);
  uint8_t rec[8];
  // A short read ends the loop, so a trailing fragment smaller than one record is dropped; rec
  // fits either record size.
  while (std::fread(rec, 1, size, f) == size) {
    const int entry = recordEntry(db, rec);
    // Only presence is recorded: a record that appears twice still gives 1.
    if (entry >= 0) db.tallies.haveCount[entry] = 1;
  }
  std::fclose(f);
  return true;
}

void readHaveList(Database& db, const SystemDescriptor& system, const LogOpener& logs) {
  std::FILE* f = logs.open(system.tagged("Have"), "r");
  if (!f) return;
  skipByteOrderMark(f);
  std::vector<std::string> names;
  names.reserve(db.size());
  // byName's keys are views into these strings, so names must outlive the map.
  for (int i = 0; i < db.size(); ++i) names.push_back(cleanEntryName(db, i));
  // The entries of each name, in entry order: a line finds the first from
  // the search start without a pass over the table.
  std::unordered_map<std::string_view, std::vector<int>> byName;
  byName.reserve(names.size());
  for (int i = 0; i < db.size(); ++i) byName[names[i]].push_back(i);

  int start = 0;
  std::string line;
  while (readLinePiece(f, line)) {
    // Lines that start with a space, a control byte or a byte of 0x80 or above (negative as signed
    // char) are skipped, so the have list's spaced summary never matches.
    if (static_cast<signed char>(line[0]) <= 32) continue;
    // The line break counts toward the length: Z followed by a break is skipped, while AB followed
    // by one is read as AB.
    if (line.size() <= 2) continue;
    // The line break goes; a last line without one keeps its last character.
    if (line.back() == '\n') line.pop_back();
    const auto it = byName.find(line);
    if (it == byName.end()) continue;
    // Finds the first entry of that name at or after the last match. start becomes the match
    // itself, not the index past it, so a repeated line finds the same entry again, while a name
    // whose entries all lie before the last match is skipped: Zoop (433) followed by 5 In 1 Funpak
    // (0) marks only 433.
    const auto at = std::lower_bound(it->second.begin(), it->second.end(), start);
    if (at == it->second.end()) continue;
    db.tallies.haveCount[*at] = 1;
    start = *at;
  }
  std::fclose(f);
}

std::vector<uint8_t> encodeScanDatabase(const Database& db) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  // The type is written as a full 32-bit value, though the reader checks only its last byte.
  appendBigEndian32(out, static_cast<uint32_t>(typeNumber(db.type)));
  for (int i = 0; i < db.size(); ++i)
    if (db.tallies.haveCount[i] != 0) appendRecord(db, i, out);
  return out;
}

}  // namespace zarn
