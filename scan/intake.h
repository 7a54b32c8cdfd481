// Per-file intake: which files, and which archive member, become the
// image. A loose file is read when its name fits the extension list. An
// archive is surveyed (its image members counted, an emulator program
// noticed), refused when it holds several images or an emulator, and then
// at most one member is taken, by the CRC the archive states for it or by
// its name. The image goes on to processing with its bytes at hand, or
// known by its stated CRC alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/log.h"
#include "database/database.h"
#include "platform/disk.h"
#include "scan/archive.h"
#include "scan/file_supply.h"
#include "scan/image_sink.h"
#include "scan/intake_rules.h"
#include "scan/walker.h"

namespace zarn {

class Intake : public FileSink {
 public:
  // `db` takes list mode's counts; `archiveLog` (Zarn_ZIP.txt) the archive
  // readers' failures; `supply` serves every file's bytes; `next` may be
  // null (an intake alone).
  Intake(const IntakeRules& rules, const RunOptions& opt, const SystemDescriptor& system, Disk& disk,
         const Console& console, Database& db, Buffers& buffers, AppendLog& archiveLog, FileSupply& supply,
         ImageSink* next);

  // A run of files of the current directory, in listing order.
  void files(const std::vector<const DirEntry*>& run) override;
  // One regular file of the current directory, its bytes from `bytes`.
  void intakeFile(const DirEntry& file, FileBytes& bytes);
  // The archive path (survey, refusal, taking). True when a member was
  // taken: `image` tells how (its bytes placed in the image buffer, or
  // known by its stated CRC alone) and its length.
  bool intakeArchive(const std::string& name, const ArchiveFormat& format, FileBytes& bytes, Image& image);
  // The loose path: opens the image, holds it to the size limits (by the
  // listed `size`, before anything is read), reads it and joins a split
  // image's further parts. False when it ends here (already reported).
  bool intakeLoose(const std::string& name, uint64_t size, FileBytes& bytes, Image& image);

 private:
  void handOn(Image& image);
  void refuseSize(const std::string& name);
  void countPresent(uint32_t crc, uint64_t size);

  const IntakeRules& rules_;
  const RunOptions& opt_;
  const SystemDescriptor& system_;
  Disk& disk_;
  const Console& console_;
  Database& db_;
  Buffers& buffers_;
  AppendLog& archiveLog_;
  FileSupply& supply_;
  ImageSink* next_;
};

}  // namespace zarn
