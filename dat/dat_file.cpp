/*
 * Reads a DAT from disk into a sink, choosing the path from the first chunk of the file. When that
 * chunk begins with a ZIP signature, the path is reopened as an archive and the single member
 * whose name matches .dat or .xml is found. That member's inflated bytes stream into the detecting
 * parser while their CRC-32 is checked. Otherwise the file itself is fed to that parser chunk by
 * chunk, and describeDatFailure turns either outcome into one line.
 */
#include "dat/dat_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/crc32.h"
#include "base/text.h"
#include "zip/zip.h"

namespace zarn {

namespace {

// With 65536-byte reads, a file of exactly 65536 bytes takes a second read of 0 bytes before
// finish.
constexpr size_t kChunk = 1 << 16;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

DatReadResult fromArchive(Disk& disk, const std::string& path, const std::string& shown, DatSink& sink,
                          const DatLimits& limits) {
  DatReadResult r;
  r.file = shown;
  const SourceOpening file = disk.openSource(path);
  ZipArchive archive;
  if (!file.ok() || !archive.open(*file.source).ok()) {
    r.error.expected = "a ZIP archive that can be read";
    return r;
  }
  ZipEntry e, member;
  ZipError walk;
  int found = 0;
  // Every entry is walked so that a second match is noticed; directories and empty names are
  // skipped, and the first match is kept.
  while (archive.nextEntry(e, walk)) {
    if (!e.name.empty() && e.name.back() != '/' && extensionListMatches(".dat.xml", e.name)) {
      if (++found == 1) member = e;
    }
  }
  if (!walk.ok()) {
    r.error.expected = "a ZIP archive that can be read";
    return r;
  }
  if (found != 1) {
    r.error.expected = found == 0 ? "a .dat or .xml member" : "only one .dat or .xml member";
    return r;
  }
  r.file = shown + ", member " + member.name;
  std::unique_ptr<DatParser> parser = makeDatParser(sink, limits);
  uint32_t crc = 0;
  const ZipError read = archive.streamMember(member, [&](const uint8_t* data, size_t size) {
    crc = computeCrc32(crc, data, size);
    return parser->feed(reinterpret_cast<const char*>(data), size);
  });
  // A parser error comes first, then a short or corrupt stream, and finish runs only when every
  // byte arrived whole.
  if (!parser->error().ok()) {
    r.error = parser->error();
  } else if (!read.ok() || crc != member.crc32) {
    r.error.expected = "a member that inflates whole, with its CRC-32";
  } else if (!parser->finish()) {
    r.error = parser->error();
  }
  return r;
}

}  // namespace

DatReadResult readDatFile(Disk& disk, const std::string& path, const std::string& shown, DatSink& sink,
                          const DatLimits& limits) {
  DatReadResult r;
  r.file = shown;
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> f(disk.openFile(path, "rb"));
  if (!f) {
    // errno is cleared first, so a failed open that sets none is reported as a missing file.
    r.systemError = errno ? errno : ENOENT;
    return r;
  }
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  size_t got = std::fread(chunk.get(), 1, kChunk, f.get());
  if (got >= 4 && std::memcmp(chunk.get(), "PK", 2) == 0 &&
      (std::memcmp(chunk.get() + 2, "\x03\x04", 2) == 0 || std::memcmp(chunk.get() + 2, "\x05\x06", 2) == 0)) {
    // Closed before the archive reopens the same path.
    f.reset();
    return fromArchive(disk, path, shown, sink, limits);
  }
  std::unique_ptr<DatParser> parser = makeDatParser(sink, limits);
  for (;;) {
    if (got > 0 && !parser->feed(chunk.get(), got)) break;
    // A short read means either the end or a read error, and ferror tells them apart.
    if (got < kChunk) {
      if (std::ferror(f.get())) {
        r.systemError = errno ? errno : EIO;
        return r;
      }
      parser->finish();
      break;
    }
    got = std::fread(chunk.get(), 1, kChunk, f.get());
  }
  r.error = parser->error();
  return r;
}

std::string describeDatFailure(const DatReadResult& r) {
  if (r.systemError) return "Cannot read DAT " + r.file + ": " + describeError(r.systemError);
  if (r.error.line == 0)
    return "Bad DAT " + r.file + ": expected " + r.error.expected;
  return format("Bad DAT %s, line %llu, column %llu: expected %s", r.file.c_str(),
                static_cast<unsigned long long>(r.error.line), static_cast<unsigned long long>(r.error.column),
                r.error.expected.c_str());
}

}  // namespace zarn
