#include "database/database.h"

#include <cstring>

#include "database/builtin_table.h"
#include "database/scan_database.h"

namespace zarn {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hasSecondColumn(int type) { return type == 3 || type == 6; }

// First eight characters equal (an entry shorter than eight matches nothing).
bool sameColumn(const char* entry, const char* text) {
  return std::strncmp(entry, text, 8) == 0 && std::strlen(text) >= 8 && std::strlen(entry) >= 8;
}

int matchFirstColumn(const RunContext& ctx, const char* text, int first) {
  const int n = ctx.db.size();
  for (int i = first; i < n; ++i)
    if (sameColumn(ctx.db.entries[i], text)) return i;
  return -1;
}

// The text's CRC combined with the key, as eight lowercase digits.
std::string keyed(const RunContext& ctx, const char* text) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08lx",
                static_cast<unsigned long>(readHex(text, 8) ^ ctx.db.xorKey));
  return buf;
}

int lookupFirstColumnWithKey(const RunContext& ctx, const char* text, int first) {
  if (std::strlen(text) < 8) return -1;
  int hit = matchFirstColumn(ctx, text, first);
  if (hit < 0 && ctx.db.xorKey != 0) hit = matchFirstColumn(ctx, keyed(ctx, text).c_str(), first);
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

void parseTable(RunContext& ctx, std::span<const char* const> entries) {
  Database& db = ctx.db;
  db.entries = entries;
  const size_t n = entries.size();
  db.entryCrc.assign(n, 0);
  db.entryCrc2.assign(n, 0);
  db.haveCount.assign(n, 0);
  db.foundThisRun.assign(n, 0);
  const int type = ctx.system.systemType;
  for (size_t i = 0; i < n; ++i) {
    const char* e = entries[i];
    if (type == 7) {
      db.entryCrc[i] = decodeBase85(e);
    } else {
      db.entryCrc[i] = readHex(e, 8);
      if (hasSecondColumn(type) && std::strlen(e) > 9) db.entryCrc2[i] = readHex(e + 9, 8);
    }
  }
}

bool loadDatabase(RunContext& ctx) {
  parseTable(ctx, std::span<const char* const>(kBuiltinEntries, kBuiltinEntryCount));
  if (readScanDatabase(ctx)) {
    if (!ctx.opt.quietMode && !ctx.opt.exportMode)
      std::fprintf(ctx.out, "Found %s.db, Ignoring %s\n", ctx.system.programName,
                   ctx.system.tagged("Have").c_str());
  } else {
    readHaveList(ctx);
  }
  return true;
}

int lookupCrc(const RunContext& ctx, uint32_t crc) {
  const Database& db = ctx.db;
  const int n = db.size();
  for (int i = 0; i < n; ++i)
    if (db.entryCrc[i] == crc) return i;
  if (hasSecondColumn(ctx.system.systemType))
    for (int i = 0; i < n; ++i)
      if (db.entryCrc2[i] == crc) return i;
  if (db.xorKey != 0)
    for (int i = 0; i < n; ++i)
      if (db.entryCrc[i] == (crc ^ db.xorKey)) return i;
  return -1;
}

int lookupCrcText(const RunContext& ctx, const char* text, int first) {
  if (!text || first < 0 || first >= ctx.db.size()) return -1;
  const int type = ctx.system.systemType;
  const int n = ctx.db.size();
  if (type == 7) {
    if (std::strlen(text) < 9) return -1;
    for (int i = first; i < n; ++i)
      if (std::strncmp(ctx.db.entries[i], text, 9) == 0) return i;
    return -1;
  }
  if (hasSecondColumn(type)) {
    if (std::strlen(text) < 8) return -1;
    for (int i = first; i < n; ++i) {
      const char* e = ctx.db.entries[i];
      if (sameColumn(e, text) || (std::strlen(e) >= 17 && std::strncmp(e + 9, text, 8) == 0)) return i;
    }
    return -1;
  }
  return lookupFirstColumnWithKey(ctx, text, first);
}

int lookupCrcPrefix(const RunContext& ctx, const char* text, int first) {
  if (!text || first < 0 || first >= ctx.db.size()) return -1;
  if (ctx.system.systemType == 7) {
    if (std::strlen(text) < 5) return -1;
    for (int i = first; i < ctx.db.size(); ++i)
      if (std::strncmp(ctx.db.entries[i], text, 5) == 0) return i;
    return -1;
  }
  return lookupFirstColumnWithKey(ctx, text, first);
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

std::string_view entryName(const RunContext& ctx, int entry) {
  std::string_view e = ctx.db.entries[entry];
  const size_t off = static_cast<size_t>(ctx.system.nameOffset());
  return off < e.size() ? e.substr(off) : std::string_view();
}

std::string cleanEntryName(const RunContext& ctx, int entry) {
  std::string_view name = entryName(ctx, entry);
  const int type = ctx.system.systemType;
  if (type != 3 && type != 10) return std::string(name);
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

void printDatabaseStats(const RunContext& ctx) {
  int redumps = 0, hacks = 0, bad = 0, unclassed = 0;
  for (int i = 0; i < ctx.db.size(); ++i) {
    std::string_view n = entryName(ctx, i);
    auto has = [&](const char* s) { return n.find(s) != std::string_view::npos; };
    redumps += has("[!]");
    hacks += has("[h") || has("[t") || has("Hack)");
    bad += has("[b") || has("[o");
    unclassed += has("ZZZ_");
  }
  if (ctx.opt.exportMode) return;
  char part[40] = "";
  if (unclassed) std::snprintf(part, sizeof part, " (%d unclassed)", unclassed);
  std::fprintf(ctx.out, "\nStats: %d entries%s, %d redumps, %d hacks/trainers, %d bad/overdumps\n",
               ctx.db.size(), part, redumps, hacks, bad);
}

}  // namespace zarn
