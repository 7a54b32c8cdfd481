// The ZIP reader (zip/) behind the archive interface; its failures are told
// by scan/zip_report.cpp.
#include "scan/archive.h"
#include "scan/zip_report.h"
#include "zip/zip.h"

namespace zarn {

namespace {

// Keeps failure and step as plain ints so that toZip can cast them back; these ZIP failures carry
// no detail text.
ArchiveError toArchive(const ZipError& e) {
  return ArchiveError{static_cast<int>(e.failure), static_cast<int>(e.step), e.value, {}};
}

ZipError toZip(const ArchiveError& e) {
  return ZipError{static_cast<ZipFailure>(e.failure), static_cast<InflateStep>(e.step), e.value};
}

class ZipFormat : public Archive {
 public:
  // Restarts the member count so that indexes begin at 0 for each archive opened.
  ArchiveError open(ByteSource& source) override {
    count_ = 0;
    return toArchive(zip_.open(source));
  }
  ArchiveError unopened(SourceFailure failure) const override { return toArchive(zipSourceFailure(failure)); }
  bool next(ArchiveMember& member, ArchiveError& error) override {
    ZipError e;
    if (!zip_.nextEntry(entry_, e)) {
      error = toArchive(e);
      return false;
    }
    error = {};
    member.name = entry_.name;
    member.size = entry_.uncompressedSize;
    member.crc = entry_.crc32;
    // Every ZIP member is given as having a stated CRC.
    member.crcStated = true;
    // The index is the count before this member: the first gets 0, the third 2.
    member.index = count_++;
    return true;
  }
  void rewind() override {
    zip_.rewind();
    count_ = 0;
  }
  // After three calls to next(), count_ is 3, so only a member with index 2 is read and any other
  // gets a Silent failure; count_ == 0 is tested first because count_ - 1 would wrap round.
  ArchiveError read(const ArchiveMember& member, uint8_t* buffer, uint64_t capacity) override {
    // Only the entry next() gave last is at hand.
    if (count_ == 0 || member.index != count_ - 1) return toArchive(ZipError{ZipFailure::Silent});
    return toArchive(zip_.readMember(entry_, buffer, capacity));
  }
  bool crcChecked() const override { return zip_.crcChecked(); }
  void report(const ArchiveError& error, const std::string& path, std::FILE* out, AppendLog& log) const override {
    reportZipError(toZip(error), path, out, log);
  }

 private:
  ZipArchive zip_;
  ZipEntry entry_;
  uint64_t count_ = 0;  // members given since the first
};

}  // namespace

std::unique_ptr<Archive> makeZipArchive() { return std::make_unique<ZipFormat>(); }

}  // namespace zarn
