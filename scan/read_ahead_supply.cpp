#include "scan/read_ahead_supply.h"

#if defined(ZARN_READ_AHEAD)
#include <cstring>
#include <utility>

#include "base/crc32.h"
#include "base/text.h"

namespace zarn {

namespace {

// Files read ahead per folder, each holding at most one image (and an
// archive's reads). Files cost very different work (a stored image, an
// inflated one, a 7z member decoded), and three ahead left one core idle
// behind a slow file: eight keep both busy (a list or scan run of the bench
// collections within 1.1-1.2x of the work floor) for 6 MiB more memory.
constexpr size_t kReadAheadDepth = 8;
// Archives up to this size are read ahead (an archive of one image is
// smaller); what a larger one's reading keeps in memory is not bounded by
// an image, so the intake reads it at its turn.
constexpr uint64_t kLargestArchiveAhead = 2u << 20;

}  // namespace

void Prefetched::reset(const std::string& name) {
  kind_ = Kind::None;
  name_ = name;
  crc_ = 0;
  opened_ = false;
  got_ = asked_ = 0;
  closeArchive();
  memberRead_ = false;
  member_ = ArchiveMember{};
  looseDirect_ = archiveDirect_ = false;
  direct_.reset(name);
}

// Runs on the worker thread: reads what the intake of this file will read,
// or nothing. Files the run writes itself (logs and reports, all .txt) are
// read at their turn.
void Prefetched::prepare(Disk& disk, const IntakeRules& rules, const DirEntry& file) {
  try {
    reset(file.name);
    if (extensionListMatches(".txt", file.name)) return;
    if (const ArchiveFormat* format = rules.archiveFormat(file.name)) {
      if (file.size <= kLargestArchiveAhead) prepareArchive(disk, rules, *format);
      return;
    }
    if (!rules.isImageName(file.name) || !IntakeRules::imageSizeFits(file.size)) return;  // refused unread
    if (!buffer_.data && !buffer_.prepare()) return;
    const int handle = disk.openForRead(file.name);
    kind_ = Kind::Loose;
    asked_ = file.size;
    opened_ = handle >= 0;
    if (!opened_) return;
    got_ = disk.readUpTo(handle, buffer_.data.get(), file.size);
    disk.closeRead(handle);
    crc_ = computeCrc32(0, buffer_.data.get(), got_);
  } catch (...) {  // out of memory: the intake reads this file itself
    kind_ = Kind::None;
    closeArchive();
  }
}

void Prefetched::prepareArchive(Disk& disk, const IntakeRules& rules, const ArchiveFormat& format) {
  kind_ = Kind::Archive;
  file_ = disk.openSource(name_);
  if (!file_.ok()) return;  // opened again at its turn, which tells why not
  cache_.reset(file_.source.get());
  // Room for the whole archive at once: kept bytes that grow by doubling
  // copy what they hold and touch fresh memory at every step.
  cache_.reserve(kLargestArchiveAhead);
  // A failed opening is served to the intake from what it read.
  const std::unique_ptr<Archive> archive = format.make();
  if (!archive->open(cache_).ok()) return;
  ArchiveMember member;
  if (!rules.memberToRead(*archive, member)) return;
  if (!buffer_.data && !buffer_.prepare()) return;
  member_ = member;
  // The member's data is not kept: the intake takes what it inflates to,
  // and reads it again only after a failure.
  cache_.keepReads(false);
  memberRead_ = archive->read(member, buffer_.data.get(), buffer_.capacity).ok();
  if (memberRead_) crc_ = archive->crcChecked() ? member.crc : computeCrc32(0, buffer_.data.get(), member.size);
}

void Prefetched::moveBytes(ImageBuffer& target, uint64_t count) {
  if (buffer_.capacity == target.capacity)
    std::swap(target.data, buffer_.data);
  else
    std::memcpy(target.data.get(), buffer_.data.get(), count);
}

bool Prefetched::openLoose() {
  looseDirect_ = kind_ != Kind::Loose;
  return looseDirect_ ? direct_.openLoose() : opened_;
}

LooseRead Prefetched::readLoose(ImageBuffer& buffer, uint64_t length) {
  if (!looseDirect_ && length != asked_) {  // not what was read ahead
    looseDirect_ = true;
    if (!direct_.openLoose()) return {};
  }
  if (looseDirect_) return direct_.readLoose(buffer, length);
  if (!opened_ || !buffer.data) return {};
  moveBytes(buffer, got_);
  opened_ = false;
  return LooseRead{got_, crc_};
}

void Prefetched::closeLoose() {
  direct_.closeLoose();
  opened_ = false;
}

ByteSource* Prefetched::openArchive(SourceFailure& failure) {
  archiveDirect_ = kind_ != Kind::Archive || !file_.ok();
  if (archiveDirect_) return direct_.openArchive(failure);
  failure = SourceFailure::None;
  return &cache_;
}

std::optional<uint32_t> Prefetched::takeMember(const ArchiveMember& member, ImageBuffer& buffer) {
  if (archiveDirect_ || !memberRead_ || !sameMember(member, member_) || !buffer.data) return std::nullopt;
  moveBytes(buffer, member.size);
  memberRead_ = false;
  return crc_;
}

void Prefetched::closeArchive() {
  cache_.reset(nullptr);
  file_ = SourceOpening{};
  direct_.closeArchive();
}

ReadAheadSupply::ReadAheadSupply(Disk& disk, const IntakeRules& rules) : disk_(disk), rules_(rules), direct_(disk) {}

ReadAheadSupply::~ReadAheadSupply() = default;

void ReadAheadSupply::begin(const std::vector<const DirEntry*>& files) {
  files_ = &files;
  ahead_ = files.size() >= 2;  // a single file gains nothing from a second thread
  if (!ahead_) return;
  if (!readAhead_) {
    for (size_t i = 0; i < kReadAheadDepth; ++i) slots_.push_back(std::make_unique<Prefetched>(disk_));
    readAhead_ = std::make_unique<ReadAhead>(kReadAheadDepth);
  }
  readAhead_->begin(files.size(),
                    [this](size_t i, size_t slot) { slots_[slot]->prepare(disk_, rules_, *(*files_)[i]); });
}

FileBytes& ReadAheadSupply::take(size_t index) {
  const size_t slot = ahead_ ? readAhead_->take(index) : ReadAhead::kNone;
  if (slot == ReadAhead::kNone) {  // the worker had not begun it: read at its turn
    direct_.reset((*files_)[index]->name);
    current_ = &direct_;
  } else {
    current_ = slots_[slot].get();
  }
  return *current_;
}

void ReadAheadSupply::release(size_t index) {
  if (current_) {
    current_->closeLoose();
    current_->closeArchive();
  }
  current_ = nullptr;
  direct_.reset(std::string());
  if (ahead_) readAhead_->release(index);
}

void ReadAheadSupply::end() {
  if (ahead_) readAhead_->end();
  ahead_ = false;
  files_ = nullptr;
}

}  // namespace zarn
#endif
