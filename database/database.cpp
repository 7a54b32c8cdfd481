#include "database/database.h"

#include <cstring>


namespace zarn {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// First eight characters equal (an entry shorter than eight matches nothing).
bool sameColumn(const char* entry, const char* text) {
  return std::strncmp(entry, text, 8) == 0 && std::strlen(text) >= 8 && std::strlen(entry) >= 8;
}

int matchFirstColumn(const Database& db, const char* text, int first) {
  const int n = db.size();
  for (int i = first; i < n; ++i)
    if (sameColumn(db.entries[i], text)) return i;
  return -1;
}

// The text's CRC combined with the key, as eight lowercase digits.
std::string keyed(const Database& db, const char* text) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(readHex(text, 8) ^ db.xorKey));
  return buf;
}

int lookupFirstColumnWithKey(const Database& db, const char* text, int first) {
  if (std::strlen(text) < 8) return -1;
  int hit = matchFirstColumn(db, text, first);
  if (hit < 0 && db.xorKey != 0) hit = matchFirstColumn(db, keyed(db, text).c_str(), first);
  return hit;
}

}  // namespace

uint32_t readHex(const char* text, size_t max) {
  uint32_t v = 0;
  for (size_t i = 0; i < max && text[i]; ++i) {
    int d = hexDigit(text[i]);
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
  db.haveCount.assign(n, 0);
  db.foundThisRun.assign(n, 0);
  const bool secondCrc = traitsOf(type).secondCrc;
  for (size_t i = 0; i < n; ++i) {
    const char* e = entries[i];
    if (type == SystemType::Snes) {
      db.entryCrc[i] = decodeBase85(e);
    } else {
      db.entryCrc[i] = readHex(e, 8);
      if (secondCrc && std::strlen(e) > 9) db.entryCrc2[i] = readHex(e + 9, 8);
    }
  }
}

int lookupCrc(const Database& db, uint32_t crc) {
  const int n = db.size();
  for (int i = 0; i < n; ++i)
    if (db.entryCrc[i] == crc) return i;
  if (traitsOf(db.type).secondCrc)
    for (int i = 0; i < n; ++i)
      if (db.entryCrc2[i] == crc) return i;
  if (db.xorKey != 0)
    for (int i = 0; i < n; ++i)
      if (db.entryCrc[i] == (crc ^ db.xorKey)) return i;
  return -1;
}

int lookupCrcText(const Database& db, const char* text, int first) {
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
      if (sameColumn(e, text) || (std::strlen(e) >= 17 && std::strncmp(e + 9, text, 8) == 0)) return i;
    }
    return -1;
  }
  return lookupFirstColumnWithKey(db, text, first);
}

int lookupCrcPrefix(const Database& db, const char* text, int first) {
  if (!text || first < 0 || first >= db.size()) return -1;
  if (db.type == SystemType::Snes) {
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
  do {
    s[pos--] = kBase85Alphabet[value % 85];
    value /= 85;
  } while (value != 0 && pos >= 0);
  return s;
}

std::string_view entryName(const Database& db, int entry) {
  std::string_view e = db.entries[entry];
  const size_t off = traitsOf(db.type).nameOffset;
  return off < e.size() ? e.substr(off) : std::string_view();
}

std::string cleanEntryName(const Database& db, int entry) {
  std::string_view name = entryName(db, entry);
  if (!traitsOf(db.type).nameGroups) return std::string(name);
  std::string out;
  bool inGroup = false;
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

void printDatabaseStats(const Database& db, std::FILE* out) {
  int redumps = 0, hacks = 0, bad = 0, unclassed = 0;
  for (int i = 0; i < db.size(); ++i) {
    std::string_view n = entryName(db, i);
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
