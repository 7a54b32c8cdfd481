// Reader of single-volume ZIP archives with stored or deflated members.
//
// Offsets and sizes are the format's 32-bit ones (no ZIP64, no spanning).
// Every offset and size read from an archive is checked against the file
// and the caller's buffer before it is used. The reader prints nothing:
// each failure comes back as a ZipError saying which step failed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"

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
  // Failures with nothing to tell: an allocation or a reopening that
  // failed, and a member larger than the caller's buffer.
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

// Bytes that grow at the end without being zeroed first (they are read into
// at once), keeping their memory from use to use.
class ByteStore {
 public:
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // `count` more bytes at the end (their place, not yet written); null when
  // the memory is not there.
  uint8_t* grow(size_t count);
  // Room for `count` bytes in all, so that filling it copies nothing; false
  // when the memory is not there (nothing changes then).
  bool reserve(size_t count);
  // Keeps the first `size` bytes.
  void cut(size_t size) { size_ = size < size_ ? size : size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The reads one use of an archive made, each with the offset it was made
// at, kept so that a later opening of the same file can be served from
// memory (a read-ahead records them on one thread, the intake replays them
// on another). Only the reads of a file that opened and whose every seek
// succeeded make a valid snapshot.
struct ZipSnapshot {
  struct Piece {
    uint64_t offset = 0;  // in the file
    size_t start = 0;     // in `bytes`
    size_t size = 0;
    bool atEnd = false;  // the read came back short: the file ends here
  };
  bool valid = false;
  uint64_t length = 0;
  std::vector<Piece> pieces;
  ByteStore bytes;  // of every piece; kept allocated from archive to archive

  // The piece that answers a read of `count` bytes at `offset` whole, or
  // null.
  const Piece* covering(uint64_t offset, uint64_t count) const;
  void clear() {
    valid = false;
    length = 0;
    pieces.clear();
    bytes.clear();
  }
};

// Whether a member read of `a` and one of `b` read the same bytes the same
// way (same data, sizes, method and the fields that refuse a member).
bool sameMemberRead(const ZipEntry& a, const ZipEntry& b);

// The name of the faster whole-member inflate in this build, or null when
// every member goes through zlib alone.
const char* fastInflateName();

// An open archive: the end record and the whole central directory in
// memory, the file kept open for member reads until destruction.
class ZipArchive {
 public:
  ZipArchive() = default;
  ZipArchive(ZipArchive&&) = default;
  ZipArchive& operator=(ZipArchive&&) = default;

  // Opens `path` through `disk` and reads its central directory. On failure
  // nothing stays open. With `record`, every read of this archive (the
  // opening, member reads) is also kept there; with `replay` (a valid
  // snapshot of the same file), reads are served from it and only those it
  // does not hold reach the file, so the results are those of reading the
  // file.
  ZipError open(Disk& disk, const std::string& path, ZipSnapshot* record = nullptr,
                const ZipSnapshot* replay = nullptr);
  bool isOpen() const { return !directory_.empty(); }
  // Closes the file; a member read opens it again by its path.
  void closeFile() { file_.reset(); }
  const std::string& path() const { return path_; }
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

  // Reads the member `entry` piece by piece (at most kStreamPiece bytes
  // each) into `sink`, for members too large to hold (a DAT); what is held
  // at once is one piece. Never more than entry.uncompressedSize bytes
  // reach the sink. A sink that returns false ends the read (Silent).
  static constexpr size_t kStreamPiece = 1 << 16;
  using PieceSink = std::function<bool(const uint8_t* data, size_t size)>;
  ZipError streamMember(const ZipEntry& entry, const PieceSink& sink);

  // Tests: deflated members go through zlib alone, the data read from the
  // file chunk by chunk: the reference the faster paths must match.
  bool referenceInflate = false;

 private:
  struct Closer {
    void operator()(std::FILE* f) const;
  };
  ZipError findEndRecord();
  ZipError seekMemberData(const ZipEntry& entry);
  ZipError inflateMember(const ZipEntry& entry, uint8_t* buffer);
  ZipError inflateStreamed(const ZipEntry& entry, uint8_t* buffer);
  ZipError inflateInMemory(const ZipEntry& entry, const uint8_t* data, uint64_t got, uint8_t* buffer);
  // The file position and reading, through the snapshot when there is one.
  bool seekTo(uint64_t offset);
  uint64_t readSome(uint8_t* buffer, uint64_t count);
  // Reads `count` bytes in one piece; `got` tells how many there were. The
  // bytes stay valid until the next read.
  const uint8_t* readPiece(uint64_t count, uint64_t& got);
  // The bytes of a read the replayed snapshot answers (`got` of `count`),
  // or null when it holds none at the position.
  const uint8_t* replayed(uint64_t count, uint64_t& got);
  bool readExactly(uint8_t* buffer, uint64_t count) { return readSome(buffer, count) == count; }

  Disk* disk_ = nullptr;
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
  uint64_t length_ = 0;
  std::vector<uint8_t> endBytes_;  // from the end record signature to the end of the file
  ZipEndRecord end_;
  std::vector<uint8_t> directory_;
  uint64_t cursor_ = 0;  // next entry within directory_
  uint64_t position_ = 0;  // of the next read
  ByteStore scratch_;  // member data read without a snapshot
  ZipSnapshot* record_ = nullptr;
  const ZipSnapshot* replay_ = nullptr;
};

}  // namespace zarn
