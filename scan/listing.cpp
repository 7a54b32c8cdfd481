/*
 * Formats the scan listing line of each identified image, with a layout chosen by the system type.
 * handleImage looks up the image's CRC text in the table and leaves out known images in a scan-new
 * run without deep mode. It then opens the log only when a line is due and hands the view, length
 * and name stem to one formatter per system. The formatters read header bytes at fixed offsets in
 * the view. Whether a line carries detail such as length, region or checksums depends on scan-new,
 * deep and whether the table knows the image.
 */
#include "scan/listing.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "base/bit_reverse.h"
#include "base/bytes.h"
#include "base/crc32.h"
#include "base/text.h"
#include "scan/bit_reverse_dump.h"

namespace zarn {

namespace {

// Indexed by the high nibble of the region byte: 0 to 7 give tags in parentheses, 8 to 15 bare
// names. For example 0x4c gives index 4, "(UE)".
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

unsigned long ul(uint32_t v) { return static_cast<unsigned long>(v); }
long sl(uint64_t v) { return static_cast<long>(v); }

std::string gameGearLine(const RunOptions& opt, const uint8_t* view, uint64_t length, uint32_t crc,
                         const std::string& stem, bool detail) {
  if (opt.quietMode || !detail) return format("\"%08lx %s\",\n", ul(crc), stem.c_str());
  // The region byte is at 0x7fff, so an image of 32767 bytes or fewer gets "()", while one of
  // 32768 bytes gets its nibble's tag.
  const std::string tag = length >= kRegionByte + 1 ? regionTag(view[kRegionByte]) : "()";
  // A tag already in the stem is not repeated. For "G (JUE)" with byte 0x6c the tag is left out
  // and only the length follows; otherwise the tag is glued to the length with no space.
  const char* appended = contains(stem, tag) ? "" : tag.c_str();
  return format("\"%08lx %s (L-%07ld)%s\",\n", ul(crc), stem.c_str(), sl(length), appended);
}

std::string genesisLine(const RunOptions& opt, const uint8_t* view, uint64_t length, uint32_t crc,
                        std::string stem, bool detail) {
  if (detail) {
    std::string tag = "(";
    // Collects the alphanumeric run from 0x1f0 and stops at the first other byte or once the tag,
    // with its opening parenthesis, holds 126 characters. At most 125 run characters are taken.
    for (const uint8_t* p = view + 0x1f0; std::isalnum(*p) && tag.size() <= kGenesisRegionRun; ++p)
      tag += static_cast<char>(*p);
    tag += ")";
    if (!contains(stem, tag)) stem += " " + tag;
    if (!opt.quietMode) {
      const unsigned header = bigEndian16(view + 0x18e);
      unsigned sum = 0;
      if (length > 512) {
        // Sums big-endian 16-bit words from 0x200. (length - 511) / 2 covers every full word after
        // the first 512 bytes, and for an odd length also the word whose second byte lies just
        // past the end.
        const uint64_t words = (length - 511) / 2;
        for (uint64_t i = 0; i < words; ++i) sum += view[512 + 2 * i] << 8 | view[513 + 2 * i];
      }
      sum &= 0xffff;
      // A mismatch of header and sum marks the stem [x] unless it already has [c] or [x]. The
      // header and sum figures then follow either way.
      if (header != sum && !contains(stem, "[c]") && !contains(stem, "[x]")) stem += " [x]";
      stem += format(" (%04x-%04x) (L-%07ld)", header, sum, sl(length));
    }
  }
  return format("\"%08lx %s\",\n", ul(crc), stem.c_str());
}

std::string gameBoyLine(const RunOptions& opt, uint32_t key, const uint8_t* view, uint64_t length,
                        uint32_t crc, std::string stem, bool detail) {
  if (opt.scanNewOnly || opt.deepMode) stem += format(" (L-%07ld)", sl(length));
  if ((view[0x143] & 0x80) && detail && !contains(stem, " [C]")) stem += " [C]";
  // With a nonzero key the CRC is XORed with it and followed by "-". Key 0 leaves the CRC as is
  // and uses a space; 0x12345678 with key 0xffffffff prints "edcba987-".
  return format("\"%08lx%s%s\",\n", ul(crc ^ key), key ? "-" : " ", stem.c_str());
}

// The short SNES line. In detailed listings (not quiet) the stem of an
// image of 2 megabits or more first gets the country of its internal header,
// when one was found, and the Satellaview mark.
std::string snesLine(const RunOptions& opt, const SnesLayout& s, const uint8_t* view, uint64_t length,
                     const std::string& crcText, std::string stem, bool detail) {
  if (detail && !opt.quietMode && length >= 262144) {
    const uint64_t at = uint64_t{s.headerOffset} + 0x29;
    // Only a layout with imageCrc 0 gets a country tag. With bsx set the code is forced to 0, so
    // the tag is "(J)".
    if (s.imageCrc == 0 && at < length + kImageSlack) {
      const unsigned code = s.bsx ? 0 : view[at];
      const std::string tag =
          std::string("(") + (code < kSnesCountries.size() ? kSnesCountries[code] : "X") + ")";
      if (!contains(stem, tag)) stem += " " + tag;
    }
    if (s.bsx && !contains(stem, " [BS]")) stem += " [BS]";
  }
  // The line opens with the first five characters of the CRC text and then the header checksum in
  // four hex digits: "00abc" and 0xabcd give "00abcabcd".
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

}  // namespace

const char* regionTag(uint8_t regionByte) { return kRegionTags[regionByte >> 4]; }

std::string nesScanLine(const RunOptions& opt, const DumpTable& db, const uint8_t* v, const std::string& stem,
                        uint32_t crc, uint64_t length) {
  const char f0 = (v[6] & 1) ? 'V' : 'H';
  const char f1 = (v[6] & 2) ? 'B' : '.';
  const char f2 = (v[6] & 4) ? 'T' : '.';
  const char f3 = (v[6] & 8) ? '4' : '.';
  // The mapper number takes its high nibble from byte 7 and its low nibble from byte 6. Bytes 6 =
  // 0x13 and 7 = 0x20 give 0x20 + 1 = 33.
  const int mapper = (v[7] & 0xf0) + (v[6] >> 4);
  const uint64_t n = length / 8192;
  // Seeds from the 128 bytes at offset 16, then adds one 128-byte sample at 16 + k * 8192 for each
  // whole 8 KiB of length.
  uint32_t first = computeCrc32(0, v + 16, 128);
  for (uint64_t k = 0; k < n; ++k) first = computeCrc32(first, v + 16 + k * 8192, 128);
  uint32_t second = computeCrc32(0, v + 4112, 128);
  for (uint64_t k = 0; k < n; ++k) second = computeCrc32(second, v + 15888 + k, 128);
  if (opt.quietMode)
    return format("\"%08lx%c%c%c%c%03d %08lx %08lx %03d %03d %s\",", ul(crc), f0, f1, f2, f3, mapper,
                  ul(first), ul(second), v[4], v[5], stem.c_str());
  const char* unknown = lookupCrc(db, crc) < 0 ? "ZZZ_UNK_" : "";
  return format("\"%08lx%c%c%c%c%03d %08lx %08lx %03d %03d %s%s (%ld)\",", ul(crc), f0, f1, f2, f3,
                mapper, ul(first), ul(second), v[4], v[5], unknown, stem.c_str(), sl(length));
}

std::string n64HeaderDump(const uint8_t* v, uint64_t length) {
  if (length < kN64DumpMinimum) return "";
  char title[21];
  for (int i = 0; i < 20; ++i) {
    const uint8_t c = v[0x20 + i];
    // Bytes below 0x20 become "_" and the others are masked to 7 bits, so 0x80 turns into a NUL
    // that ends the %s text early and 0xC1 prints as "A".
    title[i] = c < 0x20 ? '_' : static_cast<char>(c & 0x7f);
  }
  title[20] = '\0';
  const char version = v[0x3f] < 10 ? static_cast<char>('0' + v[0x3f]) : '?';
  std::string dump = format("Imagename: [%20s] Cnty: %s Ver: 1.%c ID: %c%c\n", title, n64Country(v[0x3e]),
                            version, v[0x3c], v[0x3d]);
  dump += format("Hdr: %08lx Boot: %08lx Hdrchk: %08lx:%08lx\n", ul(computeCrc32(0, v, 63)),
                 ul(computeCrc32(0, v + 64, 4032)), ul(bigEndian32(v + 0x10)), ul(bigEndian32(v + 0x14)));
  constexpr uint64_t quarter = kMiB / 4;
  for (uint64_t i = 0; i < length / kMiB; ++i) {
    const uint8_t* m = v + i * kMiB;
    // The first mebibyte skips its first 4096 bytes, where the Hdr and Boot figures are taken.
    const uint64_t skip = i == 0 ? 4096 : 0;
    uint32_t q[4];
    q[0] = computeCrc32(0, m + skip, quarter - skip);
    for (int k = 1; k < 4; ++k) q[k] = computeCrc32(0, m + k * quarter, quarter);
    // Continuing from q[0] over the other three quarters gives the CRC of the whole mebibyte from
    // its skip onward, without reading the first quarter twice.
    const uint32_t whole = computeCrc32(q[0], m + quarter, 3 * quarter);
    dump += format("%08lx: %08lx [ %08lx  %08lx  %08lx  %08lx ]\n", ul(static_cast<uint32_t>(i * kMiB)),
                   ul(whole), ul(q[0]), ul(q[1]), ul(q[2]), ul(q[3]));
  }
  return dump;
}

void ScanListing::handleImage(const Image& image, const Identity& id) {
  const RunOptions& o = opt_;
  const uint8_t* view = image.view;
  const uint64_t length = image.length;
  const uint32_t crc = id.crc;
  const int entry = lookupCrcText(db_, id.crcText.c_str(), 0);
  // Known means the CRC text is in the table and its size fits the length the CRC covers for this
  // system type.
  const bool known = entry >= 0 && sizeFits(db_, entry, crcCoveredLength(system_.type, length));
  if (o.scanNewOnly && !o.deepMode && known) return;
  if (!log_.open()) return;  // tried again at the next image
  const std::string stem = nameStem(image.name);
  // Detail is shown in scan-new or deep runs, and for every image the table does not know.
  const bool detail = o.scanNewOnly || o.deepMode || !known;

  switch (system_.type) {
    case SystemType::MasterSystem:
    case SystemType::GameGear:
      log_.write(gameGearLine(o, view, length, crc, stem, detail));
      break;
    case SystemType::Genesis:
      log_.write(genesisLine(o, view, length, crc, stem, detail));
      break;
    case SystemType::Nintendo64:
      if (o.quietMode) {
        log_.printf("\"%08lx %08lx %s\",\n", ul(crc), ul(id.second), stem.c_str());
      } else {
        const std::string line =
            format("\"%08lx %08lx %s (L-%08ld)\",\n", ul(crc), ul(id.second), stem.c_str(), sl(length));
        log_.write(line);
        // Non-quiet N64 lines are also echoed on standard output. The header dump follows for
        // unknown images or in deep mode.
        std::fputs(line.c_str(), console_.out);
        if (!known || o.deepMode) log_.write(n64HeaderDump(view, length));
      }
      break;
    case SystemType::GameBoy:
      log_.write(gameBoyLine(o, db_.xorKey, view, length, crc, stem, detail));
      break;
    case SystemType::PcEngine: {
      const ReversedCopy reversed = bitReversedCopy(view, length);
      if (o.scanMode && !o.quietMode && reversed.bytes) writeBitReverseDump(disk_, reversed.bytes.get(), length);
      if (o.quietMode) {
        log_.printf("\"%08lx %08lx %s\",\n", ul(crc), ul(reversed.crc), stem.c_str());
      } else {
        const std::string line =
            format("\"%08lx %08lx %s (L-%08ld)\",\n", ul(crc), ul(reversed.crc), stem.c_str(), sl(length));
        log_.write(line);
        std::fputs(line.c_str(), console_.out);
      }
      break;
    }
    case SystemType::Snes:
      log_.write(snesLine(o, image.snes, view, length, id.crcText, stem, detail));
      break;
    case SystemType::Nes:
      log_.printf("%s\n", nesScanLine(o, db_, view, stem, crc, length).c_str());
      break;
    default:
      // Other system types list only the CRC XORed with the table's key and the stem.
      log_.printf("\"%08lx %s\",\n", ul(crc ^ db_.xorKey), stem.c_str());
      break;
  }
}

}  // namespace zarn
