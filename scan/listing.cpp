#include "scan/listing.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "config/log.h"
#include "database/database.h"
#include "scan/bit_reverse.h"
#include "scan/crc32.h"
#include "scan/name_stem.h"

namespace zarn {

namespace {

constexpr std::array<const char*, 16> kRegionTags = {
    "(Unk)", "(Unk)", "(Unk)", "(J)", "(UE)", "(J)", "(JUE)", "(UE)",
    "Unk",   "USA",   "JAP",   "EUR", "FRE",  "SPA", "GER",   "AUS",
};

// Offset of the region byte; images too short to hold it get "()".
constexpr uint64_t kRegionByte = 0x7fff;

// The longest alphanumeric run taken for a type-0 region tag (127
// characters with its parentheses).
constexpr size_t kGenesisRegionRun = 125;

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kN64DumpMinimum = 4194304;

// SNES country names by the header's country code; "X" above 13.
constexpr std::array<const char*, 14> kSnesCountries = {
    "J", "US", "E", "SW", "FI", "D", "F", "H", "S", "G", "I", "C", "IN", "K",
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  va_list a, b;
  va_start(a, fmt);
  va_copy(b, a);
  const int n = std::vsnprintf(nullptr, 0, fmt, a);
  va_end(a);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, b);
  va_end(b);
  return s;
}

unsigned long ul(uint32_t v) { return static_cast<unsigned long>(v); }
long sl(uint64_t v) { return static_cast<long>(v); }

std::string gameGearLine(const RunContext& ctx, const uint8_t* view, uint64_t length, uint32_t crc,
                         const std::string& stem, bool detail) {
  if (ctx.opt.quietMode || !detail) return format("\"%08lx %s\",\n", ul(crc), stem.c_str());
  const std::string tag = length >= kRegionByte + 1 ? regionTag(view[kRegionByte]) : "()";
  const char* appended = contains(stem, tag) ? "" : tag.c_str();
  return format("\"%08lx %s (L-%07ld)%s\",\n", ul(crc), stem.c_str(), sl(length), appended);
}

std::string genesisLine(const RunContext& ctx, const uint8_t* view, uint64_t length, uint32_t crc,
                        std::string stem, bool detail) {
  if (detail) {
    std::string tag = "(";
    for (const uint8_t* p = view + 0x1f0; std::isalnum(*p) && tag.size() <= kGenesisRegionRun; ++p)
      tag += static_cast<char>(*p);
    tag += ")";
    if (!contains(stem, tag)) stem += " " + tag;
    if (!ctx.opt.quietMode) {
      const unsigned header = view[0x18e] << 8 | view[0x18f];
      unsigned sum = 0;
      if (length > 512) {
        const uint64_t words = (length - 511) / 2;
        for (uint64_t i = 0; i < words; ++i) sum += view[512 + 2 * i] << 8 | view[513 + 2 * i];
      }
      sum &= 0xffff;
      if (header != sum && !contains(stem, "[c]") && !contains(stem, "[x]")) stem += " [x]";
      stem += format(" (%04x-%04x) (L-%07ld)", header, sum, sl(length));
    }
  }
  return format("\"%08lx %s\",\n", ul(crc), stem.c_str());
}

std::string gameBoyLine(const RunContext& ctx, const uint8_t* view, uint64_t length, uint32_t crc,
                        std::string stem, bool detail) {
  const RunOptions& o = ctx.opt;
  if (o.scanNewOnly || o.deepMode) stem += format(" (L-%07ld)", sl(length));
  if ((view[0x143] & 0x80) && detail && !contains(stem, " [C]")) stem += " [C]";
  const uint32_t key = ctx.db.xorKey;
  return format("\"%08lx%s%s\",\n", ul(crc ^ key), key ? "-" : " ", stem.c_str());
}

// The short SNES line. In detailed listings (not quiet) the stem of an
// image of 2 megabits or more first gets the country of its internal header,
// when one was found, and the Satellaview mark.
std::string snesLine(const RunContext& ctx, const uint8_t* view, uint64_t length,
                     const std::string& crcText, std::string stem, bool detail) {
  const SnesLayout& s = ctx.snes;
  if (detail && !ctx.opt.quietMode && length >= 262144) {
    const uint64_t at = uint64_t{s.headerOffset} + 0x29;
    if (s.imageCrc == 0 && at < length + ImageBuffer::kSlack) {
      const unsigned code = s.bsx ? 0 : view[at];
      const std::string tag =
          std::string("(") + (code < kSnesCountries.size() ? kSnesCountries[code] : "X") + ")";
      if (!contains(stem, tag)) stem += " " + tag;
    }
    if (s.bsx && !contains(stem, " [BS]")) stem += " [BS]";
  }
  return format("\"%s%04lx %s\",\n", crcText.substr(0, 5).c_str(), ul(s.checksum), stem.c_str());
}

const char* n64Country(uint8_t letter) {
  switch (letter) {
    case 'E': return "USA";
    case 'J': return "JAP";
    case 'P': return "EUR";
    case 'F': return "FRE";
    case 'S': return "SPA";
    case 'D': return "GER";
    case 'U': return "AUS";
    case 'A': return "US2";
    case 'I': return "ITA";
    case 'X': return "MUL";
    default: return "Unk";
  }
}

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

const char* regionTag(uint8_t regionByte) { return kRegionTags[regionByte >> 4]; }

std::string nesScanLine(const RunContext& ctx, const uint8_t* v, const std::string& stem, uint32_t crc,
                        uint64_t length) {
  const char f0 = (v[6] & 1) ? 'V' : 'H';
  const char f1 = (v[6] & 2) ? 'B' : '.';
  const char f2 = (v[6] & 4) ? 'T' : '.';
  const char f3 = (v[6] & 8) ? '4' : '.';
  const int mapper = (v[7] & 0xf0) + (v[6] >> 4);
  const uint64_t n = length / 8192;
  uint32_t first = computeCrc32(0, v + 16, 128);
  for (uint64_t k = 0; k < n; ++k) first = computeCrc32(first, v + 16 + k * 8192, 128);
  uint32_t second = computeCrc32(0, v + 4112, 128);
  for (uint64_t k = 0; k < n; ++k) second = computeCrc32(second, v + 15888 + k, 128);
  if (ctx.opt.quietMode)
    return format("\"%08lx%c%c%c%c%03d %08lx %08lx %03d %03d %s\",", ul(crc), f0, f1, f2, f3, mapper,
                  ul(first), ul(second), v[4], v[5], stem.c_str());
  const char* unknown = lookupCrc(ctx, crc) < 0 ? "ZZZ_UNK_" : "";
  return format("\"%08lx%c%c%c%c%03d %08lx %08lx %03d %03d %s%s (%ld)\",", ul(crc), f0, f1, f2, f3,
                mapper, ul(first), ul(second), v[4], v[5], unknown, stem.c_str(), sl(length));
}

void n64HeaderDump(std::FILE* log, const uint8_t* v, uint64_t length) {
  if (length < kN64DumpMinimum) return;
  char title[21];
  for (int i = 0; i < 20; ++i) {
    const uint8_t c = v[0x20 + i];
    title[i] = c < 0x20 ? '_' : static_cast<char>(c & 0x7f);
  }
  title[20] = '\0';
  const char version = v[0x3f] < 10 ? static_cast<char>('0' + v[0x3f]) : '?';
  std::fprintf(log, "Imagename: [%20s] Cnty: %s Ver: 1.%c ID: %c%c\n", title, n64Country(v[0x3e]),
               version, v[0x3c], v[0x3d]);
  std::fprintf(log, "Hdr: %08lx Boot: %08lx Hdrchk: %08lx:%08lx\n", ul(computeCrc32(0, v, 63)),
               ul(computeCrc32(0, v + 64, 4032)), ul(be32(v + 0x10)), ul(be32(v + 0x14)));
  constexpr uint64_t quarter = kMiB / 4;
  for (uint64_t i = 0; i < length / kMiB; ++i) {
    const uint8_t* m = v + i * kMiB;
    const uint64_t skip = i == 0 ? 4096 : 0;
    uint32_t q[4];
    q[0] = computeCrc32(0, m + skip, quarter - skip);
    for (int k = 1; k < 4; ++k) q[k] = computeCrc32(0, m + k * quarter, quarter);
    const uint32_t whole = computeCrc32(q[0], m + quarter, 3 * quarter);
    std::fprintf(log, "%08lx: %08lx [ %08lx  %08lx  %08lx  %08lx ]\n", ul(static_cast<uint32_t>(i * kMiB)),
                 ul(whole), ul(q[0]), ul(q[1]), ul(q[2]), ul(q[3]));
  }
}

void writeScanLine(RunContext& ctx, const std::string& name, const uint8_t* view, uint64_t length,
                   uint32_t crc, const std::string& crcText, uint32_t second) {
  const RunOptions& o = ctx.opt;
  const bool known = lookupCrcText(ctx, crcText.c_str(), 0) >= 0;
  if (o.scanNewOnly && !o.deepMode && known) return;
  if (!ctx.scanLog) ctx.scanLog = openLog(ctx, ctx.system.tagged("Scan"), "a");
  if (!ctx.scanLog) return;  // tried again at the next image
  std::FILE* log = ctx.scanLog;
  const std::string stem = nameStem(name);
  const bool detail = o.scanNewOnly || o.deepMode || !known;

  switch (ctx.system.systemType) {
    case 2:
    case 5:
      std::fputs(gameGearLine(ctx, view, length, crc, stem, detail).c_str(), log);
      break;
    case 0:
      std::fputs(genesisLine(ctx, view, length, crc, stem, detail).c_str(), log);
      break;
    case 3:
      if (o.quietMode) {
        std::fprintf(log, "\"%08lx %08lx %s\",\n", ul(crc), ul(second), stem.c_str());
      } else {
        const std::string line =
            format("\"%08lx %08lx %s (L-%08ld)\",\n", ul(crc), ul(second), stem.c_str(), sl(length));
        std::fputs(line.c_str(), log);
        std::fputs(line.c_str(), ctx.out);
        if (!known || o.deepMode) n64HeaderDump(log, view, length);
      }
      break;
    case 4:
      std::fputs(gameBoyLine(ctx, view, length, crc, stem, detail).c_str(), log);
      break;
    case 6: {
      const uint32_t reversed = bitReverseImage(ctx, view, length, true);
      if (o.quietMode) {
        std::fprintf(log, "\"%08lx %08lx %s\",\n", ul(crc), ul(reversed), stem.c_str());
      } else {
        std::fprintf(log, "\"%08lx %08lx %s (L-%08ld)\",\n", ul(crc), ul(reversed), stem.c_str(),
                     sl(length));
        std::fprintf(ctx.out, "\"%08lx %08lx %s (L-%08ld)\",\n", ul(crc),
                     ul(bitReverseImage(ctx, view, length, true)), stem.c_str(), sl(length));
      }
      break;
    }
    case 7:
      std::fputs(snesLine(ctx, view, length, crcText, stem, detail).c_str(), log);
      break;
    case 15:
      std::fprintf(log, "%s\n", nesScanLine(ctx, view, stem, crc, length).c_str());
      break;
    default:
      std::fprintf(log, "\"%08lx %s\",\n", ul(crc ^ ctx.db.xorKey), stem.c_str());
      break;
  }
}

}  // namespace zarn
