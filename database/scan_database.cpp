#include "database/scan_database.h"

#include <cstdio>
#include <cstring>

#include "config/log.h"
#include "config/text_lines.h"
#include "database/database.h"

namespace zarn {

namespace {

constexpr char kMagic[4] = {'Z', 'A', 'R', 'N'};

size_t recordSize(const RunContext& ctx) { return ctx.system.systemType == 7 ? 8 : 4; }

uint32_t readBigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

int recordEntry(const RunContext& ctx, const uint8_t* rec) {
  const uint32_t crc = readBigEndian(rec);
  if (ctx.system.systemType != 7) return lookupCrc(ctx, crc);
  std::string text = encodeBase85(crc);
  text.append(reinterpret_cast<const char*>(rec + 4), 4);
  // A NUL among the stored characters shortens the text; it then names nothing.
  return lookupCrcText(ctx, text.c_str(), 0);
}

}  // namespace

std::string scanDatabaseName(const RunContext& ctx) {
  return std::string(ctx.system.programName) + ".db";
}

bool readScanDatabase(RunContext& ctx) {
  const std::string name = scanDatabaseName(ctx);
  if (ctx.opt.noDatabase) {
    if (!ctx.opt.quietMode) std::fprintf(ctx.out, "NODB specified, ignoring %s\n", name.c_str());
    return false;
  }
  std::FILE* f = openLog(ctx, name, "rb");
  if (!f) {
    std::fprintf(ctx.out, "Unable to open %s\n", name.c_str());
    return false;
  }
  uint8_t header[8];
  if (std::fread(header, 1, sizeof header, f) != sizeof header ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
      header[7] != static_cast<uint8_t>(ctx.system.systemType)) {
    std::fclose(f);
    return false;
  }
  const size_t size = recordSize(ctx);
  uint8_t rec[8];
  while (std::fread(rec, 1, size, f) == size) {
    const int entry = recordEntry(ctx, rec);
    if (entry >= 0) ctx.db.haveCount[entry] = 1;
  }
  std::fclose(f);
  return true;
}

void readHaveList(RunContext& ctx) {
  std::FILE* f = openLog(ctx, ctx.system.tagged("Have"), "r");
  if (!f) return;
  std::vector<std::string> names;
  names.reserve(ctx.db.size());
  for (int i = 0; i < ctx.db.size(); ++i) names.push_back(cleanEntryName(ctx, i));

  int start = 0;
  std::string line;
  while (readLinePiece(f, line)) {
    if (static_cast<signed char>(line[0]) <= 32) continue;
    if (line.size() <= 2) continue;
    // The line break goes; a last line without one keeps its last character.
    if (line.back() == '\n') line.pop_back();
    for (int i = start; i < ctx.db.size(); ++i) {
      if (names[i] == line) {
        ctx.db.haveCount[i] = 1;
        start = i;
        break;
      }
    }
  }
  std::fclose(f);
}

void appendScanDatabaseHeader(const RunContext& ctx, std::vector<uint8_t>& out) {
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  appendBigEndian(out, static_cast<uint32_t>(ctx.system.systemType));
}

void appendScanDatabaseRecord(const RunContext& ctx, int entry, std::vector<uint8_t>& out) {
  appendBigEndian(out, ctx.db.entryCrc[entry]);
  if (ctx.system.systemType != 7) return;
  const char* text = ctx.db.entries[entry];
  const size_t len = std::strlen(text);
  for (size_t i = 5; i < 9; ++i) out.push_back(i < len ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace zarn
