#include "zip/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#if defined(ZARN_HAVE_ISAL_INFLATE)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace zarn {

namespace {

constexpr uint64_t kFirstWindow = 1024;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kDirectoryHeaderSize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;  // the format's 32-bit positions
constexpr size_t kInflateChunk = 16384;
// Member data up to this size is read in one piece (and inflated whole);
// larger data, which no accepted image has, streams in chunks.
constexpr uint64_t kWholeMemberLimit = 4u << 20;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool isEndSignature(const uint8_t* p) {
  return p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x05 && p[3] == 0x06;
}

ZipError fail(ZipFailure failure) { return ZipError{failure}; }

ZipError inflateFailure(InflateStep step, uint64_t value = 0) {
  return ZipError{ZipFailure::Inflate, step, value};
}

uint64_t zlibCode(int rc) { return static_cast<uint64_t>(static_cast<int64_t>(rc)); }

// Resizes without throwing; false when the memory is not there.
bool tryResize(std::vector<uint8_t>& v, uint64_t n) {
  try {
    v.resize(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

ZipEndRecord decodeEndRecord(const uint8_t* e) {
  ZipEndRecord r;
  r.signature = get32(e);
  r.thisDisk = get16(e + 4);
  r.directoryDisk = get16(e + 6);
  r.entriesOnDisk = get16(e + 8);
  r.totalEntries = get16(e + 10);
  r.directorySize = get32(e + 12);
  r.directoryOffset = get32(e + 16);
  r.commentLength = get16(e + 20);
  return r;
}

void decodeEntry(const uint8_t* p, ZipEntry& e) {
  e.signature = get32(p);
  e.versionMadeBy = p[4];
  e.hostSystem = p[5];
  e.versionNeeded = p[6];
  e.systemNeeded = p[7];
  e.flags = get16(p + 8);
  e.method = get16(p + 10);
  e.modTime = get16(p + 12);
  e.modDate = get16(p + 14);
  e.crc32 = get32(p + 16);
  e.compressedSize = get32(p + 20);
  e.uncompressedSize = get32(p + 24);
  e.nameLength = get16(p + 28);
  e.extraLength = get16(p + 30);
  e.commentLength = get16(p + 32);
  e.startDisk = get16(p + 34);
  e.internalAttributes = get16(p + 36);
  e.externalAttributes = get32(p + 38);
  e.localHeaderOffset = get32(p + 42);
}

#if defined(ZARN_HAVE_ISAL_INFLATE)
// ISA-L's one-shot inflate of a whole member. True only for the plain case:
// the stream ends with its final block exactly at the end of the data, the
// output fills the declared size exactly and its CRC-32 is the directory's.
// Anything else is left to zlib, which decides every failure.
bool fastInflate(const ZipEntry& e, const uint8_t* data, uint8_t* out) {
  if (e.compressedSize == 0 || e.uncompressedSize == 0) return false;
  struct inflate_state state;
  isal_inflate_init(&state);
  state.next_in = const_cast<uint8_t*>(data);
  state.avail_in = e.compressedSize;
  state.next_out = out;
  state.avail_out = e.uncompressedSize;
  if (isal_inflate_stateless(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH) return false;
  const uint64_t consumed = uint64_t{e.compressedSize} - state.avail_in - static_cast<uint64_t>(state.read_in_length / 8);
  return consumed == e.compressedSize && state.total_out == e.uncompressedSize &&
         crc32_gzip_refl(0, out, e.uncompressedSize) == e.crc32;
}
#endif

// zlib's raw inflate straight into the caller's buffer, whose output space
// is the declared size. `read(input, want)` gives the next chunk of member
// data (fewer bytes where the data ends). Input goes in 16 KiB chunks; input
// left unconsumed by one call is not carried over, and the last chunk is
// followed by one zero byte.
template <class Read>
ZipError inflateChunks(const ZipEntry& e, uint8_t* buffer, Read read) {
  z_stream stream{};
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.next_out = buffer;
  stream.avail_out = e.uncompressedSize;
  int rc = inflateInit2(&stream, -MAX_WBITS);
  if (rc != Z_OK) return inflateFailure(InflateStep::Init, zlibCode(rc));
  uint8_t input[kInflateChunk + 1];
  uint64_t remaining = e.compressedSize;
  ZipError result = inflateFailure(InflateStep::SizeTooSmall);
  bool failed = remaining == 0;
  while (!failed && remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kInflateChunk, remaining));
    const size_t got = read(input, want);
    remaining -= got;
    stream.next_in = input;
    stream.avail_in = static_cast<uInt>(got);
    if (remaining == 0) {
      input[got] = 0;
      stream.avail_in = static_cast<uInt>(got + 1);
    }
    rc = inflate(&stream, Z_NO_FLUSH);
    // Without input no progress is possible; never spin on a short file.
    if (rc == Z_OK && got == 0) rc = Z_BUF_ERROR;
    if (rc == Z_STREAM_END) {
      rc = inflateEnd(&stream);
      if (rc != Z_OK) return inflateFailure(InflateStep::End, zlibCode(rc));
      if (stream.avail_out == 0 && remaining == 0) return {};
      return inflateFailure(InflateStep::SizeMismatch, remaining);
    }
    if (rc != Z_OK) {
      result = inflateFailure(InflateStep::Stream, zlibCode(rc));
      failed = true;
    }
  }
  inflateEnd(&stream);
  return result;
}

// zlib's raw inflate into `sink` in pieces. `read(input, want)` gives the
// next chunk of member data (fewer bytes where the data ends). Output past
// the declared size is a size mismatch, never passed on.
template <class Read>
ZipError inflateToSink(const ZipEntry& e, Read read, const ZipArchive::PieceSink& sink) {
  z_stream stream{};
  int rc = inflateInit2(&stream, -MAX_WBITS);
  if (rc != Z_OK) return inflateFailure(InflateStep::Init, zlibCode(rc));
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kInflateChunk]);
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[ZipArchive::kStreamPiece + 1]);
  if (!input || !output) {
    inflateEnd(&stream);
    return fail(ZipFailure::Silent);
  }
  uint64_t inLeft = e.compressedSize, outLeft = e.uncompressedSize;
  ZipError result;
  for (;;) {
    if (stream.avail_in == 0 && inLeft > 0) {
      const size_t got = read(input.get(), static_cast<size_t>(std::min<uint64_t>(kInflateChunk, inLeft)));
      if (got == 0) {
        result = inflateFailure(InflateStep::SizeTooSmall);
        break;
      }
      inLeft -= got;
      stream.next_in = input.get();
      stream.avail_in = static_cast<uInt>(got);
    }
    // One byte of room beyond the declared size shows a stream that is longer.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(ZipArchive::kStreamPiece, outLeft)) + (outLeft == 0);
    stream.next_out = output.get();
    stream.avail_out = static_cast<uInt>(room);
    rc = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = room - stream.avail_out;
    if (produced > outLeft) {
      result = inflateFailure(InflateStep::SizeMismatch, inLeft + stream.avail_in);
      break;
    }
    outLeft -= produced;
    if (produced > 0 && !sink(output.get(), produced)) {
      result = fail(ZipFailure::Silent);
      break;
    }
    if (rc == Z_STREAM_END) {
      if (outLeft != 0 || inLeft + stream.avail_in != 0) result = inflateFailure(InflateStep::SizeMismatch, inLeft + stream.avail_in);
      break;
    }
    if (rc == Z_BUF_ERROR && stream.avail_in == 0 && inLeft == 0) {
      result = inflateFailure(InflateStep::SizeTooSmall);
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      result = inflateFailure(InflateStep::Stream, zlibCode(rc));
      break;
    }
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace

const char* fastInflateName() {
#if defined(ZARN_HAVE_ISAL_INFLATE)
  return "ISA-L isal_inflate_stateless";
#else
  return nullptr;
#endif
}

ZipError zipSourceFailure(SourceFailure failure) {
  switch (failure) {
    case SourceFailure::None: return {};
    case SourceFailure::Open: return fail(ZipFailure::OpenForReading);
    case SourceFailure::SeekToEnd: return fail(ZipFailure::SeekToEnd);
    case SourceFailure::Length: return fail(ZipFailure::FileSize);
  }
  return fail(ZipFailure::OpenForReading);
}

ZipResultClass ZipError::resultClass() const {
  switch (failure) {
    case ZipFailure::None:
      return ZipResultClass::Ok;
    case ZipFailure::VersionTooNew:
    case ZipFailure::SystemNotSupported:
    case ZipFailure::MemberSpansDisks:
    case ZipFailure::MethodUnsupported:
    case ZipFailure::SpansDisks:
      return ZipResultClass::Unsupported;
    case ZipFailure::StoredSizes:
    case ZipFailure::Inflate:
    case ZipFailure::MemberTooLarge:
      return ZipResultClass::BadData;
    default:
      return ZipResultClass::InputOutput;
  }
}

bool ZipArchive::seekTo(uint64_t offset) {
  position_ = offset;
  return source_->reaches(offset);
}

uint64_t ZipArchive::readSome(uint8_t* buffer, uint64_t count) {
  const uint64_t got = source_->readAt(position_, buffer, count);
  position_ += got;
  return got;
}

const uint8_t* ZipArchive::readPiece(uint64_t count, uint64_t& got) {
  got = 0;
  if (count > scratchSize_) {
    scratch_.reset();
    scratch_.reset(new (std::nothrow) uint8_t[count]);
    scratchSize_ = scratch_ ? count : 0;
    if (!scratch_) return nullptr;
  }
  got = readSome(scratch_.get(), count);
  return scratch_.get();
}

// Finds the end record in windows that double from 1 KiB, taking the
// occurrence nearest the end of the smallest window holding one, and keeps
// the bytes from it to the end of the file.
ZipError ZipArchive::findEndRecord() {
  uint64_t window = kFirstWindow;
  std::vector<uint8_t> bytes;
  for (;;) {
    if (window > length_) window = length_;
    if (!seekTo(length_ - window) || !tryResize(bytes, window) || !readExactly(bytes.data(), window))
      return fail(ZipFailure::EndRecord);
    if (window >= kEndRecordSize) {
      for (uint64_t p = window - kEndRecordSize + 1; p-- > 0;) {
        if (!isEndSignature(bytes.data() + p)) continue;
        endBytes_.assign(bytes.begin() + static_cast<ptrdiff_t>(p), bytes.end());
        end_ = decodeEndRecord(endBytes_.data());
        return {};
      }
    }
    if (window >= length_) return fail(ZipFailure::EndRecord);
    window *= 2;
  }
}

ZipError ZipArchive::open(ByteSource& source) {
  const bool reference = referenceInflate;  // a setting of the tests, kept
  *this = ZipArchive();
  referenceInflate = reference;
  source_ = &source;
  length_ = source.length();
  auto failed = [&](ZipFailure why) {
    directory_.clear();
    return fail(why);
  };
  if (length_ == 0) return failed(ZipFailure::EmptyFile);
  // Past 4 GiB the format's 32-bit offsets cannot describe the file.
  if (length_ > kMaxOffset) return failed(ZipFailure::EndRecord);
  if (ZipError e = findEndRecord(); !e.ok()) return failed(e.failure);
  if (end_.thisDisk != end_.directoryDisk || end_.entriesOnDisk != end_.totalEntries ||
      end_.totalEntries == 0)
    return failed(ZipFailure::SpansDisks);
  if (!seekTo(end_.directoryOffset)) return failed(ZipFailure::SeekDirectory);
  // A directory that is empty or does not lie inside the file is never
  // allocated.
  const uint64_t directoryEnd = uint64_t{end_.directoryOffset} + end_.directorySize;
  if (end_.directorySize == 0 || directoryEnd > length_) return failed(ZipFailure::ReadDirectory);
  if (!tryResize(directory_, end_.directorySize)) return failed(ZipFailure::Silent);
  if (!readExactly(directory_.data(), end_.directorySize)) return failed(ZipFailure::ReadDirectory);
  cursor_ = 0;
  return {};
}

bool ZipArchive::nextEntry(ZipEntry& e, ZipError& error) {
  error = {};
  const uint64_t size = directory_.size();
  if (cursor_ >= size) return false;
  const uint8_t* p = directory_.data() + cursor_;
  if (size - cursor_ < kDirectoryHeaderSize || cursor_ + kDirectoryHeaderSize + get16(p + 28) > size) {
    error = fail(ZipFailure::NameLength);
    cursor_ = size;
    return false;
  }
  decodeEntry(p, e);
  try {
    e.name.assign(reinterpret_cast<const char*>(p + kDirectoryHeaderSize), e.nameLength);
  } catch (const std::bad_alloc&) {
    error = fail(ZipFailure::NameMemory);
    cursor_ = size;
    return false;
  }
  // An extra field or comment running past the end leaves the cursor beyond
  // it, which ends the walk at the next call.
  cursor_ += kDirectoryHeaderSize + e.nameLength + e.extraLength + e.commentLength;
  return true;
}

// Checks that the member's method can be read (stored, or deflated as
// version 2.0 on this disk) and positions the reads at its data, past its
// local header (whose own name and extra lengths count).
ZipError ZipArchive::seekMemberData(const ZipEntry& e) {
  if (e.method == 0) {
    if (e.compressedSize != e.uncompressedSize) return fail(ZipFailure::StoredSizes);
  } else if (e.method == 8) {
    if (e.versionNeeded > 20) return fail(ZipFailure::VersionTooNew);
    if (e.systemNeeded != 0) return fail(ZipFailure::SystemNotSupported);
    if (e.startDisk != end_.thisDisk) return fail(ZipFailure::MemberSpansDisks);
  } else {
    return fail(ZipFailure::MethodUnsupported);
  }
  // Seeking past the end of the file succeeds; the read after it fails.
  const uint64_t header = e.localHeaderOffset;
  if (!seekTo(header)) return fail(ZipFailure::SeekHeader);
  uint8_t local[kLocalHeaderSize];
  if (!readExactly(local, sizeof local)) return fail(ZipFailure::ReadHeader);
  const uint64_t data = header + kLocalHeaderSize + get16(local + 26) + get16(local + 28);
  if (!seekTo(data)) return fail(ZipFailure::SeekData);
  return {};
}

// Member data that fits in memory is read in one piece: a failed or short
// read gives the data up to where it ended, and the chunks below see exactly
// what reading the file chunk by chunk would have given them.
ZipError ZipArchive::inflateMember(const ZipEntry& e, uint8_t* buffer) {
  const uint64_t available = position_ < length_ ? length_ - position_ : 0;
  const uint64_t want = std::min<uint64_t>(e.compressedSize, available);
  if (want > kWholeMemberLimit || referenceInflate) return inflateStreamed(e, buffer);
  uint64_t got = 0;
  const uint8_t* data = want ? readPiece(want, got) : nullptr;
  if (want && !data) return inflateStreamed(e, buffer);  // no memory to hold it
#if defined(ZARN_HAVE_ISAL_INFLATE)
  if (got == e.compressedSize && fastInflate(e, data, buffer)) {
    crcChecked_ = true;
    return {};
  }
#endif
  return inflateInMemory(e, data, got, buffer);
}

// Over the `got` bytes of member data that could be read.
ZipError ZipArchive::inflateInMemory(const ZipEntry& e, const uint8_t* data, uint64_t got, uint8_t* buffer) {
  uint64_t at = 0;
  return inflateChunks(e, buffer, [&](uint8_t* input, size_t want) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(want, got - at));
    if (count) std::memcpy(input, data + at, count);
    at += count;
    return count;
  });
}

// With the input read from the source chunk by chunk, for member data too
// large to hold.
ZipError ZipArchive::inflateStreamed(const ZipEntry& e, uint8_t* buffer) {
  return inflateChunks(e, buffer, [&](uint8_t* input, size_t want) { return static_cast<size_t>(readSome(input, want)); });
}

ZipError ZipArchive::readMember(const ZipEntry& e, uint8_t* buffer, uint64_t capacity) {
  crcChecked_ = false;
  if (e.uncompressedSize > capacity) return fail(ZipFailure::MemberTooLarge);
  if (ZipError err = seekMemberData(e); !err.ok()) return err;
  if (e.method == 8) return inflateMember(e, buffer);
  // An empty stored member is a failed read, as the one-piece read of
  // nothing is.
  if (e.compressedSize == 0 || !readExactly(buffer, e.compressedSize)) return fail(ZipFailure::ReadData);
  return {};
}

ZipError ZipArchive::streamMember(const ZipEntry& e, const PieceSink& sink) {
  if (ZipError err = seekMemberData(e); !err.ok()) return err;
  if (e.method == 8)
    return inflateToSink(
        e, [&](uint8_t* input, size_t want) { return static_cast<size_t>(readSome(input, want)); }, sink);
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kStreamPiece]);
  if (!piece) return fail(ZipFailure::Silent);
  for (uint64_t left = e.compressedSize; left > 0;) {
    const uint64_t want = std::min<uint64_t>(kStreamPiece, left);
    if (!readExactly(piece.get(), want)) return fail(ZipFailure::ReadData);
    if (!sink(piece.get(), static_cast<size_t>(want))) return fail(ZipFailure::Silent);
    left -= want;
  }
  return {};
}

}  // namespace zarn
