// The archive formats the intake reads, behind one interface: the members
// in the archive's order with name, size and CRC-32, a member read into a
// buffer, and failures told in the format's own words. The intake and the
// read-ahead are written once over it (scan/intake_rules.h); each format is
// a class behind it (scan/archive_zip.cpp, scan/archive_sevenz.cpp) and a
// row of archiveFormats().
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/log.h"
#include "platform/byte_source.h"

namespace zarn {

struct ArchiveMember {
  std::string name;
  uint64_t size = 0;        // uncompressed, as the archive states it
  uint32_t crc = 0;         // the CRC-32 of its data, when the archive states one
  bool crcStated = false;
  uint64_t index = 0;       // its place in the archive's order, from 0
};

// Whether two walks met the same member (a read-ahead's and the intake's).
inline bool sameMember(const ArchiveMember& a, const ArchiveMember& b) {
  return a.index == b.index && a.size == b.size && a.crc == b.crc && a.crcStated == b.crcStated &&
         a.name == b.name;
}

// A failure of a format's reader in that reader's own values; only the
// format that returned it can tell it (Archive::report).
struct ArchiveError {
  int failure = 0;  // 0: none
  int step = 0;
  uint64_t value = 0;
  std::string detail;  // a library's own word on it, when there is one
  bool ok() const { return failure == 0; }
};

class Archive {
 public:
  virtual ~Archive() = default;
  // Reads the archive's directory from `source`, which it reads through
  // until it is opened again or destroyed.
  virtual ArchiveError open(ByteSource& source) = 0;
  // The failure of a file that could not be opened as a source, in the
  // format's terms.
  virtual ArchiveError unopened(SourceFailure failure) const = 0;
  // The next member into `member`. False at the end (`error` ok) or at a
  // damaged entry (`error` says why; the walk ends there).
  virtual bool next(ArchiveMember& member, ArchiveError& error) = 0;
  // Back to the first member.
  virtual void rewind() = 0;
  // Reads `member`, the one next() gave last, into `buffer` of `capacity`
  // bytes: exactly member.size bytes on success, never a byte past them or
  // past the capacity.
  virtual ArchiveError read(const ArchiveMember& member, uint8_t* buffer, uint64_t capacity) = 0;
  // Whether the last read() found the data's CRC-32 to be the one the
  // archive states (member.crc): then that is the CRC of the bytes read.
  virtual bool crcChecked() const = 0;
  // Tells `error` of the archive `path`: its console text on `out` (never
  // silenced) and a line in `log`; nothing for an error with nothing to
  // tell.
  virtual void report(const ArchiveError& error, const std::string& path, std::FILE* out, AppendLog& log) const = 0;
};

struct ArchiveFormat {
  // The extension that names the format's files (compared case-blind); a
  // renamed or moved archive keeps it.
  const char* extension;
  std::unique_ptr<Archive> (*make)();
};

// The formats this build reads.
const std::vector<ArchiveFormat>& archiveFormats();

// The readers behind the interface: ZIP (scan/archive_zip.cpp) and 7z
// (scan/archive_sevenz.cpp).
std::unique_ptr<Archive> makeZipArchive();
std::unique_ptr<Archive> makeSevenZipArchive();

}  // namespace zarn
