// The scanning pipeline of one walk: every regular file of the folders
// walked goes through the intake (loose file or ZIP archive), image
// processing and identification; each identified image goes on to the
// handler (the rename engine or the scan listing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/log.h"
#include "database/database.h"
#include "platform/disk.h"
#include "platform/path.h"

namespace zarn {

struct Prefetched;
class ReadAhead;
class ZipArchive;
struct ZipEntry;
struct ZipError;

class Scanner {
 public:
  // `extensionList` is the configuration's list of image extensions;
  // `zipLog` takes the ZIP reader's failures; `handler` may be null (a run
  // that only identifies).
  Scanner(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
          Database& db, const std::string& extensionList, Buffers& buffers, AppendLog& zipLog,
          ImageHandler* handler);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Walks the current directory, shown as "."; with `secondPass` only the
  // files parked under "{Zarn}" names are handled.
  void walk(bool secondPass = false);

  // One regular file of the current directory and its listed size.
  void intakeFile(const std::string& name, uint64_t size);
  // The archive path of the intake (survey, refusal, taking). True when a
  // member was taken: `image` tells how (read into the buffer, or known by
  // its directory CRC alone) and its length.
  bool intakeArchive(const std::string& name, Image& image);
  // Reads the image (unless the intake placed it already), holds it to the
  // size limits, drops a copier header, confirms the format, computes its
  // CRC and hands it on.
  void processImage(Image& image);
  // Appends the further parts of a split image after the first part in the
  // buffer, writes the joined file and returns the joined length (unchanged
  // when nothing joins). The join stops before a part that would not fit in
  // the buffer; an existing joined file is kept.
  uint64_t joinMultipart(const std::string& name, uint64_t length);

 private:
  void walkFolder(const FsPath& base, bool secondPass);
  // Hands the files to the intake in order, through a read-ahead when the
  // build has one.
  void intakeFiles(const std::vector<const DirEntry*>& files);
  // The worker's part for one file (reads only; no output, no counting).
  bool readAheadSuits() const;
  void prefetch(const DirEntry& file, Prefetched& item);
  void prefetchArchive(const std::string& name, Prefetched& item);
  // The member the taking walk of `archive` will read, judged as the intake
  // judges (no output, no counting). False when none will be read.
  bool memberToRead(ZipArchive& archive, ZipEntry& member) const;
  // From the archive's current entry on, the member the intake takes: the
  // first known by its directory CRC (`known`) or named as an image. False
  // when there is none or a damaged entry ends the walk (`error`).
  bool nextMemberToTake(ZipArchive& archive, ZipEntry& e, bool& known, ZipError& error) const;
  // Moves what the read-ahead read (`count` bytes) into the image buffer.
  void takePrefetched(Prefetched& item, uint64_t count);
  void walkSubdirectory(const FsPath& base, const std::string& name, bool secondPass);
  bool hasNoScanMarker();
  void countPresent(uint32_t crc, uint64_t size);

  bool readImage(Image& image);
  bool confirmFormat(Image& image);
  uint64_t genesisLayout(const std::string& name, uint8_t* view, uint64_t length);
  uint32_t regionCrc(const Image& image, uint64_t readable);

  const RunOptions& opt_;
  const SystemDescriptor& system_;
  Disk& disk_;
  const Console& console_;
  Database& db_;
  const std::string& extensionList_;
  Buffers& buffers_;
  AppendLog& zipLog_;
  ImageHandler* handler_;
  // The read-ahead, made at its first use and kept for the scanner's life.
  std::vector<Prefetched> readAheadSlots_;
  std::unique_ptr<ReadAhead> readAhead_;
  Prefetched* prefetched_ = nullptr;  // the read-ahead's work for the file in the intake
  // The CRC-32 the read-ahead took of the bytes now at the start of the
  // image buffer, and their length; length 0 when there is none.
  struct {
    uint64_t length = 0;
    uint32_t crc = 0;
  } takenCrc_;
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
// Type 3: an image that starts 40 12 37 80 (16-bit halves exchanged) is
// put back in order in place.
void restoreWordHalves(uint8_t* image, uint64_t length);
// Exchanges the bytes of every whole 16-bit pair.
void swapBytePairs(uint8_t* image, uint64_t length);

}  // namespace zarn
