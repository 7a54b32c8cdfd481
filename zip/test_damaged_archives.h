// Tests only: every way the ZIP reader can fail, one damaged archive (or
// failing stream) per row, with the error the reader must return. The
// reader's tests check the errors; the report's tests check what each of
// them becomes on the console and in Zarn_ZIP.txt.
#pragma once

#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"
#include "zip/zip.h"

namespace zarn::test {

// Game Gear images as member data.
inline const Bytes& smallImage() {
  // Built once and shared. The stored-size rows rely on its 4096 bytes, declaring 4095 and 4097.
  static const Bytes b = gameGearImage(4096, 5);
  return b;
}
// Deflates to many 16 KiB chunks.
inline const Bytes& largeImage() {
  // 300 KiB; the rows that set or count 16384-byte chunks rely on its deflated data spanning
  // several of them.
  static const Bytes b = gameGearImage(300 * 1024, 9);
  return b;
}
inline size_t deflatedLargeSize() {
  // Cached, because the table rows compute offsets from it more than once.
  static const size_t size = deflateRaw(largeImage()).size();
  return size;
}

// An archive of one member "game.gg".
inline BuiltArchive oneMember(uint16_t method, const Bytes& data = smallImage()) {
  // Member data starts at 30 + 7 = 37, the offset that the hole and "not deflate data" rows use.
  return buildArchive({{"game.gg", data, method}});
}

// A zlib return code as ZipError::value holds it.
inline uint64_t zlibValue(int rc) { return static_cast<uint64_t>(static_cast<int64_t>(rc)); }

// Streams that fail where the real file system never does.
struct StreamFaults {
  bool seekEndFails = false;
  bool tellNegative = false;
  std::optional<uint64_t> seekFailsAt;
  std::optional<uint64_t> holeAt;  // reads see the end of the file from here
  uint64_t holeEnd = 0;            // up to here
  // FaultyDisk replaces the real stream only when this is true.
  bool any() const { return seekEndFails || tellNegative || seekFailsAt || holeAt; }
};

inline StreamFaults seekToEndFails() {
  StreamFaults f;
  f.seekEndFails = true;
  return f;
}
inline StreamFaults negativeLength() {
  StreamFaults f;
  f.tellNegative = true;
  return f;
}
inline StreamFaults seekFailsAt(uint64_t offset) {
  StreamFaults f;
  f.seekFailsAt = offset;
  return f;
}
inline StreamFaults holeBetween(uint64_t from, uint64_t to) {
  StreamFaults f;
  f.holeAt = from;
  f.holeEnd = to;
  return f;
}

// A real disk whose "a.zip" streams serve `bytes` with `faults` (when there
// are any); its sources then read through those streams.
class FaultyDisk : public RealDisk {
 public:
  using RealDisk::RealDisk;
  // What the faulty stream serves, not what lies on disk at that path.
  Bytes bytes;
  StreamFaults faults;
  SourceOpening openSource(const std::string& path) override {
    // With faults set, the base Disk version is used, so the source reads through openFile below
    // rather than through RealDisk's own path.
    if (!faults.any() || path.find("a.zip") == std::string::npos) return RealDisk::openSource(path);
    return Disk::openSource(path);
  }
  std::FILE* openFile(const std::string& path, const char* mode) override {
    if (!faults.any() || path.find("a.zip") == std::string::npos) return RealDisk::openFile(path, mode);
    // Each stream starts at position 0; the FILE owns it, and close deletes it.
    auto* s = new Stream{this, 0};
    cookie_io_functions_t io{&Stream::read, nullptr, &Stream::seek, &Stream::close};
    std::FILE* f = fopencookie(s, mode, io);
    // Unbuffered, so each fseek reaches seek (seekFailsAt matches exact offsets) and each read
    // sees the hole for its own position.
    setvbuf(f, nullptr, _IONBF, 0);  // every seek reaches the stream
    return f;
  }

 private:
  struct Stream {
    FaultyDisk* disk;
    uint64_t pos;
    static ssize_t read(void* c, char* buf, size_t n) {
      auto* s = static_cast<Stream*>(c);
      const Bytes& b = s->disk->bytes;
      const StreamFaults& f = s->disk->faults;
      uint64_t end = b.size();
      // Before holeEnd, the data seems to end at holeAt. With holeBetween(20037, 40037), a read
      // starting at 20000 gets 37 bytes, then 0, which stdio takes as end of file.
      if (f.holeAt && s->pos < f.holeEnd) end = std::min(end, *f.holeAt);
      // A position at or past the end yields 0 bytes.
      const size_t count = s->pos >= end ? 0 : std::min<uint64_t>(n, end - s->pos);
      std::memcpy(buf, b.data() + s->pos, count);
      s->pos += count;
      return static_cast<ssize_t>(count);
    }
    static int seek(void* c, off64_t* offset, int whence) {
      auto* s = static_cast<Stream*>(c);
      const StreamFaults& f = s->disk->faults;
      // Only seeks from the end fail; absolute seeks still work.
      if (whence == SEEK_END && f.seekEndFails) return -1;
      // Only seeks that are not absolute report -2, so plain SEEK_SET reads still find the data.
      if (whence != SEEK_SET && f.tellNegative) {
        *offset = -2;  // taken as success, told as -1
        return 0;
      }
      // Turns an end- or current-relative offset into an absolute one before the checks below.
      if (whence == SEEK_END) *offset += static_cast<off64_t>(s->disk->bytes.size());
      if (whence == SEEK_CUR) *offset += static_cast<off64_t>(s->pos);
      // Only an absolute seek to exactly that offset fails; seekFailsAt(0), for one, fails the
      // seek to the first local header.
      if (whence == SEEK_SET && f.seekFailsAt && *f.seekFailsAt == static_cast<uint64_t>(*offset))
        return -1;
      if (*offset >= 0) s->pos = static_cast<uint64_t>(*offset);
      return 0;
    }
    static int close(void* c) {
      delete static_cast<Stream*>(c);
      return 0;
    }
  };
};

// An archive read from a file, as the intake opens one: the file as a
// source, the reader over it.
class FileZip : public ZipArchive {
 public:
  ZipError open(Disk& disk, const std::string& path) {
    // file_ stays a member so the source is still held for nextEntry and readMember after open
    // returns.
    file_ = disk.openSource(path);
    if (!file_.ok()) {
      // Resets the reader to a fresh ZipArchive, so no state from an earlier open outlives a
      // failed one.
      ZipArchive::operator=(ZipArchive());
      return zipSourceFailure(file_.failure);
    }
    return ZipArchive::open(*file_.source);
  }

 private:
  SourceOpening file_;
};

// The step that fails: opening, the directory walk, or the member read.
enum class ZipStage { Open, Next, Read };

struct DamagedArchive {
  const char* label;
  // A null function means the row's file is never written, as in "missing file".
  std::function<Bytes()> bytes;  // none: no file at all
  StreamFaults faults;
  ZipStage stage;
  // In "fixed part past the directory", for one, the first entry is returned and the second fails,
  // so this is 1.
  int entriesBefore;  // entries returned before the failing step
  ZipError error;     // what the failing step returns
  // The read's result class (Read rows; Ok for the others, which read nothing).
  ZipResultClass result = ZipResultClass::Ok;
};

// z arrives by value, so the change edits a copy, and only the bytes are kept.
inline Bytes damaged(BuiltArchive z, const std::function<void(BuiltArchive&)>& change) {
  change(z);
  return z.bytes;
}

inline const std::vector<DamagedArchive>& damagedArchives() {
  using F = ZipFailure;
  using S = InflateStep;
  using Z = BuiltArchive;
  // Built once on first call; each row's bytes function runs only when a test calls it.
  static const std::vector<DamagedArchive> rows = {
      {"missing file", nullptr, {}, ZipStage::Open, 0, {F::OpenForReading}},
      {"seek to end fails", [] { return oneMember(0).bytes; }, seekToEndFails(), ZipStage::Open, 0,
       {F::SeekToEnd}},
      {"negative length", [] { return oneMember(0).bytes; }, negativeLength(), ZipStage::Open, 0,
       {F::FileSize}},
      {"empty file", [] { return Bytes{}; }, {}, ZipStage::Open, 0, {F::EmptyFile}},
      {"21 bytes", [] { return Bytes(21, 'P'); }, {}, ZipStage::Open, 0, {F::EndRecord}},
      {"no end record", [] { return gameGearImage(5000, 5); }, {}, ZipStage::Open, 0, {F::EndRecord}},
      {"end record cut short",
       [] {
         Bytes b = oneMember(0).bytes;
         // Dropping the last byte leaves 21 bytes of the 22-byte end record.
         b.resize(b.size() - 1);
         return b;
       },
       {}, ZipStage::Open, 0, {F::EndRecord}},
      {"disk numbers differ", [] { return damaged(oneMember(0), [](Z& z) { put16(z.bytes, z.end + 4, 1); }); }, {},
       ZipStage::Open, 0, {F::SpansDisks}},
      {"entry counts differ", [] { return damaged(oneMember(0), [](Z& z) { put16(z.bytes, z.end + 8, 2); }); }, {},
       ZipStage::Open, 0, {F::SpansDisks}},
      {"no entries", [] { return buildArchive({}).bytes; }, {}, ZipStage::Open, 0, {F::SpansDisks}},
      {"seek to directory fails", [] { return oneMember(0).bytes; }, seekFailsAt(oneMember(0).directory),
       ZipStage::Open, 0, {F::SeekDirectory}},
      {"directory larger than the file",
       [] { return damaged(oneMember(0), [](Z& z) { put32(z.bytes, z.end + 12, 0xFFFFFF00u); }); }, {},
       ZipStage::Open, 0, {F::ReadDirectory}},
      {"directory offset past the end",
       [] { return damaged(oneMember(0), [](Z& z) { put32(z.bytes, z.end + 16, 0x7FFFFFF0u); }); }, {},
       ZipStage::Open, 0, {F::ReadDirectory}},
      {"directory size 0", [] { return damaged(oneMember(0), [](Z& z) { put32(z.bytes, z.end + 12, 0); }); }, {},
       ZipStage::Open, 0, {F::ReadDirectory}},
      {"name past the directory",
       [] { return damaged(oneMember(0), [](Z& z) { put16(z.bytes, z.central[0] + 28, 200); }); }, {},
       ZipStage::Next, 0, {F::NameLength}},
      {"fixed part past the directory",
       [] {
         return damaged(buildArchive({{"a.gg", smallImage(), 0}, {"b.gg", smallImage(), 0}}), [](Z& z) {
           // Directory size covers the first central entry plus 45 bytes, one short of the second
           // entry's 46-byte fixed part.
           put32(z.bytes, z.end + 12, static_cast<uint32_t>(z.central[1] - z.central[0] + 45));
         });
       },
       {}, ZipStage::Next, 1, {F::NameLength}},
      // Seeking past the end succeeds; the read after it fails.
      {"local header past the end",
       [] { return damaged(oneMember(0), [](Z& z) { put32(z.bytes, z.central[0] + 42, 0x00FFFFFF); }); }, {},
       ZipStage::Read, 0, {F::ReadHeader}, ZipResultClass::InputOutput},
      {"local header cut by the end",
       [] {
         return damaged(oneMember(0), [](Z& z) {
           // Leaves 29 bytes from the local offset to the end of the file, one short of the
           // 30-byte header.
           put32(z.bytes, z.central[0] + 42, static_cast<uint32_t>(z.bytes.size() - 29));
         });
       },
       {}, ZipStage::Read, 0, {F::ReadHeader}, ZipResultClass::InputOutput},
      {"local name past the end, stored",
       [] { return damaged(oneMember(0), [](Z& z) { put16(z.bytes, z.local[0] + 26, 0xFFFF); }); }, {},
       ZipStage::Read, 0, {F::ReadData}, ZipResultClass::InputOutput},
      {"local name past the end, deflated",
       [] { return damaged(oneMember(8), [](Z& z) { put16(z.bytes, z.local[0] + 26, 0xFFFF); }); }, {},
       ZipStage::Read, 0, {F::Inflate, InflateStep::Stream, static_cast<uint64_t>(int64_t{Z_BUF_ERROR})},
       ZipResultClass::BadData},
      {"seek to member data fails", [] { return oneMember(0).bytes; },
       seekFailsAt(oneMember(0).local[0] + 30 + std::string("game.gg").size()), ZipStage::Read, 0, {F::SeekData},
       ZipResultClass::InputOutput},
      {"seek to local header fails", [] { return oneMember(0).bytes; }, seekFailsAt(0), ZipStage::Read, 0,
       {F::SeekHeader}, ZipResultClass::InputOutput},
      {"stored sizes differ",
       [] { return damaged(oneMember(0), [](Z& z) { put32(z.bytes, z.central[0] + 20, 4095); }); }, {},
       ZipStage::Read, 0, {F::StoredSizes}, ZipResultClass::BadData},
      {"stored data cut by the end",
       [] {
         return damaged(oneMember(0), [](Z& z) {
           // With both sizes at 6000, the read runs past the 4096 data bytes, the 53-byte
           // directory and the 22-byte end record.
           put32(z.bytes, z.central[0] + 20, 6000);
           put32(z.bytes, z.central[0] + 24, 6000);
         });
       },
       {}, ZipStage::Read, 0, {F::ReadData}, ZipResultClass::InputOutput},
      {"stored size 0", [] { return oneMember(0, {}).bytes; }, {}, ZipStage::Read, 0, {F::ReadData},
       ZipResultClass::InputOutput},
      {"deflated, version 21", [] { return damaged(oneMember(8), [](Z& z) { z.bytes[z.central[0] + 6] = 21; }); },
       {}, ZipStage::Read, 0, {F::VersionTooNew}, ZipResultClass::Unsupported},
      {"deflated, version 45", [] { return damaged(oneMember(8), [](Z& z) { z.bytes[z.central[0] + 6] = 45; }); },
       {}, ZipStage::Read, 0, {F::VersionTooNew}, ZipResultClass::Unsupported},
      {"deflated, system 3", [] { return damaged(oneMember(8), [](Z& z) { z.bytes[z.central[0] + 7] = 3; }); }, {},
       ZipStage::Read, 0, {F::SystemNotSupported}, ZipResultClass::Unsupported},
      {"deflated, another disk",
       [] { return damaged(oneMember(8), [](Z& z) { put16(z.bytes, z.central[0] + 34, 1); }); }, {},
       ZipStage::Read, 0, {F::MemberSpansDisks}, ZipResultClass::Unsupported},
      {"method 12", [] { return oneMember(12).bytes; }, {}, ZipStage::Read, 0, {F::MethodUnsupported},
       ZipResultClass::Unsupported},
      {"method 14", [] { return oneMember(14).bytes; }, {}, ZipStage::Read, 0, {F::MethodUnsupported},
       ZipResultClass::Unsupported},
      {"deflated, compressed size 0",
       [] { return damaged(oneMember(8), [](Z& z) { put32(z.bytes, z.central[0] + 20, 0); }); }, {},
       ZipStage::Read, 0, {F::Inflate, S::SizeTooSmall, 0}, ZipResultClass::BadData},
      {"deflated, not deflate data",
       [] { return damaged(oneMember(8), [](Z& z) { z.bytes[z.local[0] + 37] = 0xFF; }); }, {}, ZipStage::Read, 0,
       {F::Inflate, S::Stream, zlibValue(Z_DATA_ERROR)}, ZipResultClass::BadData},
      {"deflated, fewer bytes than declared",
       [] { return damaged(oneMember(8), [](Z& z) { put32(z.bytes, z.central[0] + 24, 4097); }); }, {},
       ZipStage::Read, 0, {F::Inflate, S::SizeMismatch, 0}, ZipResultClass::BadData},
      {"deflated, more bytes than declared",
       [] { return damaged(oneMember(8), [](Z& z) { put32(z.bytes, z.central[0] + 24, 4095); }); }, {},
       ZipStage::Read, 0, {F::Inflate, S::SizeTooSmall, 0}, ZipResultClass::BadData},
      {"deflated over chunks, more bytes than declared",
       [] { return damaged(oneMember(8, largeImage()), [](Z& z) { put32(z.bytes, z.central[0] + 24, 100000); }); },
       {}, ZipStage::Read, 0, {F::Inflate, S::Stream, zlibValue(Z_BUF_ERROR)}, ZipResultClass::BadData},
      {"deflated over chunks, stream ends early",
       [] {
         // Two more chunks of zeros after the data than the stream takes.
         return damaged(oneMember(8, largeImage()), [](Z& z) {
           // The compressed size grows by the 32768 zero bytes inserted after the data.
           put32(z.bytes, z.central[0] + 20, static_cast<uint32_t>(deflatedLargeSize() + 16384 * 2));
           z.bytes.insert(z.bytes.begin() + static_cast<long>(z.directory), 16384 * 2, 0);
           // The inserted bytes move the directory, so the end record's offset field, 6 bytes
           // before the file's end, is moved to match.
           put32(z.bytes, z.bytes.size() - 6, static_cast<uint32_t>(z.directory + 16384 * 2));
         });
       },
       {}, ZipStage::Read, 0,
       // Unread: what follows the chunk in which the stream ended.
       {F::Inflate, S::SizeMismatch,
        deflatedLargeSize() + 16384 * 2 - (deflatedLargeSize() + 16383) / 16384 * 16384}, ZipResultClass::BadData},
      {"deflated data cut short by the file", [] { return oneMember(8, largeImage()).bytes; },
       holeBetween(37 + 20000, 37 + 40000), ZipStage::Read, 0, {F::Inflate, S::Stream, zlibValue(Z_BUF_ERROR)},
       ZipResultClass::BadData},
  };
  return rows;
}

}  // namespace zarn::test
