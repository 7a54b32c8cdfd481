/*
 * Turns a DAT into a DatTable. loadDatTable refuses the SNES type, reserves storage from the
 * file's size and reads the file through readDatFile with a TableBuilder as its sink. For each
 * game, TableBuilder::game either turns a ROM into an entry or counts why it was left out, and
 * appends every string to the one `text` vector while recording offsets into it. Entry pointers
 * are made only in finish, after reading succeeded, because `text` may move while it grows. The
 * accessors rebuild names and hashes from those offsets and the ROM flags.
 */
#include "database/dat_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/image.h"
#include "base/text.h"
#include "dat/dat_file.h"
#include "platform/ascii.h"

namespace zarn {

namespace {

// The file name of a path (either separator) without its last extension.
std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return nameStem(slash == std::string::npos ? path : path.substr(slash + 1));
}

class TableBuilder : public DatSink {
 public:
  // `expected`: about how many entries the DAT will give.
  TableBuilder(DatTable& t, SystemType type, const DatTableLimits& limits, size_t expected)
      : t_(t), secondColumn_(traitsOf(type).secondCrc), limits_(limits) {
    seen_.reserve(expected);
  }

  std::string header(const DatHeader& h) override {
    t_.header = h;
    return "";
  }

  // The checks run in a fixed order, and the first that matches names the reason a ROM is counted
  // out: nodump, no CRC, too large, no name, repeated CRC. A one-ROM game takes its game's name,
  // description or comment. A multi-ROM game takes the ROM's stem and falls back to those game
  // names when the stem is empty.
  std::string game(const DatGame& g) override {
    uint32_t gameIndex = DatTable::kNone;
    for (const DatRom& r : g.roms) {
      if (r.nodump()) {
        ++t_.leftOut.nodump;
        continue;
      }
      if (!r.hasCrc) {
        ++t_.leftOut.noCrc;
        continue;
      }
      if (r.hasSize && r.size > kMaxImageSize) {
        ++t_.leftOut.tooLarge;
        continue;
      }
      std::string name = g.roms.size() == 1 ? std::string() : nameStem(r.name);
      for (const std::string* s : {&g.name, &g.description, &g.comment})
        if (name.empty()) name = *s;
      if (name.empty()) {
        ++t_.leftOut.noName;
        continue;
      }
      // The CRC is marked seen only after the name check, so a nameless ROM does not keep a later
      // ROM with the same CRC out.
      if (!seen_.insert(r.crc).second) {
        ++t_.leftOut.repeatedCrc;
        continue;
      }
      // A non-empty result is a refusal that stops the read. The entry limit is checked after the
      // CRC is marked, before anything of this ROM is stored.
      if (t_.roms.size() >= limits_.maxEntries) return "at most " + std::to_string(limits_.maxEntries) + " entries";
      // A game is recorded only when its first ROM becomes an entry. A game name equal to the
      // entry name, or a description equal to the game name, is stored as kNone and rebuilt by
      // gameName and gameDescription.
      if (gameIndex == DatTable::kNone) {
        gameIndex = static_cast<uint32_t>(t_.games.size());
        t_.games.push_back({g.name == name ? DatTable::kNone : keep(g.name),
                            g.description == g.name ? DatTable::kNone : keep(g.description),
                            static_cast<uint32_t>(t_.roms.size())});
      }
      entryOffsets_.push_back(keepEntry(r.crc, name));
      t_.sizes.push_back(r.hasSize ? static_cast<uint32_t>(r.size) : 0);
      // The hashes offset is taken before keepHex appends, so the MD5 and then the SHA-1 of this
      // ROM start there.
      DatTable::Rom rom{gameIndex, DatTable::kNone, static_cast<uint32_t>(t_.hashes.size()), 0};
      // When the ROM name begins with the entry name, only the rest is kept. Example: "disk A.bin"
      // under the entry name "disk A" keeps ".bin" with kNameIsSuffix. "one.gg" under "One" does
      // not match because the comparison is case-sensitive.
      if (r.name.size() >= name.size() && r.name.compare(0, name.size(), name) == 0) {
        rom.flags |= DatTable::kNameIsSuffix;
        rom.name = keep(r.name.substr(name.size()));
      } else {
        rom.name = keep(r.name);
      }
      if (keepHex(r.md5, 16)) rom.flags |= DatTable::kMd5;
      if (keepHex(r.sha1, 20)) rom.flags |= DatTable::kSha1;
      t_.roms.push_back(rom);
      // The text limit is checked after this entry's strings were appended, so `text` may pass
      // maxTextBytes by one entry before the DAT is refused.
      if (t_.text.size() > limits_.maxTextBytes)
        return "at most " + std::to_string(limits_.maxTextBytes) + " bytes of names";
    }
    return "";
  }

  // The entry strings point into the text once it is complete.
  void finish() {
    // Must run only after reading ended, since every pointer would dangle if `text` reallocated
    // later.
    t_.entries.reserve(entryOffsets_.size());
    for (uint32_t at : entryOffsets_) t_.entries.push_back(t_.text.data() + at);
  }

 private:
  // Keeps "crc8 name" ("crc8 crc8 name" with a second column).
  uint32_t keepEntry(uint32_t crc, const std::string& name) {
    // Example: crc 0xA without a second column gives "0000000a One" and a NUL, eight lowercase
    // digits from shift 28 down to 0.
    static constexpr char kHex[] = "0123456789abcdef";
    const uint32_t at = static_cast<uint32_t>(t_.text.size());
    for (int column = 0; column < (secondColumn_ ? 2 : 1); ++column) {
      for (int shift = 28; shift >= 0; shift -= 4) t_.text.push_back(kHex[(crc >> shift) & 15]);
      t_.text.push_back(' ');
    }
    t_.text.insert(t_.text.end(), name.begin(), name.end());
    t_.text.push_back('\0');
    return at;
  }

  // Keeps a hash of `bytes` bytes given in hexadecimal; false (nothing kept)
  // for any other text.
  bool keepHex(const std::string& hex, size_t bytes) {
    // The bytes are decoded into `out` first, so a bad digit halfway appends nothing to `hashes`.
    if (hex.size() != 2 * bytes) return false;
    uint8_t out[20];
    for (size_t i = 0; i < bytes; ++i) {
      const int high = hexDigitValue(hex[2 * i]), low = hexDigitValue(hex[2 * i + 1]);
      if (high < 0 || low < 0) return false;
      out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    t_.hashes.insert(t_.hashes.end(), out, out + bytes);
    return true;
  }

  // Keeps a text; kNone for an empty one (nothing stored).
  uint32_t keep(const std::string& s) {
    // Returns the string's offset in `text`. Other strings are appended after it, and each ends in
    // a NUL.
    if (s.empty()) return DatTable::kNone;
    const uint32_t at = static_cast<uint32_t>(t_.text.size());
    t_.text.insert(t_.text.end(), s.begin(), s.end());
    t_.text.push_back('\0');
    return at;
  }

  DatTable& t_;
  bool secondColumn_;
  DatTableLimits limits_;
  std::unordered_set<uint32_t> seen_;
  std::vector<uint32_t> entryOffsets_;
};

}  // namespace

// The type is refused before the file is read at all.
DatTableLoad loadDatTable(Disk& disk, const std::string& path, const std::string& shown, SystemType type,
                          const DatLimits& limits, const DatTableLimits& tableLimits) {
  DatTableLoad load;
  if (type == SystemType::Snes) {
    load.failure = "Bad DAT " + shown + ": expected a system keyed by the CRC-32 (type 7 is not)";
    return load;
  }
  auto table = std::make_shared<DatTable>();
  table->nameOffset = traitsOf(type).nameOffset;
  table->file = shown;
  table->stem = stemOf(path);
  // Room for the names at once, as far as the file's size tells (the text
  // then grows without being copied on the way).
  const uint64_t size = disk.fileSize(path);
  // Half the file's size is reserved for text and a 256th of it for expected entries, each capped
  // by the limits. Example: a 1 MiB file reserves 512 KiB of text and room for 4096 CRCs.
  table->text.reserve(static_cast<size_t>(std::min<uint64_t>(size / 2, tableLimits.maxTextBytes)));
  TableBuilder builder(*table, type, tableLimits, static_cast<size_t>(std::min<uint64_t>(size / 256, tableLimits.maxEntries)));
  DatReadResult read = readDatFile(disk, path, shown, builder, limits);
  // A DAT that reads without error but gives no entry is still refused.
  if (read.ok() && table->roms.empty()) read.error.expected = "at least one ROM with a CRC";
  if (!read.ok()) {
    load.failure = describeDatFailure(read);
    return load;
  }
  builder.finish();
  load.table = std::move(table);
  return load;
}

// kNone means the game's name was its first entry's name.
std::string DatTable::gameName(uint32_t game) const {
  const Game& g = games[game];
  return g.name == kNone ? entryName(static_cast<int>(g.firstEntry)) : std::string(text.data() + g.name);
}

std::string DatTable::gameDescription(uint32_t game) const {
  const Game& g = games[game];
  return g.description == kNone ? gameName(game) : std::string(text.data() + g.description);
}

// With kNameIsSuffix, the entry's name is put back in front of the stored rest. An empty rest was
// stored as kNone and yields just the entry's name.
std::string DatTable::romName(int entry) const {
  const Rom& r = roms[entry];
  const std::string kept = r.name == kNone ? std::string() : std::string(text.data() + r.name);
  return (r.flags & kNameIsSuffix) ? entryName(entry) + kept : kept;
}

namespace {

std::string hexOf(const uint8_t* p, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

}  // namespace

std::string DatTable::md5(int entry) const {
  const Rom& r = roms[entry];
  return (r.flags & kMd5) ? hexOf(hashes.data() + r.hashes, 16) : std::string();
}

std::string DatTable::sha1(int entry) const {
  const Rom& r = roms[entry];
  // The SHA-1 follows the MD5's 16 bytes when the ROM has an MD5, otherwise it starts at the ROM's
  // hash offset.
  return (r.flags & kSha1) ? hexOf(hashes.data() + r.hashes + ((r.flags & kMd5) ? 16 : 0), 20) : std::string();
}

// Lines come in the order of `rows`, not of the DAT, and a reason with a count of zero gives no
// line.
std::vector<std::string> leftOutLines(const DatTable& t) {
  const struct {
    uint64_t count;
    const char* reason;
  } rows[] = {
      {t.leftOut.noCrc, "no CRC"},
      {t.leftOut.nodump, "nodump"},
      {t.leftOut.tooLarge, "larger than any accepted image"},
      {t.leftOut.noName, "no name"},
      {t.leftOut.repeatedCrc, "CRC of an earlier entry"},
  };
  std::vector<std::string> lines;
  for (const auto& r : rows)
    if (r.count)
      lines.push_back(format("%llu entries of %s left out: %s", static_cast<unsigned long long>(r.count),
                             t.file.c_str(), r.reason));
  return lines;
}

}  // namespace zarn
