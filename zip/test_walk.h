// Tests only: everything a walk of an archive sees, step by step, as text,
// so that two ways of reading it can be compared whole.
#pragma once

#include <sstream>
#include <string>

#include "platform/byte_source.h"
#include "zip/test_archive.h"
#include "zip/zip.h"

namespace zarn::test {

struct Walk {
  std::string steps;
  bool operator==(const Walk& o) const { return steps == o.steps; }
};

inline void PrintTo(const Walk& w, std::ostream* os) { *os << w.steps; }

inline std::string describe(const ZipError& e) {
  std::ostringstream s;
  s << static_cast<int>(e.failure) << "/" << static_cast<int>(e.step) << "/" << e.value;
  return s.str();
}

// Opens the archive in `source` (or tells why `opening` failed), walks its
// directory twice as the intake does (the survey, then the taking walk)
// and reads every member of up to 2 MiB into a buffer of its declared size,
// with a guard behind it. `reference`: zlib alone, chunk by chunk.
inline Walk walkArchive(const SourceOpening& opening, bool reference) {
  constexpr size_t kGuard = 64;
  constexpr uint8_t kGuardByte = 0xA5;
  std::ostringstream s;
  if (!opening.ok()) {
    s << "open " << describe(zipSourceFailure(opening.failure)) << "\n";
    return {s.str()};
  }
  ZipArchive a;
  a.referenceInflate = reference;
  const ZipError opened = a.open(*opening.source);
  s << "open " << describe(opened) << "\n";
  if (!opened.ok()) return {s.str()};
  ZipEntry e;
  ZipError error;
  for (int pass = 0; pass < 2; ++pass) {
    a.rewind();
    while (a.nextEntry(e, error)) {
      s << "entry " << e.name << " " << e.crc32 << " " << e.compressedSize << " " << e.uncompressedSize << "\n";
      if (pass == 0 || e.uncompressedSize > (2u << 20)) continue;
      Bytes buffer(e.uncompressedSize + kGuard, kGuardByte);
      const ZipError read = a.readMember(e, buffer.data(), e.uncompressedSize);
      s << "read " << describe(read);
      if (read.ok()) s << " crc " << crcOf(Bytes(buffer.begin(), buffer.end() - kGuard));
      s << "\n";
      for (size_t i = e.uncompressedSize; i < buffer.size(); ++i)
        if (buffer[i] != kGuardByte) {
          s << "written past the declared size\n";
          break;
        }
    }
    s << "end " << describe(error) << "\n";
  }
  return {s.str()};
}

}  // namespace zarn::test
