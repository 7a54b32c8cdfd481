// Image processing: the image the intake hands on, its bytes at hand (or
// known by its stated CRC alone), is held to its system's format: a copier
// header dropped, the format confirmed, the byte order put right; then its
// CRC and CRC text are computed and it goes on to the handler (the rename
// engine or the scan listing). Processing reads no file.
#pragma once

#include <cstdint>
#include <string>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "platform/disk.h"
#include "scan/image_sink.h"

namespace zarn {

class ImageProcessor : public ImageSink {
 public:
  // `disk` writes what some types leave beside their images (the converted
  // copy, the bit-reversed dump); `handler` may be null (a run that only
  // identifies).
  ImageProcessor(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
                 Buffers& buffers, ImageHandler* handler);

  // Drops a copier header, confirms the format, puts the byte order right,
  // computes the CRC and hands the image on.
  void process(Image& image) override;

 private:
  bool confirmFormat(Image& image);
  uint64_t genesisLayout(Image& image);
  uint32_t regionCrc(const Image& image, uint64_t readable);

  const RunOptions& opt_;
  const SystemDescriptor& system_;
  Disk& disk_;
  const Console& console_;
  Buffers& buffers_;
  ImageHandler* handler_;
};

// Reordering steps of image processing, each in place.

// Interleaved 16 KiB blocks (first half of a block = odd bytes, second half
// = even bytes) put back in order; a partial last block is left as it is.
// `work` holds at least 16 KiB.
void deinterleaveBlocks(uint8_t* image, uint64_t length, uint8_t* work);
// An image whose first half holds the odd bytes and second half the even
// bytes put back in order (an odd last byte stays). `work` holds `length`.
void deinterleaveHalves(uint8_t* image, uint64_t length, uint8_t* work);
// Exchanges the 16-bit halves of every whole 32-bit word.
void swapWordHalves(uint8_t* image, uint64_t length);
// Type 3: an image that starts 40 12 37 80 has its 16-bit halves exchanged.
bool wordHalvesSwapped(const uint8_t* image, uint64_t length);
// Exchanges the bytes of every whole 16-bit pair.
void swapBytePairs(uint8_t* image, uint64_t length);

}  // namespace zarn
