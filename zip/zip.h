// Reader of single-volume ZIP archives with stored or deflated members.
//
// Offsets and sizes are the format's 32-bit ones (no ZIP64, no spanning).
// Every offset and size read from an archive is checked against the file
// and the caller's buffer before it is used. Failures are reported on
// ctx.out ("Error in zipfile %s\n%s\n", never silenced) and logged to
// ctx.zipLog, which is opened on the first report and kept open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/context.h"

namespace zarn {

// Results of zipReadMember.
inline constexpr int kZipOk = 0;
inline constexpr int kZipIoError = -1;      // seek, read or reopen failed
inline constexpr int kZipUnsupported = -2;  // method, version, system, disk
inline constexpr int kZipBadData = -3;      // inconsistent sizes, inflate failed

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

// An open archive: the end record and the whole central directory in
// memory, the file kept open for member reads.
struct ZipArchive {
  std::string path;  // as given to zipOpen; named in every report
  std::FILE* file = nullptr;
  uint64_t length = 0;

  // From the end record signature to the end of the file (>= 22 bytes).
  std::unique_ptr<uint8_t[]> endRecord;
  uint64_t endRecordLength = 0;
  uint32_t endSignature = 0;
  uint16_t thisDisk = 0;
  uint16_t directoryDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
  uint16_t commentLength = 0;

  std::unique_ptr<uint8_t[]> directory;  // directorySize bytes
  uint64_t cursor = 0;                   // next entry within `directory`
  ZipEntry entry;                        // overwritten by zipNextEntry
};

// Opens `path` through ctx.disk and reads its central directory. nullptr on
// failure (already reported), with nothing left open.
ZipArchive* zipOpen(RunContext& ctx, const std::string& path);

// The next directory entry, valid until the next call or zipClose; nullptr
// at the end of the directory (silently) or on a damaged entry (reported).
const ZipEntry* zipNextEntry(RunContext& ctx, ZipArchive* archive);

// Reads the member `entry` (the one just returned for `archive`) into
// `buffer`, which holds `capacity` bytes. On kZipOk exactly
// entry->uncompressedSize bytes were written; nothing is ever written past
// that size. A member larger than `capacity` is refused with kZipBadData
// without a report and without reading.
int zipReadMember(RunContext& ctx, ZipArchive* archive, const ZipEntry* entry, uint8_t* buffer,
                  uint64_t capacity);

// Closes the file and releases the handle; nullptr is allowed.
void zipClose(ZipArchive* archive);

}  // namespace zarn
