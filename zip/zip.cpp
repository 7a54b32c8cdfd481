#include "zip/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "config/log.h"

namespace zarn {

namespace {

constexpr const char* kFilesystemText = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kCorruptText = "The zipfile seems to be corrupt, please check it";
constexpr const char* kFormatText =
    "The format of this zipfile is not supported, please recompress it";

constexpr uint64_t kFirstWindow = 1024;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kDirectoryHeaderSize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;  // the format's 32-bit positions
constexpr size_t kInflateChunk = 16384;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool isEndSignature(const uint8_t* p) {
  return p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x05 && p[3] == 0x06;
}

void zipReportError(RunContext& ctx, const char* reason, const char* text,
                    const std::string& path) {
  std::fprintf(ctx.out, "Error in zipfile %s\n%s\n", path.c_str(), text);
  if (!ctx.zipLog) ctx.zipLog = openLog(ctx, "Zarn_ZIP", "a");
  if (ctx.zipLog) std::fprintf(ctx.zipLog, "Error in zipfile %s: %s\n", path.c_str(), reason);
}

// Detail lines of inflate failures go only to a log that is already open.
__attribute__((format(printf, 2, 3))) void zipLogDetail(RunContext& ctx, const char* format, ...) {
  if (!ctx.zipLog) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(ctx.zipLog, format, args);
  va_end(args);
}

bool readExactly(std::FILE* f, uint8_t* buffer, uint64_t count) {
  return std::fread(buffer, 1, count, f) == count;
}

// Finds the end record in windows that double from 1 KiB, taking the
// occurrence nearest the end of the smallest window holding one, and keeps
// the bytes from it to the end of the file.
bool findEndRecord(ZipArchive& a) {
  uint64_t window = kFirstWindow;
  for (;;) {
    if (window > a.length) window = a.length;
    if (fseeko(a.file, static_cast<off_t>(a.length - window), SEEK_SET) != 0) return false;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[window]);
    if (!bytes || !readExactly(a.file, bytes.get(), window)) return false;
    if (window >= kEndRecordSize) {
      for (uint64_t p = window - kEndRecordSize + 1; p-- > 0;) {
        if (!isEndSignature(bytes.get() + p)) continue;
        a.endRecordLength = window - p;
        a.endRecord.reset(new (std::nothrow) uint8_t[a.endRecordLength]);
        if (!a.endRecord) return false;
        std::memcpy(a.endRecord.get(), bytes.get() + p, a.endRecordLength);
        return true;
      }
    }
    if (window >= a.length) return false;
    window *= 2;
  }
}

void decodeEndRecord(ZipArchive& a) {
  const uint8_t* e = a.endRecord.get();
  a.endSignature = get32(e);
  a.thisDisk = get16(e + 4);
  a.directoryDisk = get16(e + 6);
  a.entriesOnDisk = get16(e + 8);
  a.totalEntries = get16(e + 10);
  a.directorySize = get32(e + 12);
  a.directoryOffset = get32(e + 16);
  a.commentLength = get16(e + 20);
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

// Positions the file at the member's data, past its local header (whose own
// name and extra lengths count). 0, or -1 after a report.
int zipSeekMemberData(RunContext& ctx, ZipArchive& a, const ZipEntry& e) {
  if (!a.file) {
    a.file = ctx.disk.openFile(a.path, "rb");
    if (!a.file) return kZipIoError;
  }
  const uint64_t header = e.localHeaderOffset;
  if (header > a.length || fseeko(a.file, static_cast<off_t>(header), SEEK_SET) != 0) {
    zipReportError(ctx, "Seeking to header", kCorruptText, a.path);
    return kZipIoError;
  }
  uint8_t local[kLocalHeaderSize];
  if (!readExactly(a.file, local, sizeof local)) {
    zipReportError(ctx, "Reading header", kCorruptText, a.path);
    return kZipIoError;
  }
  const uint64_t data = header + kLocalHeaderSize + get16(local + 26) + get16(local + 28);
  if (data > a.length || fseeko(a.file, static_cast<off_t>(data), SEEK_SET) != 0) {
    zipReportError(ctx, "Seeking to compressed data", kCorruptText, a.path);
    return kZipIoError;
  }
  return kZipOk;
}

// Raw inflate straight into the caller's buffer, whose output space is the
// declared size. Input goes in 16 KiB chunks; input left unconsumed by one
// call is not carried over, and the last chunk is followed by one zero byte.
int inflateMember(RunContext& ctx, ZipArchive& a, const ZipEntry& e, uint8_t* buffer) {
  z_stream stream{};
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.next_out = buffer;
  stream.avail_out = e.uncompressedSize;
  int rc = inflateInit2(&stream, -MAX_WBITS);
  if (rc != Z_OK) {
    zipLogDetail(ctx, "inflateInit error: %d\n", rc);
    zipReportError(ctx, "Inflating compressed data", kCorruptText, a.path);
    return kZipBadData;
  }
  uint8_t input[kInflateChunk + 1];
  uint64_t remaining = e.compressedSize;
  if (remaining == 0) zipLogDetail(ctx, "inflate error: compressed size too small\n");
  bool failed = remaining == 0;
  while (!failed && remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kInflateChunk, remaining));
    const size_t got = std::fread(input, 1, want, a.file);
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
      if (rc != Z_OK) {
        zipLogDetail(ctx, "inflateEnd error: %d\n", rc);
      } else if (stream.avail_out == 0 && remaining == 0) {
        return kZipOk;
      } else {
        zipLogDetail(ctx, "zip size mismatch. %llu\n", static_cast<unsigned long long>(remaining));
      }
      zipReportError(ctx, "Inflating compressed data", kCorruptText, a.path);
      return kZipBadData;
    }
    if (rc != Z_OK) {
      zipLogDetail(ctx, "inflate error: %d\n", rc);
      failed = true;
    }
  }
  if (!failed) zipLogDetail(ctx, "inflate error: compressed size too small\n");
  inflateEnd(&stream);
  zipReportError(ctx, "Inflating compressed data", kCorruptText, a.path);
  return kZipBadData;
}

}  // namespace

ZipArchive* zipOpen(RunContext& ctx, const std::string& path) {
  std::unique_ptr<ZipArchive> a(new (std::nothrow) ZipArchive);
  if (!a) return nullptr;
  a->path = path;
  a->file = ctx.disk.openFile(path, "rb");
  if (!a->file) {
    zipReportError(ctx, "Opening for reading", kFilesystemText, path);
    return nullptr;
  }
  auto fail = [&](const char* reason, const char* text) -> ZipArchive* {
    if (reason) zipReportError(ctx, reason, text, path);
    std::fclose(a->file);
    return nullptr;
  };
  if (fseeko(a->file, 0, SEEK_END) != 0) return fail("Seeking to end", kFilesystemText);
  const off_t end = ftello(a->file);
  if (end < 0) return fail("Get file size", kFilesystemText);
  a->length = static_cast<uint64_t>(end);
  if (a->length == 0) return fail("Empty file", kCorruptText);
  // Past 4 GiB the format's 32-bit offsets cannot describe the file.
  if (a->length > kMaxOffset || !findEndRecord(*a))
    return fail("Reading ECD (end of central directory)", kCorruptText);
  decodeEndRecord(*a);
  if (a->thisDisk != a->directoryDisk || a->entriesOnDisk != a->totalEntries ||
      a->totalEntries == 0)
    return fail("Cannot span disks", kFormatText);
  if (fseeko(a->file, static_cast<off_t>(a->directoryOffset), SEEK_SET) != 0)
    return fail("Seeking to central directory", kCorruptText);
  // A directory that is empty or does not lie inside the file is never
  // allocated.
  const uint64_t directoryEnd = uint64_t{a->directoryOffset} + a->directorySize;
  if (a->directorySize == 0 || directoryEnd > a->length)
    return fail("Reading central directory", kCorruptText);
  a->directory.reset(new (std::nothrow) uint8_t[a->directorySize]);
  if (!a->directory) return fail(nullptr, nullptr);
  if (!readExactly(a->file, a->directory.get(), a->directorySize))
    return fail("Reading central directory", kCorruptText);
  a->cursor = 0;
  return a.release();
}

const ZipEntry* zipNextEntry(RunContext& ctx, ZipArchive* a) {
  const uint64_t size = a->directorySize;
  if (a->cursor >= size) return nullptr;
  const uint8_t* p = a->directory.get() + a->cursor;
  if (size - a->cursor < kDirectoryHeaderSize ||
      a->cursor + kDirectoryHeaderSize + get16(p + 28) > size) {
    zipReportError(ctx, "Invalid filename length in directory", kCorruptText, a->path);
    return nullptr;
  }
  ZipEntry& e = a->entry;
  decodeEntry(p, e);
  try {
    e.name.assign(reinterpret_cast<const char*>(p + kDirectoryHeaderSize), e.nameLength);
  } catch (const std::bad_alloc&) {
    zipReportError(ctx, "Out of Memory in filename length", kCorruptText, a->path);
    return nullptr;
  }
  // An extra field or comment running past the end leaves the cursor beyond
  // it, which ends the walk at the next call.
  a->cursor += kDirectoryHeaderSize + e.nameLength + e.extraLength + e.commentLength;
  return &e;
}

int zipReadMember(RunContext& ctx, ZipArchive* a, const ZipEntry* e, uint8_t* buffer,
                  uint64_t capacity) {
  if (e->uncompressedSize > capacity) return kZipBadData;
  if (e->method == 0) {
    if (e->compressedSize != e->uncompressedSize) {
      zipReportError(ctx, "Wrong uncompressed size in store compression", kCorruptText, a->path);
      return kZipBadData;
    }
    if (int rc = zipSeekMemberData(ctx, *a, *e); rc != kZipOk) return rc;
    // An empty stored member is a failed read, as the one-piece read of
    // nothing is.
    if (e->compressedSize == 0 || !readExactly(a->file, buffer, e->compressedSize)) {
      zipReportError(ctx, "Reading compressed data", kCorruptText, a->path);
      return kZipIoError;
    }
    return kZipOk;
  }
  if (e->method == 8) {
    if (e->versionNeeded > 20) {
      zipReportError(ctx, "Version too new", kFormatText, a->path);
      return kZipUnsupported;
    }
    if (e->systemNeeded != 0) {
      zipReportError(ctx, "OS not supported", kFormatText, a->path);
      return kZipUnsupported;
    }
    if (e->startDisk != a->thisDisk) {
      zipReportError(ctx, "Cannot span disks", kFormatText, a->path);
      return kZipUnsupported;
    }
    if (int rc = zipSeekMemberData(ctx, *a, *e); rc != kZipOk) return rc;
    return inflateMember(ctx, *a, *e, buffer);
  }
  zipReportError(ctx, "Compression method unsupported", kFormatText, a->path);
  return kZipUnsupported;
}

void zipClose(ZipArchive* a) {
  if (!a) return;
  if (a->file) std::fclose(a->file);
  delete a;
}

}  // namespace zarn
