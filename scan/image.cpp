/*
 * Turns one named image into its identity. processImage reads the image unless an archive member
 * is already in ctx.image, refuses it by its listed size, and drops a copier header when only the
 * format check finds it. It puts interleaved or swapped layouts back in order in place, then takes
 * a CRC over a region chosen by ctx.system.systemType. The CRC goes to the rename engine and the
 * scan listing as eight hex digits, or for type 7 as base 85 followed by the checksum. Reordering
 * uses a work buffer kept in ctx.
 */
#include "scan/image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "database/database.h"
#include "detect/checks.h"
#include "platform/path.h"
#include "rename/engine.h"
#include "scan/crc32.h"
#include "scan/intake.h"
#include "scan/listing.h"
#include "scan/multipart.h"
#include "scan/name_stem.h"

namespace zarn {

namespace {

constexpr uint64_t kCopierHeader = 512;
constexpr uint64_t kGenesisBlock = 16384;

// The system types whose images may carry a 512-byte copier header that
// only the format check reveals.
bool retriesCopierHeader(int type) {
  switch (type) {
    case 0: case 2: case 4: case 5: case 6: case 12:
      return true;
    default:
      return false;
  }
}

bool startsWith(const uint8_t* v, const uint8_t (&bytes)[4]) { return std::memcmp(v, bytes, 4) == 0; }

// Allocated on first use and kept in ctx for later images; nothrow, so a failed allocation gives
// null and genesisLayout then skips the reordering.
uint8_t* workBuffer(RunContext& ctx) {
  if (!ctx.workBuffer) ctx.workBuffer.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
  return ctx.workBuffer.get();
}

void reportSize(RunContext& ctx, const std::string& name) {
  std::fprintf(ctx.out, "Unrecognized image size in %s\n", name.c_str());
}

// The converted copy beside the image: never replaces an existing file.
void writeConvertedCopy(RunContext& ctx, const std::string& name, const uint8_t* v, uint64_t length) {
  // The copy holds the reordered bytes at the read length, before padding or cutting; only an
  // existing target is reported, any other create failure passes silently.
  const std::string target = nameStem(name) + ".bin";
  const FsStatus s = ctx.disk.createExclusive(FsPath::of(target).native, v, length);
  if (s.result == FsResult::AlreadyExists)
    std::fprintf(ctx.err, "Not replacing existing file %s\n", target.c_str());
}

// Type 0: plain byte order, the optional converted copy, a whole number of
// 16 KiB blocks. Returns the new length.
uint64_t genesisLayout(RunContext& ctx, const std::string& name, uint8_t* v, uint64_t length) {
  // Undoing the block layout (even bytes from the block's second half) moves bytes 0x2080, 0x80,
  // 0x2081 and 0x81 to 0x100 to 0x103; the halves test does the same across the two halves, so
  // each finds "SEGA" at 0x100 of the plain image.
  const bool blocks = (v[0x2080] == 'S' && v[0x80] == 'E' && v[0x2081] == 'G' && v[0x81] == 'A') ||
                      genesisInterleavedTitleSignature(v);
  const uint64_t half = length / 2;
  const bool halves = !blocks && v[0x80] == 'E' && v[0x81] == 'A' && v[half + 0x80] == 'S' &&
                      v[half + 0x81] == 'G';
  // Blocks are undone 16 KiB at a time, but the halves layout needs the whole image in the work
  // buffer, so it is undone only up to kWorkBufferSize bytes.
  if ((blocks || halves) && length >= kGenesisBlock) {
    uint8_t* work = workBuffer(ctx);
    if (work && blocks) deinterleaveBlocks(v, length, work);
    if (work && halves && length <= kWorkBufferSize) deinterleaveHalves(v, length, work);
  }
  if ((blocks || halves) && ctx.opt.convertMode) writeConvertedCopy(ctx, name, v, length);
  // Short images are zero-padded to one block; any partial last block is cut off. Example: 10000
  // bytes become 16384, 1049088 become 1048576.
  if (length < kGenesisBlock) {
    std::memset(v + length, 0, kGenesisBlock + 1);
    length = kGenesisBlock;
  }
  return length - length % kGenesisBlock;
}

// An image no longer than the leading header gives 0.
uint32_t crcWithout(const uint8_t* v, uint64_t length, uint64_t skip) {
  return length > skip ? computeCrc32(0, v + skip, length - skip) : 0;
}

// Type 7: the internal header's identifying bytes, or the whole image.
// `readable` bytes from `v` lie inside the buffer.
uint32_t snesCrc(const RunContext& ctx, const uint8_t* v, uint64_t length, uint64_t readable) {
  // An image starting with this 10-byte text is always taken whole.
  if (length >= 10 && std::memcmp(v, "BANDAI SFC", 10) == 0) return computeCrc32(0, v, length);
  const SnesLayout& s = ctx.snes;
  if (length >= 1310720 || s.valid) {
    // A nonzero imageCrc left in ctx.snes is used as it is. Otherwise the CRC runs over header
    // bytes 0 to 37, then 41, then 43, chained through `running`, so bytes 38 to 40 and 42 are
    // left out.
    if (s.imageCrc != 0) return s.imageCrc;
    const uint64_t h = s.headerOffset;
    // The last byte read is h+43, so 44 bytes from h must lie inside the buffer and its slack;
    // otherwise the whole image is taken.
    if (h + 44 <= readable) {
      uint32_t c = computeCrc32(0, v + h, 38);
      c = computeCrc32(c, v + h + 41, 1);
      return computeCrc32(c, v + h + 43, 1);
    }
  }
  return computeCrc32(0, v, length);
}

uint32_t regionCrc(const RunContext& ctx, const uint8_t* v, uint64_t length, uint64_t readable) {
  switch (ctx.system.systemType) {
    case 7: return snesCrc(ctx, v, length, readable);
    case 8: return crcWithout(v, length, 64);
    case 10: return crcWithout(v, length, 128);
    case 15: return crcWithout(v, length, 16);
    default: return computeCrc32(0, v, length);
  }
}

}  // namespace

// For k below 8192, output byte 2k comes from block[8192+k] and byte 2k+1 from block[k]; the loop
// stops before a partial last block.
void deinterleaveBlocks(uint8_t* image, uint64_t length, uint8_t* work) {
  constexpr uint64_t half = kGenesisBlock / 2;
  for (uint64_t at = 0; at + kGenesisBlock <= length; at += kGenesisBlock) {
    uint8_t* block = image + at;
    for (uint64_t k = 0; k < half; ++k) {
      work[2 * k] = block[half + k];
      work[2 * k + 1] = block[k];
    }
    std::memcpy(block, work, kGenesisBlock);
  }
}

void deinterleaveHalves(uint8_t* image, uint64_t length, uint8_t* work) {
  const uint64_t half = length / 2;
  // half rounds down, so only 2*half bytes are rewritten. Example: {1,3,5,0,2,4,9} becomes
  // {0,1,2,3,4,5,9}.
  for (uint64_t k = 0; k < half; ++k) {
    work[2 * k] = image[half + k];
    work[2 * k + 1] = image[k];
  }
  std::memcpy(image, work, 2 * half);
}

void swapWordHalves(uint8_t* image, uint64_t length) {
  // Only whole 4-byte words are swapped; up to 3 trailing bytes keep their places.
  for (uint64_t i = 0; i + 4 <= length; i += 4) {
    std::swap(image[i], image[i + 2]);
    std::swap(image[i + 1], image[i + 3]);
  }
}

void restoreWordHalves(uint8_t* image, uint64_t length) {
  static constexpr uint8_t kWordSwapped[4] = {0x40, 0x12, 0x37, 0x80};
  if (length >= 4 && startsWith(image, kWordSwapped)) swapWordHalves(image, length);
}

void swapBytePairs(uint8_t* image, uint64_t length) {
  for (uint64_t i = 0; i + 2 <= length; i += 2) std::swap(image[i], image[i + 1]);
}

void processImage(RunContext& ctx, const std::string& name, uint64_t length) {
  const int type = ctx.system.systemType;
  const RunOptions& o = ctx.opt;

  // An archive member is not opened, so handle stays -1 for it and each later read or close is
  // skipped.
  int handle = -1;
  if (!ctx.imageFromArchive) {
    handle = ctx.disk.openForRead(name);
    if (handle < 0) {
      std::fprintf(ctx.err, "Cannot open %s\n", name.c_str());
      return;
    }
  }

  // The size is judged on the listed length before anything is read or
  // allocated: an oversized file is never read.
  if (length < kMinImageSize || length > kMaxImageSize) {
    reportSize(ctx, name);
    if (handle >= 0) ctx.disk.closeRead(handle);
    return;
  }
  // An archive member taken by its directory CRC outside a scan run was
  // not read: the buffer holds nothing of it.
  const bool haveData = !ctx.imageFromArchive || ctx.archiveCrc == 0 || o.scanMode;
  if (handle >= 0) {
    if (!ctx.image.data) ctx.image.prepare();
    if (ctx.image.data && length > ctx.image.capacity) ctx.image.grow(length);
  }
  uint8_t* const buffer = ctx.image.data.get();
  // A member without data needs no buffer, so only an image whose bytes must be looked at is
  // refused here.
  if (!buffer && haveData) {  // no buffer to hold it
    reportSize(ctx, name);
    if (handle >= 0) ctx.disk.closeRead(handle);
    return;
  }

  if (handle >= 0) {
    const uint64_t got = ctx.disk.readUpTo(handle, buffer, length);
    ctx.disk.closeRead(handle);
    // The shorter length replaces the listed one, so bytes of an earlier image left past it are
    // not part of this one.
    if (got < length) {  // shrank since it was listed: the image is what was read
      length = got;
      if (length < kMinImageSize) {
        reportSize(ctx, name);
        return;
      }
    }
    if ((o.listMode || o.scanMode) && extensionListMatches(".1.078", name))
      length = joinMultipart(ctx, name, length);
  }

  uint8_t* view = buffer;
  uint32_t crc = 0, second = 0;
  bool crcKnown = false;
  if (!haveData) {
    crc = ctx.archiveCrc;
    crcKnown = true;
  } else {
    ctx.image.clearAfter(length);
    // Kept at the read length so the readable span can be computed after view moves past a copier
    // header.
    const uint64_t readEnd = length;
    auto check = [&](uint8_t* at, uint64_t len) { return checkSystemFormat(ctx, at, len) != 0; };

    if (type == 7) {
      workBuffer(ctx);
      ctx.snes = SnesLayout{};
      ctx.snes.size = static_cast<uint32_t>(length);
      ctx.snes.path = name;
      if (check(view, length)) {
        ctx.snes.resultCached = 1;
        // If the check left a size in ctx.snes.size that differs from the read length, a 512-byte
        // header is skipped and the length is limited to that size.
        if (ctx.snes.size != length && length > kCopierHeader) {
          view += kCopierHeader;
          length = std::min<uint64_t>(ctx.snes.size, length - kCopierHeader);
        }
      }
    }

    // Retried only when the start fails and 512 bytes in passes; an image accepted at its start
    // keeps its first 512 bytes.
    if (retriesCopierHeader(type) && !check(view, length) && check(view + kCopierHeader, length)) {
      view += kCopierHeader;
      length -= kCopierHeader;
    }

    // A nonzero archive CRC carries the image past a failed check; without one the image goes no
    // further.
    if (!check(view, length) && ctx.archiveCrc == 0) {
      std::fprintf(ctx.out, "NOT in %s Format --> %s\n", ctx.system.displayName, name.c_str());
      return;
    }
    if (ctx.archiveCrc != 0) {
      crc = ctx.archiveCrc;
      crcKnown = true;
    }

    // With a CRC already given, the bytes stay as stored, and padding or cutting is skipped too.
    if (type == 0 && !crcKnown) length = genesisLayout(ctx, name, view, length);

    // Each stored order ends as the plain order: restoreWordHalves turns 40 12 37 80 into 37 80 40
    // 12, then the pair swap turns that into 80 37 12 40. In a scan run the pair-swapped CRC
    // becomes `second` and the plain order's CRC becomes `crc`.
    if (type == 3) {
      static constexpr uint8_t kPairSwapped[4] = {0x37, 0x80, 0x40, 0x12};
      if (!crcKnown) restoreWordHalves(view, length);
      if (o.scanMode) {
        if (startsWith(view, kPairSwapped)) swapBytePairs(view, length);
        swapBytePairs(view, length);
        second = computeCrc32(0, view, length);
        swapBytePairs(view, length);
        crc = computeCrc32(0, view, length);
        crcKnown = true;
      }
    }

    if (!crcKnown) {
      // Bytes from view to the end of the read data and its slack, less any skipped copier header.
      const uint64_t readable = readEnd + ImageBuffer::kSlack - static_cast<uint64_t>(view - buffer);
      crc = regionCrc(ctx, view, length, readable);
    }
  }

  char text[16];
  std::string crcText;
  if (type == 7) {
    std::snprintf(text, sizeof text, "%04lx", static_cast<unsigned long>(ctx.snes.checksum));
    crcText = encodeBase85(crc) + text;
  } else {
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    crcText = text;
  }

  // Rename runs first, then the scan line with the view and length as they stand after reordering.
  if (o.renameMode) renameOrMoveImage(ctx, crcText, name);
  if (o.scanMode) writeScanLine(ctx, name, view, length, crc, crcText, second);
}

}  // namespace zarn
