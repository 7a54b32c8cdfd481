// The current image: its buffers, the record of its SNES layout, and the
// value that carries it from the intake through processing to its handler.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/memory.h"

namespace zarn {

inline constexpr uint64_t kMinImageSize = 1024;
inline constexpr uint64_t kMaxImageSize = 1050624;
// Zeroed bytes after every image: checks may read this far past its end.
inline constexpr uint64_t kImageSlack = 0x10000;
inline constexpr uint64_t kWorkBufferSize = 0x708000;

// Holds the current image, with kImageSlack bytes past its capacity.
struct ImageBuffer {
  static constexpr uint64_t kStartCapacity = 0x700000;
  std::unique_ptr<uint8_t[]> data;
  uint64_t capacity = 0;

  // Start of a walk: a fresh buffer of the start capacity unless a larger
  // one is already held. False when it cannot be allocated.
  bool prepare() {
    if (capacity <= kStartCapacity || !data) {
      data.reset();
      data.reset(new (std::nothrow) uint8_t[kStartCapacity + kImageSlack]);
      capacity = data ? kStartCapacity : 0;
      // Mapped at once as far as a single image reaches: one call instead
      // of a fault at every first touch of a page.
      if (data) prefaultMemory(data.get(), kMaxImageSize + kImageSlack);
    }
    return data != nullptr;
  }
  // Replaces the buffer by one for `size` bytes (contents not kept).
  bool grow(uint64_t size) {
    data.reset();
    data.reset(new (std::nothrow) uint8_t[size + kImageSlack]);
    capacity = data ? size : 0;
    if (data) prefaultMemory(data.get(), size + kImageSlack);
    return data != nullptr;
  }
  // Zeroes the slack after an image that ends at `end`.
  void clearAfter(uint64_t end) {
    if (data && end <= capacity) std::memset(data.get() + end, 0, kImageSlack);
  }
  // The recorded capacity stays, as the driver keeps it between walks.
  void release() { data.reset(); }
};

// The image buffer and the scratch buffer for reordered copies.
struct Buffers {
  ImageBuffer image;
  std::unique_ptr<uint8_t[]> work;  // kWorkBufferSize bytes

  // The work buffer, allocated at first use; nullptr when it cannot be.
  uint8_t* workBuffer() {
    if (!work) work.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
    return work.get();
  }
};

// The record of the SNES layout analysis (system type 7).
struct SnesLayout {
  uint32_t valid = 0;
  uint32_t headerOffset = 0;
  uint32_t size = 0;
  uint32_t headerChecksum = 0;
  uint32_t headerComplement = 0;
  uint32_t interleaved = 0;
  uint32_t hiromInterleave = 0;
  uint32_t bsx = 0;
  uint32_t result = 0;
  uint32_t checksum = 0;
  uint32_t copierHeader = 0;
  uint32_t mbits = 0;
  uint32_t resultCached = 0;
  std::string path;
  uint32_t imageCrc = 0;
};

// One image on its way through the pipeline. Its bytes live in the image
// buffer.
struct Image {
  std::string name;          // in the current directory; the archive, for a member
  uint64_t length = 0;       // as listed, then as processing narrows the view
  bool fromArchive = false;  // a member of the archive `name`
  uint32_t archiveCrc = 0;   // the member's directory CRC, when that identified it
  std::string archiveExtension;  // a member: what its archive is renamed with (".zip")
  // Where the image starts; null for a member known by its directory CRC
  // and not read. Steps read through it; one that changes bytes in place
  // takes them through changeBytes().
  uint8_t* view = nullptr;
  SnesLayout snes;

  bool hasBytes() const { return view != nullptr; }
  // The intake places the image read: `count` bytes at `at`, and the CRC-32
  // the reader took of them when it took one.
  void placeBytes(uint8_t* at, uint64_t count, std::optional<uint32_t> crc = std::nullopt) {
    view = at;
    length = count;
    readCrc_.reset();
    if (crc) readCrc_ = ReadCrc{at, count, *crc};
  }
  // The CRC-32 the reader took, while the view is still exactly the bytes
  // it was taken of: none once they changed in place or the view moved.
  std::optional<uint32_t> crcAsRead() const {
    if (readCrc_ && readCrc_->at == view && readCrc_->length == length) return readCrc_->crc;
    return std::nullopt;
  }
  // The one way to change the image's bytes in place (reordering, byte
  // swaps, the SNES analysis): the CRC as read goes with it.
  uint8_t* changeBytes() {
    readCrc_.reset();
    return view;
  }

 private:
  struct ReadCrc {
    const uint8_t* at;
    uint64_t length;
    uint32_t crc;
  };
  std::optional<ReadCrc> readCrc_;
};

// What identification found.
struct Identity {
  uint32_t crc = 0;
  uint32_t second = 0;  // type 3 scans: the CRC of the byte-swapped image
  std::string crcText;  // the database key: 8 hex digits (type 7: base-85 + checksum)
};

// Receives every identified image: the rename engine or the scan listing.
class ImageHandler {
 public:
  virtual ~ImageHandler() = default;
  virtual void handleImage(const Image& image, const Identity& id) = 0;
};

}  // namespace zarn
