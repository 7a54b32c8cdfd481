// The 7z reader (sevenz/) behind the archive interface; its failures are
// told by scan/sevenz_report.cpp.
#include "scan/archive.h"
#include "scan/sevenz_report.h"
#include "sevenz/sevenz.h"

namespace zarn {

namespace {

ArchiveError toArchive(const SevenZipError& e) {
  return ArchiveError{static_cast<int>(e.failure), 0, 0, e.detail};
}

SevenZipError toSevenZip(const ArchiveError& e) {
  return SevenZipError{static_cast<SevenZipFailure>(e.failure), e.detail};
}

class SevenZipFormat : public Archive {
 public:
  ArchiveError open(ByteSource& source) override {
    count_ = 0;
    return toArchive(archive_.open(source));
  }
  // The reader has no failure of its own for a file that does not open: it
  // is told as a read that failed.
  ArchiveError unopened(SourceFailure) const override {
    return toArchive(SevenZipError{SevenZipFailure::ReadFailed, {}});
  }
  bool next(ArchiveMember& member, ArchiveError& error) override {
    SevenZipError e;
    if (!archive_.nextEntry(entry_, e)) {
      error = toArchive(e);
      return false;
    }
    error = {};
    // A folder is named as ZIP names one, so that no extension takes it.
    member.name = entry_.isDirectory ? entry_.name + "/" : entry_.name;
    member.size = entry_.uncompressedSize;
    member.crc = entry_.crc32;
    member.crcStated = entry_.hasCrc;
    member.index = count_++;
    return true;
  }
  void rewind() override {
    archive_.rewind();
    count_ = 0;
  }
  ArchiveError read(const ArchiveMember& member, uint8_t* buffer, uint64_t capacity) override {
    checked_ = false;
    // Only the entry next() gave last is at hand.
    if (count_ == 0 || member.index != count_ - 1)
      return toArchive(SevenZipError{SevenZipFailure::MemberTooLarge, {}});
    const SevenZipError e = archive_.readMember(entry_, buffer, capacity);
    checked_ = e.ok() && entry_.hasCrc;  // the reader compares the data with a stated CRC
    return toArchive(e);
  }
  bool crcChecked() const override { return checked_; }
  void report(const ArchiveError& error, const std::string& path, std::FILE* out, AppendLog& log) const override {
    reportSevenZipError(toSevenZip(error), path, out, log);
  }

 private:
  SevenZipArchive archive_;
  SevenZipEntry entry_;
  uint64_t count_ = 0;  // members given since the first
  bool checked_ = false;
};

}  // namespace

std::unique_ptr<Archive> makeSevenZipArchive() { return std::make_unique<SevenZipFormat>(); }

}  // namespace zarn
