/*
 * Finds the internal header of a SNES ROM image and computes its 16-bit checksum. snesAnalyse runs
 * snesLocateHeader, which looks up the file size in a size table, probes fixed header positions in
 * a set order and fills the SnesLayout. It then drops a 512-byte copier header, reorders an
 * interleaved image in place through a work buffer and locates the header again. Finally either
 * snesChecksum or a plain byte sum sets s.checksum. Header reads go through readBlock, which
 * yields zeros past the image's slack.
 */
#include "detect/snes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "detect/snes_tables.h"
#include "base/crc32.h"

namespace zarn {

namespace {

// Headers are read as 48-byte blocks, and the fields used lie at offsets 0x10 to 0x2F within a
// block.
constexpr uint64_t kBlockSize = 0x30;
constexpr uint64_t kLoRom = 0x7FB0;
constexpr uint64_t kHiRom = 0xFFB0;
// The ExHiROM header sits at the HiROM offset in the second 4 MiB.
constexpr uint64_t kExHiRom = 0x400000 + 0xFFB0;
// 32 KiB bank, the unit that deinterleave moves.
constexpr uint64_t kBank = 0x8000;

using Block = std::array<uint8_t, kBlockSize>;

// The analysis may read up to 64 KiB past the image (the buffer's slack), no
// further: anything beyond reads as zero.
uint64_t readLimit(const SnesLayout& s) { return uint64_t{s.size} + kImageSlack; }

Block readBlock(const uint8_t* image, uint64_t limit, uint64_t at) {
  Block b{};
  // Copies min(48, limit - at) bytes, so at = limit - 16 gives 16 bytes then 32 zeros, and at >=
  // limit gives all zeros.
  if (at < limit) std::memcpy(b.data(), image + at, std::min(kBlockSize, limit - at));
  return b;
}

uint8_t byteAt(const uint8_t* image, uint64_t limit, uint64_t at) { return at < limit ? image[at] : 0; }

unsigned le16(const Block& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Sum of the unsigned bytes in [from, to).
uint64_t byteSum(const uint8_t* image, uint64_t from, uint64_t to) {
  uint64_t sum = 0;
  // Reads the image with no bound check, so callers keep `to` within the readable length.
  for (uint64_t i = from; i < to; ++i) sum += image[i];
  return sum;
}

bool textAt(const uint8_t* block, const snes::BlockText& t) {
  return std::memcmp(block + t.offset, t.text, t.length) == 0;
}

// A block counts as a header if its five field scores sum above 4 or its title is a known one.
bool isHeader(const Block& b) { return snesHeaderScore(b.data()) > 4 || snesKnownTitle(b.data()); }

// Exact match only; any size not in the table gives nullptr.
const snes::SizeRow* findSize(uint64_t size) {
  for (const auto& row : snes::kSizeTable)
    if (row.size == size) return &row;
  return nullptr;
}

// Sizes whose second half may hold the LoROM header of an interleaved image.
bool halfInterleaveSize(uint32_t mbits) {
  switch (mbits) {
    case 4: case 8: case 10: case 12: case 16: case 20: case 24: case 32:
      return true;
    default:
      return false;
  }
}

// Puts an interleaved image back in plain order, 32 KiB banks at a time.
// Bytes no move writes keep their value.
void deinterleave(const SnesLayout& s, uint8_t* image, uint8_t* work) {
  const uint64_t size = s.size;
  // With no work buffer, or an image larger than it, the image is left in its current order.
  if (!work || size > kWorkBufferSize) return;
  // For example, 1 MiB gives half 0x80000 and n 16, so 32 banks cover the image; any tail past
  // n*64 KiB is not moved.
  const uint64_t half = size / 2, n = size / 0x10000;
  struct Move {
    uint64_t to, from;
  };
  auto moves = [&](uint64_t k) -> std::array<Move, 2> {
    // HiROM: even banks go to the second half and odd banks to the first; the other branch is the
    // inverse.
    if (s.hiromInterleave) return {{{half + k * kBank, 2 * k * kBank}, {k * kBank, (2 * k + 1) * kBank}}};
    return {{{2 * k * kBank, half + k * kBank}, {(2 * k + 1) * kBank, k * kBank}}};
  };
  // All moves read the untouched image into work first, so no source is overwritten before it is
  // read.
  for (uint64_t k = 0; k < n; ++k)
    for (const Move& m : moves(k)) std::memcpy(work + m.to, image + m.from, kBank);
  for (uint64_t k = 0; k < n; ++k)
    for (const Move& m : moves(k)) std::memcpy(image + m.to, work + m.to, kBank);
}

// The weighted sum is (S1 + factor*S2) & 0xFFFF; e.g. {0x0C, 24, 2 MiB, 2} on a 3 MiB image counts
// the first 2 MiB once and the last MiB twice.
struct ChecksumRow {
  uint8_t romSize;
  uint8_t mbits;
  uint64_t split;   // S1 covers [0, split); 0: the whole image
  uint64_t factor;  // weight of S2
};

constexpr uint64_t kMiB = 0x100000;
constexpr std::array<ChecksumRow, 10> kChecksumRows = {{
    {0x0B, 16, 0, 1},
    {0x0B, 10, kMiB, 4},
    {0x0B, 12, kMiB, 2},
    {0x0C, 32, 0, 1},
    {0x0C, 16, 0, 1},
    {0x0C, 20, 2 * kMiB, 4},
    {0x0C, 24, 2 * kMiB, 2},
    {0x0C, 28, 3 * kMiB, 2},
    {0x0D, 40, 4 * kMiB, 1},
    {0x0D, 48, 4 * kMiB, 2},
}};

}  // namespace

// Each byte at 0x25 to 0x29 indexes its table directly, so every table needs 256 entries.
int snesHeaderScore(const uint8_t* block) {
  return snes::kMapMode[block[0x25]] + snes::kCartType[block[0x26]] + snes::kRomSize[block[0x27]] +
         snes::kRamSize[block[0x28]] + snes::kCountry[block[0x29]];
}

bool snesKnownTitle(const uint8_t* block) {
  for (const auto& t : snes::kKnownTitles)
    if (textAt(block, t)) return true;
  return false;
}

// Matches by title text, or by the bytes at 0x10, 0x11 and 0x15 against each triple.
bool bsxKnownTitle(const uint8_t* block) {
  for (const auto& t : snes::kBsxTitles)
    if (textAt(block, t)) return true;
  for (const auto& v : snes::kBsxTitleBytes)
    if (block[0x10] == v[0] && block[0x11] == v[1] && block[0x15] == v[2]) return true;
  return false;
}

// Past the known titles, every check below must hold, and the first failing one rejects the block.
bool bsxHeader(const uint8_t* block) {
  if (bsxKnownTitle(block)) return true;
  if (block[0x24] != 0x00) return false;
  const uint8_t b2a = block[0x2A];
  if (b2a != 0x33 && b2a != 0x00 && b2a != 0xFF) return false;
  const uint8_t map = block[0x28];
  // Byte 0x28 may have no bit of 0x8E set and needs at least one bit of 0x70.
  if ((map & 0x8E) != 0 || (map & 0x70) == 0) return false;
  switch (block[0x20]) {
    case 0x01: case 0x03: case 0x07: case 0x0F: case 0xFF: break;
    default: return false;
  }
  switch (block[0x29]) {
    case 0x00: case 0x10: case 0x20: case 0x30: case 0x80: break;
    default: return false;
  }
  for (int i = 0x10; i <= 0x1B; ++i)
    if (block[i] == 0xFF) return false;
  const uint8_t c = block[0x26];
  if (c == 0x00 || c == 0xFF) return true;
  // The low nibble must be zero and the high nibble at most 0xC; e.g. 0x30 passes, while 0x31 and
  // 0xD0 fail.
  return (c & 0x0F) == 0 && (c >> 4) <= 0xC;
}

void snesLocateHeader(SnesLayout& s, const uint8_t* image, std::FILE* out) {
  // imageCrc and hiromInterleave are not reset here.
  s.valid = s.interleaved = s.bsx = 0;
  s.headerChecksum = s.headerComplement = s.copierHeader = 0;
  s.mbits = s.checksum = s.headerOffset = 0;

  const uint64_t size = s.size;
  const uint64_t limit = readLimit(s);
  auto block = [&](uint64_t at) { return readBlock(image, limit, at); };

  const snes::SizeRow* row = findSize(size);
  // An unlisted size of 1311232 bytes or more leaves the layout invalid. Smaller ones count as 8
  // Mbit, and only the bsx probes run, so headerOffset stays 0.
  if (!row) {
    if (size >= 1311232) {
      std::fprintf(out, "Error (Unrecognized SNES filesize: %d bytes)\n", static_cast<int>(size));
      return;
    }
    const uint64_t h = size % 1024 == 512 ? 512 : 0;
    s.copierHeader = static_cast<uint32_t>(h);
    s.valid = 1;
    s.mbits = 8;
    if (bsxHeader(block(h + kLoRom).data())) {
      s.bsx = 1;
      if (byteAt(image, limit, h + 0x7C18) & 1) s.interleaved = 1;
      return;
    }
    // The HiROM probe runs only if the data past the copier header reaches kHiRom.
    if (size - h >= kHiRom && bsxHeader(block(h + kHiRom).data())) {
      s.bsx = 1;
      if (!(byteAt(image, limit, h + 0xFC18) & 1)) s.interleaved = 1;
    }
    return;
  }

  const uint64_t h = row->copier;
  const uint32_t m = row->mbits;
  bool found = true;
  uint64_t o = 0;
  // Below 48 Mbit the first match wins, in this order: bsx LoROM, bsx HiROM, LoROM (unless bytes
  // 0x10 to 0x18 are nine underscores), HiROM, then LoROM in the second half.
  if (m < 48) {
    const Block lo = block(h + kLoRom), hi = block(h + kHiRom);
    if (bsxHeader(lo.data())) {
      s.bsx = 1;
      s.interleaved = lo[0x28] & 1;
      o = kLoRom;
    } else if (bsxHeader(hi.data())) {
      s.bsx = 1;
      if (!(hi[0x28] & 1)) s.interleaved = s.hiromInterleave = 1;
      o = kHiRom;
    } else if (isHeader(lo) && std::memcmp(lo.data() + 0x10, "_________", 9) != 0) {
      s.interleaved = lo[0x25] & 1;
      o = kLoRom;
    } else if (isHeader(hi)) {
      if ((hi[0x25] & 0x0F) == 0) s.interleaved = s.hiromInterleave = 1;
      o = kHiRom;
    } else if (halfInterleaveSize(m) && isHeader(block(h + uint64_t{m} * 0x10000 + kLoRom))) {
      std::fprintf(out, "LOROM Interleaved Detected %s\n", s.path.c_str());
      s.interleaved = 1;
      o = uint64_t{m} * 0x10000;
    } else {
      found = false;
    }
  } else {
    found = isHeader(block(h + kExHiRom));
    o = kExHiRom;
  }

  s.copierHeader = static_cast<uint32_t>(h);
  s.valid = 1;
  s.mbits = m;
  if (found) {
    const Block b = block(h + o);
    s.headerOffset = static_cast<uint32_t>(h + o);
    s.headerComplement = le16(b, 0x2C);
    s.headerChecksum = le16(b, 0x2E);
  } else {
    s.headerOffset = static_cast<uint32_t>(h);
    s.imageCrc = computeCrc32(0, image + h, size - h);
  }
}

void snesChecksum(SnesLayout& s, const uint8_t* image) {
  const uint64_t size = s.size;
  const uint64_t limit = readLimit(s);
  const Block header = readBlock(image, limit, s.headerOffset);
  const uint8_t romSize = header[0x27];
  const bool bandai = std::memcmp(readBlock(image, limit, 0).data(), "BANDAI", 6) == 0;

  // A row matching both the ROM-size byte and mbits gives the weighted sum; e.g. 0x0B at 10 Mbit
  // adds the first MiB and four times the rest.
  if (size > 1309696 && (romSize > 0x0B || s.mbits >= 10) && !bandai) {
    for (const ChecksumRow& r : kChecksumRows) {
      if (r.romSize != romSize || r.mbits != s.mbits) continue;
      const uint64_t split = r.split == 0 ? size : std::min(r.split, size);
      const uint64_t s1 = byteSum(image, 0, split), s2 = byteSum(image, split, size);
      s.checksum = static_cast<uint32_t>((s1 + r.factor * s2) & 0xFFFF);
      return;
    }
    // With no matching row, a nonzero stored checksum whose complement does not add to 65535 gives
    // checksum 0.
    if (s.headerChecksum != 0 && s.headerChecksum + s.headerComplement != 65535) {
      s.checksum = 0;
      return;
    }
    s.checksum = static_cast<uint32_t>(byteSum(image, 0, size) & 0xFFFF);
    return;
  }
  uint64_t sum = byteSum(image, 0, size);
  // For bsx images the 48 header bytes are left out of the sum.
  if (s.bsx) {
    const uint64_t from = std::min<uint64_t>(s.headerOffset, size);
    sum -= byteSum(image, from, std::min(from + kBlockSize, size));
  }
  s.checksum = static_cast<uint32_t>(sum & 0xFFFF);
}

bool snesAnalyse(SnesLayout& s, uint8_t* image, uint8_t* work, std::FILE* out) {
  snesLocateHeader(s, image, out);
  // An invalid layout still gets a plain byte sum of the whole file, but the call returns false.
  if (!s.valid) {
    s.checksum = static_cast<uint32_t>(byteSum(image, 0, s.size) & 0xFFFF);
    return false;
  }
  // After this step headerOffset and size are relative to the ROM data, so relocation sees the
  // bare size.
  if (s.copierHeader == 512) {
    image += 512;
    if (s.headerOffset != 0) s.headerOffset -= 512;
    s.size -= 512;
    s.copierHeader = 0;
  }
  if (s.interleaved) {
    deinterleave(s, image, work);
    // Relocating resets the results of the first pass.
    snesLocateHeader(s, image, out);
  }
  // imageCrc is set only when no header was found, and in that case the plain sum replaces
  // snesChecksum.
  if (s.imageCrc != 0)
    s.checksum = static_cast<uint32_t>(byteSum(image, 0, s.size) & 0xFFFF);
  else
    snesChecksum(s, image);
  return true;
}

}  // namespace zarn
