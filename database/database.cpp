/*
 * Holds the table of known dumps and answers lookups on it. parseTable, or useDatTable for a DAT,
 * fills the CRC columns from the entry strings, and buildIndex then sorts them into (value, entry)
 * pairs. lookupCrc searches those pairs by value, while the text lookups compare leading
 * characters: through the index for lowercase hexadecimal texts, by linear scan otherwise. Each
 * lookup returns an entry number or -1, and a nonzero xorKey gives some misses a second try with
 * the value XORed by the key.
 */
#include "database/database.h"

#include <algorithm>
#include <cstring>

#include "database/dat_table.h"
#include "platform/ascii.h"

namespace zarn {

namespace {

// First eight characters equal (an entry shorter than eight matches nothing).
bool sameColumn(const char* entry, const char* text) {
  return std::strncmp(entry, text, 8) == 0 && std::strlen(text) >= 8 && std::strlen(entry) >= 8;
}

// The lowest entry of at least `first` listed under `value`, or -1.
int lowestFrom(const std::vector<std::pair<uint32_t, int>>& index, uint32_t value, int first) {
  // Pairs compare by value and then by entry, so the first pair not below (value, first) is the
  // lowest entry of at least `first` with that value, if its value still equals `value`.
  auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(value, first));
  return it != index.end() && it->first == value ? it->second : -1;
}

// Eight lowercase hexadecimal digits, as entries write a CRC.
bool isHexText(const char* text) {
  for (int i = 0; i < 8; ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return true;
}

std::vector<std::pair<uint32_t, int>> sortedIndex(const std::vector<uint32_t>& values) {
  std::vector<std::pair<uint32_t, int>> index(values.size());
  for (size_t i = 0; i < values.size(); ++i) index[i] = {values[i], static_cast<int>(i)};
  std::sort(index.begin(), index.end());
  return index;
}

// Rebuilds the whole index from entryCrc and entryCrc2, so it must run after both are filled.
void buildIndex(Database& db) {
  CrcIndex& x = db.index;
  x = CrcIndex{};
  x.byCrc = sortedIndex(db.entryCrc);
  // A second column of zeros (a table parsed for a type without one) is
  // not indexed: it answers the value 0 alone, with entry 0.
  if (std::any_of(db.entryCrc2.begin(), db.entryCrc2.end(), [](uint32_t v) { return v != 0; }))
    x.byCrc2 = sortedIndex(db.entryCrc2);
  for (int i = 0; i < db.size(); ++i) {
    const char* e = db.entries[i];
    if (std::strlen(e) >= 8 && isHexText(e)) {
      x.byText.push_back({db.entryCrc[i], i});
    } else {
      x.everyTextHex = false;
      x.otherTexts.push_back(i);
    }
  }
  // When every entry is hexadecimal, byText would hold the same pairs as byCrc, so it is freed and
  // matchFirstColumn searches byCrc instead.
  if (x.everyTextHex) {
    x.byText.clear();
    x.byText.shrink_to_fit();
  } else {
    std::sort(x.byText.begin(), x.byText.end());
  }
}

// The lowest entry from `first` whose first eight characters equal the
// text's: found by value for a hexadecimal text, else among the entries
// that are not.
int matchFirstColumn(const DumpTable& db, const char* text, int first) {
  const CrcIndex& x = db.index;
  // Eight lowercase hex digits map to exactly one value, so a hexadecimal text can equal only a
  // hexadecimal entry, found by value; any other text is compared only with the entries in
  // otherTexts.
  if (std::strlen(text) >= 8 && isHexText(text))
    return lowestFrom(x.everyTextHex ? x.byCrc : x.byText, readHex(text, 8), first);
  for (int i : x.otherTexts)
    if (i >= first && sameColumn(db.entries[i], text)) return i;
  return -1;
}

// The text's CRC combined with the key, as eight lowercase digits.
std::string keyed(const DumpTable& db, const char* text) {
  // Nine bytes hold eight digits and the terminator; "f397f041" with key 0x0badf00d becomes
  // "f83a004c".
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(readHex(text, 8) ^ db.xorKey));
  return buf;
}

int lookupFirstColumnWithKey(const DumpTable& db, const char* text, int first) {
  if (std::strlen(text) < 8) return -1;
  int hit = matchFirstColumn(db, text, first);
  // The plain match is tried first, so an entry whose own CRC equals the text wins over one
  // reached through the key.
  if (hit < 0 && db.xorKey != 0) hit = matchFirstColumn(db, keyed(db, text).c_str(), first);
  return hit;
}

}  // namespace

uint32_t readHex(const char* text, size_t max) {
  uint32_t v = 0;
  // Reading stops at `max` characters, at the terminator or at the first non-digit: "3e549b7a
  // Aerial" with max 8 gives 0x3e549b7a, and "12g4" gives 0x12.
  for (size_t i = 0; i < max && text[i]; ++i) {
    int d = hexDigitValue(text[i]);
    if (d < 0) break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

void parseTable(Database& db, SystemType type, std::span<const char* const> entries) {
  db.type = type;
  db.entries = entries;
  const size_t n = entries.size();
  db.entryCrc.assign(n, 0);
  db.entryCrc2.assign(n, 0);
  db.tallies.haveCount.assign(n, 0);
  db.tallies.foundThisRun.assign(n, 0);
  const bool secondCrc = traitsOf(type).secondCrc;
  for (size_t i = 0; i < n; ++i) {
    const char* e = entries[i];
    if (type == SystemType::Snes) {
      db.entryCrc[i] = decodeBase85(e);
    } else {
      db.entryCrc[i] = readHex(e, 8);
      // The second CRC starts at offset 9, after the first column and a separator; an entry of
      // nine characters or fewer keeps 0 there.
      if (secondCrc && std::strlen(e) > 9) db.entryCrc2[i] = readHex(e + 9, 8);
    }
  }
  db.entrySize.clear();
  db.dat.reset();
  buildIndex(db);
}

void useDatTable(Database& db, SystemType type, std::shared_ptr<const DatTable> dat) {
  // parseTable clears entrySize and dat, so both are set only after it; the span points into the
  // DatTable, which db.dat then keeps alive.
  parseTable(db, type, std::span<const char* const>(dat->entries.data(), dat->entries.size()));
  db.entrySize = dat->sizes;
  db.dat = std::move(dat);
}

std::string tableName(const DumpTable& db, const SystemDescriptor& system) {
  if (!db.dat) return system.displayName;
  const DatHeader& h = db.dat->header;
  return !h.name.empty() ? h.name : !h.description.empty() ? h.description : db.dat->stem;
}

std::string tableVersion(const DumpTable& db, const SystemDescriptor& system) {
  if (!db.dat) return system.version;
  return db.dat->header.version.empty() ? "no version" : db.dat->header.version;
}

std::string stateFileName(const DumpTable& db, const SystemDescriptor& system) {
  if (!db.dat) return system.databaseFileName();
  return std::string(system.programName) + "-" + db.dat->stem + ".db";
}

int lookupCrc(const DumpTable& db, uint32_t crc) {
  int hit = lowestFrom(db.index.byCrc, crc, 0);
  if (hit < 0 && traitsOf(db.type).secondCrc)
    hit = !db.index.byCrc2.empty() ? lowestFrom(db.index.byCrc2, crc, 0) : crc == 0 && db.size() > 0 ? 0 : -1;
  if (hit < 0 && db.xorKey != 0) hit = lowestFrom(db.index.byCrc, crc ^ db.xorKey, 0);
  return hit;
}

int lookupCrcText(const DumpTable& db, const char* text, int first) {
  if (!text || first < 0 || first >= db.size()) return -1;
  const int n = db.size();
  if (db.type == SystemType::Snes) {
    if (std::strlen(text) < 9) return -1;
    for (int i = first; i < n; ++i)
      if (std::strncmp(db.entries[i], text, 9) == 0) return i;
    return -1;
  }
  if (traitsOf(db.type).secondCrc) {
    if (std::strlen(text) < 8) return -1;
    for (int i = first; i < n; ++i) {
      const char* e = db.entries[i];
      // The length check keeps the second-column compare within entries long enough to have one.
      if (sameColumn(e, text) || (std::strlen(e) >= 17 && std::strncmp(e + 9, text, 8) == 0)) return i;
    }
    return -1;
  }
  return lookupFirstColumnWithKey(db, text, first);
}

int lookupCrcPrefix(const DumpTable& db, const char* text, int first) {
  if (!text || first < 0 || first >= db.size()) return -1;
  if (db.type == SystemType::Snes) {
    // A Snes prefix is the five base-85 digits alone, so "00010ffff" matches an entry starting
    // "00010" whatever follows.
    if (std::strlen(text) < 5) return -1;
    for (int i = first; i < db.size(); ++i)
      if (std::strncmp(db.entries[i], text, 5) == 0) return i;
    return -1;
  }
  return lookupFirstColumnWithKey(db, text, first);
}

uint32_t decodeBase85(const char* text) {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    // The terminator is kept out of strchr, which would find the alphabet's own terminator. A
    // character outside the alphabet adds digit 0, and the terminator counts as one zero digit
    // before the loop stops, so "1" decodes to 85.
    if (c != '\0') {
      const char* at = std::strchr(kBase85Alphabet, c);
      if (at) digit = static_cast<uint32_t>(at - kBase85Alphabet);
    }
    v = v * 85u + digit;
    if (c == '\0') break;  // a short text: no digits beyond its end
  }
  return v;
}

std::string encodeBase85(uint32_t value) {
  std::string s = "00000";
  int pos = 4;
  // Five digits hold any 32-bit value, since 85 to the fifth is 4437053125; 84 gives "0000!", the
  // alphabet's last character.
  do {
    s[pos--] = kBase85Alphabet[value % 85];
    value /= 85;
  } while (value != 0 && pos >= 0);
  return s;
}

std::string_view entryName(const DumpTable& db, int entry) {
  std::string_view e = db.entries[entry];
  const size_t off = traitsOf(db.type).nameOffset;
  return off < e.size() ? e.substr(off) : std::string_view();
}

std::string cleanEntryName(const DumpTable& db, int entry) {
  std::string_view name = entryName(db, entry);
  if (!traitsOf(db.type).nameGroups) return std::string(name);
  std::string out;
  bool inGroup = false;
  // Text from an opening '<' or '{' through the next '>' or '}' is dropped without nesting. The
  // spaces beside it stay, and an unclosed group drops the rest.
  for (char c : name) {
    if (!inGroup && (c == '<' || c == '{')) {
      inGroup = true;
    } else if (inGroup) {
      if (c == '>' || c == '}') inGroup = false;
    } else {
      out += c;
    }
  }
  return out;
}

void printDatabaseStats(const DumpTable& db, std::FILE* out) {
  int redumps = 0, hacks = 0, bad = 0, unclassed = 0;
  for (int i = 0; i < db.size(); ++i) {
    std::string_view n = entryName(db, i);
    // Each test adds 0 or 1, so an entry counts at most once per category but may count in
    // several.
    auto has = [&](const char* s) { return n.find(s) != std::string_view::npos; };
    redumps += has("[!]");
    hacks += has("[h") || has("[t") || has("Hack)");
    bad += has("[b") || has("[o");
    unclassed += has("ZZZ_");
  }
  char part[40] = "";
  if (unclassed) std::snprintf(part, sizeof part, " (%d unclassed)", unclassed);
  std::fprintf(out, "\nStats: %d entries%s, %d redumps, %d hacks/trainers, %d bad/overdumps\n", db.size(),
               part, redumps, hacks, bad);
}

}  // namespace zarn
