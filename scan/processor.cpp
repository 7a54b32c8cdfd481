// Image processing: copier header, format check, byte order, CRC,
// hand-off.
#include "scan/processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/crc32.h"
#include "base/text.h"
#include "database/database.h"
#include "detect/checks.h"
#include "platform/path.h"
#include "scan/bit_reverse_dump.h"

namespace zarn {

namespace {

// A copier header is 512 bytes at the image start; it is dropped only when the format check passes
// past it.
constexpr uint64_t kCopierHeader = 512;
constexpr uint64_t kGenesisBlock = 16384;
constexpr uint8_t kWordSwapped[4] = {0x40, 0x12, 0x37, 0x80};
constexpr uint8_t kPairSwapped[4] = {0x37, 0x80, 0x40, 0x12};
// Types 7 images of this size or more are known by their header's bytes.
constexpr uint64_t kSnesHeaderCrcSize = 1310720;
constexpr uint64_t kSnesBandaiTag = 10;

bool startsWith(const uint8_t* v, const uint8_t (&bytes)[4]) { return std::memcmp(v, bytes, 4) == 0; }

// 0 when nothing lies past the skipped bytes, e.g. skip 16 with length 16.
uint32_t crcWithout(const uint8_t* v, uint64_t length, uint64_t skip) {
  return length > skip ? computeCrc32(0, v + skip, length - skip) : 0;
}

// Type 7: the internal header's identifying bytes, or the whole image.
// `readable` bytes from `v` lie inside the buffer.
uint32_t snesCrc(const SnesLayout& s, const uint8_t* v, uint64_t length, uint64_t readable) {
  if (length >= kSnesBandaiTag && std::memcmp(v, "BANDAI SFC", kSnesBandaiTag) == 0)
    return computeCrc32(0, v, length);
  // Large or validly laid-out images use a nonzero cached layout CRC, else one chained CRC over
  // header bytes h..h+37, h+41 and h+43; the guard keeps h+43 readable, failing which the whole
  // image is hashed.
  if (length >= kSnesHeaderCrcSize || s.valid) {
    if (s.imageCrc != 0) return s.imageCrc;
    const uint64_t h = s.headerOffset;
    if (h + 44 <= readable) {
      uint32_t c = computeCrc32(0, v + h, 38);
      c = computeCrc32(c, v + h + 41, 1);
      return computeCrc32(c, v + h + 43, 1);
    }
  }
  return computeCrc32(0, v, length);
}

// The database key of an identified image.
std::string crcTextOf(const SystemDescriptor& system, const Image& image, uint32_t crc) {
  // Snes keys join the base-85 CRC to the header checksum in 4 hex digits; others are the CRC as 8
  // zero-padded hex digits.
  if (system.is(SystemType::Snes))
    return encodeBase85(crc) + format("%04lx", static_cast<unsigned long>(image.snes.checksum));
  return format("%08lx", static_cast<unsigned long>(crc));
}

}  // namespace

// In each full 16 KiB block the second half's bytes land on even offsets, the first half's on odd:
// work[0] = block[8192], work[1] = block[0]. A trailing partial block stays; work needs 16 KiB.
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

// The same interleave over the whole image; an odd last byte stays, and work must hold the length
// rounded down to even.
void deinterleaveHalves(uint8_t* image, uint64_t length, uint8_t* work) {
  const uint64_t half = length / 2;
  for (uint64_t k = 0; k < half; ++k) {
    work[2 * k] = image[half + k];
    work[2 * k + 1] = image[k];
  }
  std::memcpy(image, work, 2 * half);
}

// Bytes 0 1 2 3 become 2 3 0 1; one to three trailing bytes are left as they are.
void swapWordHalves(uint8_t* image, uint64_t length) {
  for (uint64_t i = 0; i + 4 <= length; i += 4) {
    std::swap(image[i], image[i + 2]);
    std::swap(image[i + 1], image[i + 3]);
  }
}

bool wordHalvesSwapped(const uint8_t* image, uint64_t length) {
  return length >= 4 && startsWith(image, kWordSwapped);
}

void swapBytePairs(uint8_t* image, uint64_t length) {
  for (uint64_t i = 0; i + 2 <= length; i += 2) std::swap(image[i], image[i + 1]);
}

ImageProcessor::ImageProcessor(const RunOptions& opt, const SystemDescriptor& system, Disk& disk,
                               const Console& console, Buffers& buffers, ImageHandler* handler)
    : opt_(opt), system_(system), disk_(disk), console_(console), buffers_(buffers), handler_(handler) {}

// Drops a copier header that the format check reveals and confirms the
// format. False (reported) for an image in another format, unless its
// directory CRC already identifies it.
bool ImageProcessor::confirmFormat(Image& image) {
  uint8_t* view = image.view;
  uint64_t length = image.length;
  CheckEnv env;
  env.out = console_.out;
  env.snes = &image.snes;
  if (opt_.scanMode && !opt_.quietMode)
    env.reversedCopy = [this](const uint8_t* copy, uint64_t n) { writeBitReverseDump(disk_, copy, n); };
  auto check = [&](uint8_t* at, uint64_t len) { return checkSystemFormat(system_.type, at, len, env); };

  if (system_.is(SystemType::Snes)) {
    env.workBuffer = buffers_.workBuffer();
    image.snes = SnesLayout{};
    image.snes.size = static_cast<uint32_t>(length);
    image.snes.path = image.name;
    view = image.changeBytes();  // the analysis may reorder the image in place
    if (check(view, length)) {
      image.snes.resultCached = 1;
      // env.snes points at image.snes, so the check may change the layout; a size it leaves
      // unequal to the length drops a 512-byte header and clamps: length 1049088 with size 1048576
      // gives view + 512, length 1048576.
      if (image.snes.size != length && length > kCopierHeader) {
        view += kCopierHeader;
        length = std::min<uint64_t>(image.snes.size, length - kCopierHeader);
      }
    }
  }
  // Other types with copierHeaderByCheck drop the header only when the check fails at the start
  // but passes 512 bytes in.
  if (system_.traits().copierHeaderByCheck && !check(view, length) && check(view + kCopierHeader, length)) {
    view += kCopierHeader;
    length -= kCopierHeader;
  }
  image.view = view;
  image.length = length;
  // A nonzero archive CRC already identifies the image, so it passes even when the check fails;
  // the view and length were stored first either way.
  if (!check(view, length) && image.archiveCrc == 0) {
    std::fprintf(console_.out, "NOT in %s Format --> %s\n", system_.displayName, image.name.c_str());
    return false;
  }
  return true;
}

// Type 0: plain byte order, the optional converted copy (never replacing an
// existing file), a whole number of 16 KiB blocks. Returns the new length.
uint64_t ImageProcessor::genesisLayout(Image& image) {
  const uint8_t* v = image.view;
  uint64_t length = image.length;
  const bool blocks = genesisInterleavedSega(v) || genesisInterleavedTitleSignature(v);
  const bool halves = !blocks && genesisSplitSignature(v, length);
  if ((blocks || halves) && length >= kGenesisBlock) {
    uint8_t* work = buffers_.workBuffer();
    if (work && blocks) deinterleaveBlocks(image.changeBytes(), length, work);
    // Both layouts need the work buffer; the halves one also needs the whole image to fit in it,
    // else the bytes stay interleaved.
    if (work && halves && length <= kWorkBufferSize) deinterleaveHalves(image.changeBytes(), length, work);
  }
  if ((blocks || halves) && opt_.convertMode) {
    const std::string target = nameStem(image.name) + ".bin";
    const FsStatus s = disk_.createExclusive(FsPath::of(target).native, v, length);
    if (s.result == FsResult::AlreadyExists)
      std::fprintf(console_.err, "Not replacing existing file %s\n", target.c_str());
  }
  // An image under one block is zero-padded past its end and counted as one block.
  if (length < kGenesisBlock) {
    std::memset(image.changeBytes() + length, 0, kGenesisBlock + 1);
    length = kGenesisBlock;
  }
  // Rounds down to whole blocks: 40000 gives 32768.
  return length - length % kGenesisBlock;
}

uint32_t ImageProcessor::regionCrc(const Image& image, uint64_t readable) {
  if (system_.is(SystemType::Snes)) return snesCrc(image.snes, image.view, image.length, readable);
  // Order: the Snes header rule, then a per-type skip, then the reader's CRC, then a fresh CRC.
  if (const uint64_t skip = system_.traits().crcSkip) return crcWithout(image.view, image.length, skip);
  // The CRC the reader took serves while the view is still exactly the
  // bytes it was taken of.
  if (const std::optional<uint32_t> read = image.crcAsRead()) return *read;
  return computeCrc32(0, image.view, image.length);
}

void ImageProcessor::process(Image& image) {
  Identity id;
  if (!image.hasBytes()) {
    id.crc = image.archiveCrc;
  } else {
    const uint8_t* const start = image.view;
    const uint64_t readEnd = image.length;
    if (!confirmFormat(image)) return;
    const bool crcKnown = image.archiveCrc != 0;
    if (crcKnown) id.crc = image.archiveCrc;
    if (system_.is(SystemType::Genesis) && !crcKnown) image.length = genesisLayout(image);
    if (system_.is(SystemType::Nintendo64)) {
      // Word-swapped images are put in plain order unless an archive CRC already identified them.
      if (!crcKnown && wordHalvesSwapped(image.view, image.length)) swapWordHalves(image.changeBytes(), image.length);
      if (opt_.scanMode) {
        // Both byte orders are listed: the swapped one second.
        uint8_t* v = image.changeBytes();
        // A pair-swapped start is first put in plain order; the next swap gives the pair-swapped
        // CRC as id.second and the one after restores plain order for id.crc, replacing any
        // archive CRC.
        if (startsWith(v, kPairSwapped)) swapBytePairs(v, image.length);
        swapBytePairs(v, image.length);
        id.second = computeCrc32(0, v, image.length);
        swapBytePairs(v, image.length);
        id.crc = computeCrc32(0, v, image.length);
      }
    }
    // Readable bytes run from the current view, which confirmFormat may have moved, to the slack's
    // end: with the view 512 in, readEnd + kImageSlack - 512.
    if (!crcKnown && !(system_.is(SystemType::Nintendo64) && opt_.scanMode))
      id.crc = regionCrc(image, readEnd + kImageSlack - static_cast<uint64_t>(image.view - start));
  }
  id.crcText = crcTextOf(system_, image, id.crc);
  if (handler_) handler_->handleImage(image, id);
}

}  // namespace zarn
