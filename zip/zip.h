// Reader of single-volume ZIP archives with stored or deflated members,
// read through a ByteSource (a file, or bytes in memory).
//
// Offsets and sizes are the format's 32-bit ones (no ZIP64, no spanning).
// Every offset and size read from an archive is checked against the source
// and the caller's buffer before it is used. The reader prints nothing:
// each failure comes back as a ZipError saying which step failed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace zarn {

// The steps that can fail, one value each.
enum class ZipFailure {
  None,
  OpenForReading,     // the file cannot be opened
  SeekToEnd,          // its length cannot be found
  FileSize,           // its length is negative
  EmptyFile,          // its length is 0
  EndRecord,          // no end of central directory record, or its search failed
  SpansDisks,         // disk numbers or entry counts differ, or no entries
  SeekDirectory,      // the directory offset cannot be reached
  ReadDirectory,      // the directory does not lie in the file or cannot be read
  NameLength,         // an entry's name would end past the directory
  NameMemory,         // an entry's name cannot be allocated
  SeekHeader,         // the member's local header cannot be reached
  ReadHeader,         // ... or read
  SeekData,           // the member's data cannot be reached
  StoredSizes,        // a stored member whose two sizes differ
  ReadData,           // stored data cannot be read whole
  VersionTooNew,      // deflated member needs a version above 2.0
  SystemNotSupported, // deflated member needs another host system
  MemberSpansDisks,   // deflated member starts on another disk
  Inflate,            // inflating failed (see the inflate step)
  MethodUnsupported,  // neither stored nor deflated
  // Failures with nothing to tell: an allocation that failed, and a member
  // larger than the caller's buffer.
  Silent,
  MemberTooLarge,
};

// Where an inflate failure happened.
enum class InflateStep {
  None,
  Init,          // inflateInit2 failed: value is zlib's code
  SizeTooSmall,  // the compressed data ended before the stream did
  Stream,        // inflate failed: value is zlib's code
  End,           // inflateEnd failed: value is zlib's code
  SizeMismatch,  // the stream ended early or late: value is the unread compressed bytes
};

// The results of member reads fall in three classes.
enum class ZipResultClass { Ok, InputOutput, Unsupported, BadData };

struct ZipError {
  ZipFailure failure = ZipFailure::None;
  InflateStep step = InflateStep::None;
  uint64_t value = 0;  // with `step`; a zlib code is stored as its int value
  bool ok() const { return failure == ZipFailure::None; }
  ZipResultClass resultClass() const;
};

// One central directory entry, fields in directory order.
struct ZipEntry {
  uint32_t signature = 0;
  uint8_t versionMadeBy = 0;
  uint8_t hostSystem = 0;
  uint8_t versionNeeded = 0;
  uint8_t systemNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modTime = 0;
  uint16_t modDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t startDisk = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  std::string name;
};

// The end of central directory record.
struct ZipEndRecord {
  uint32_t signature = 0;
  uint16_t thisDisk = 0;
  uint16_t directoryDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
  uint16_t commentLength = 0;
};

// The error of a file that could not be opened as a source, in the
// reader's terms (OpenForReading, SeekToEnd, FileSize); ok for None.
ZipError zipSourceFailure(SourceFailure failure);

// The name of the faster whole-member inflate in this build, or null when
// every member goes through zlib alone.
const char* fastInflateName();

// An open archive: the end record and the whole central directory in
// memory, member data read from the source when a member is read.
class ZipArchive {
 public:
  ZipArchive() = default;
  ZipArchive(ZipArchive&&) = default;
  ZipArchive& operator=(ZipArchive&&) = default;

  // Reads the end record and the central directory of `source`, which the
  // archive reads through until it is opened again or destroyed. On failure
  // nothing is kept.
  ZipError open(ByteSource& source);
  bool isOpen() const { return !directory_.empty(); }
  uint64_t length() const { return length_; }
  const ZipEndRecord& endRecord() const { return end_; }

  // The next directory entry into `entry`. False at the end of the directory
  // (`error` ok) or at a damaged entry (`error` says why; the walk ends).
  bool nextEntry(ZipEntry& entry, ZipError& error);
  // Back to the first entry of the directory already read.
  void rewind() { cursor_ = 0; }

  // Reads the member `entry` (one returned by this archive) into `buffer`,
  // which holds `capacity` bytes. On success exactly entry.uncompressedSize
  // bytes were written; nothing is ever written past that size. A member
  // larger than `capacity` fails (MemberTooLarge) without reading.
  ZipError readMember(const ZipEntry& entry, uint8_t* buffer, uint64_t capacity);
  // Whether the last member read found the data's CRC-32 equal to the
  // directory's (the faster inflate checks it; the reference path does not).
  bool crcChecked() const { return crcChecked_; }

  // Reads the member `entry` piece by piece (at most kStreamPiece bytes
  // each) into `sink`, for members too large to hold (a DAT); what is held
  // at once is one piece. Never more than entry.uncompressedSize bytes
  // reach the sink. A sink that returns false ends the read (Silent).
  static constexpr size_t kStreamPiece = 1 << 16;
  using PieceSink = std::function<bool(const uint8_t* data, size_t size)>;
  ZipError streamMember(const ZipEntry& entry, const PieceSink& sink);

  // Tests: deflated members go through zlib alone, the data read from the
  // source chunk by chunk: the reference the faster paths must match.
  bool referenceInflate = false;

 private:
  ZipError findEndRecord();
  ZipError seekMemberData(const ZipEntry& entry);
  ZipError inflateMember(const ZipEntry& entry, uint8_t* buffer);
  ZipError inflateStreamed(const ZipEntry& entry, uint8_t* buffer);
  ZipError inflateInMemory(const ZipEntry& entry, const uint8_t* data, uint64_t got, uint8_t* buffer);
  // The position of the next read, as a file's; false where the source
  // refuses to seek there.
  bool seekTo(uint64_t offset);
  uint64_t readSome(uint8_t* buffer, uint64_t count);
  // Reads `count` bytes in one piece; `got` tells how many there were. The
  // bytes stay valid until the next read; null when there is no memory.
  const uint8_t* readPiece(uint64_t count, uint64_t& got);
  bool readExactly(uint8_t* buffer, uint64_t count) { return readSome(buffer, count) == count; }

  ByteSource* source_ = nullptr;
  uint64_t length_ = 0;
  std::vector<uint8_t> endBytes_;  // from the end record signature to the end of the file
  ZipEndRecord end_;
  std::vector<uint8_t> directory_;
  uint64_t cursor_ = 0;    // next entry within directory_
  uint64_t position_ = 0;  // of the next read
  std::unique_ptr<uint8_t[]> scratch_;  // member data read in one piece
  uint64_t scratchSize_ = 0;
  bool crcChecked_ = false;
};

}  // namespace zarn
