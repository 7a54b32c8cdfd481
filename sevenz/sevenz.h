// Reader of 7z archives through a ByteSource.
//
// The members and their CRC-32s come from the archive's header, read
// without decoding any member data (sevenz/header.h); members are decoded by
// libarchive, which reads through the same source. LZMA, LZMA2, PPMd,
// Deflate, BZip2 and Copy, with the BCJ, BCJ2 and Delta filters, solid or
// not. Encrypted headers and members are refused, never asked a password
// for. The reader prints nothing: each failure comes back as a
// SevenZipError saying which step failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_source.h"
#include "sevenz/error.h"
#include "sevenz/header.h"

namespace zarn {

// Decoding one member may touch at most this much memory in the coders
// (dictionaries, models, the side streams of BCJ2), and decode at most
// kSevenZipMaxDecode bytes of its folder (the members before it in a solid
// folder, and itself).
constexpr uint64_t kSevenZipDecoderBudget = 32u << 20;
constexpr uint64_t kSevenZipMaxDecode = 256u << 20;

// One member, in archive order.
struct SevenZipEntry {
  std::string name;  // UTF-8, as stored (directories without a trailing '/')
  uint64_t uncompressedSize = 0;
  uint32_t crc32 = 0;
  bool hasCrc = false;  // the header states the CRC-32 of the data
  bool isDirectory = false;
  bool encrypted = false;
  uint32_t index = 0;  // in the archive
};

class SevenZipArchive {
 public:
  SevenZipArchive();
  ~SevenZipArchive();
  SevenZipArchive(SevenZipArchive&&) noexcept;
  SevenZipArchive& operator=(SevenZipArchive&&) noexcept;

  // Reads the header of the archive in `source`, which must outlive the
  // archive (or its next open). On failure the archive is closed.
  SevenZipError open(ByteSource& source);
  bool isOpen() const { return source_ != nullptr; }
  const SevenZipHeader& header() const { return header_; }

  // The next member into `entry`. False at the end (`error` ok).
  bool nextEntry(SevenZipEntry& entry, SevenZipError& error);
  // Back to the first member.
  void rewind() { cursor_ = 0; }

  // Decodes the member `entry` (one returned by this archive) into
  // `buffer`, which holds `capacity` bytes. On success exactly
  // entry.uncompressedSize bytes were written, and the data matched the
  // header's CRC-32 when it states one; nothing is ever written past that
  // size. A member larger than `capacity` fails (MemberTooLarge) without
  // decoding.
  SevenZipError readMember(const SevenZipEntry& entry, uint8_t* buffer, uint64_t capacity);

  // Why decoding the member of file `index` would break the limits above,
  // or ok.
  SevenZipError checkLimits(uint32_t index) const;

 private:
  struct Library;  // libarchive's reader over the source
  SevenZipError seekLibrary(uint32_t index);

  ByteSource* source_ = nullptr;
  SevenZipHeader header_;
  uint64_t cursor_ = 0;
  std::unique_ptr<Library> library_;
};

}  // namespace zarn
