// The scan listing GGScan.txt.
#pragma once

#include <cstdint>
#include <string>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/log.h"
#include "database/database.h"
#include "platform/disk.h"

namespace zarn {

// Writes the listing line of every identified image (at most one; some
// system types also echo it on standard output or add detail lines). The
// image's view has kImageSlack readable bytes after its length.
class ScanListing : public ImageHandler {
 public:
  ScanListing(const RunOptions& opt, const SystemDescriptor& system, const DumpTable& db, Disk& disk,
              const Console& console, AppendLog& log)
      : opt_(opt), system_(system), db_(db), disk_(disk), console_(console), log_(log) {}

  void handleImage(const Image& image, const Identity& id) override;

 private:
  const RunOptions& opt_;
  const SystemDescriptor& system_;
  const DumpTable& db_;
  Disk& disk_;
  const Console& console_;
  AppendLog& log_;
};

// The region tag of the Game Gear and Master System lines, by the high
// nibble of the byte at 0x7fff.
const char* regionTag(uint8_t regionByte);

// The listing text of an NES image (type 15), without line break.
std::string nesScanLine(const RunOptions& opt, const DumpTable& db, const uint8_t* view,
                        const std::string& stem, uint32_t crc, uint64_t length);

// The header and per-mebibyte CRC lines of an N64 image (type 3) of at
// least 4 MiB; "" for a shorter one.
std::string n64HeaderDump(const uint8_t* view, uint64_t length);

}  // namespace zarn
