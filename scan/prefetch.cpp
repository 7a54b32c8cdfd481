// The intake's side of the read-ahead: which files the worker reads and
// what it reads of them, and how the intake takes the bytes over.
#include <cstring>
#include <utility>

#include "base/crc32.h"
#include "base/text.h"
#include "scan/read_ahead.h"
#include "scan/scanner.h"
#include "zip/zip.h"

namespace zarn {

namespace {

#if defined(ZARN_READ_AHEAD)
// Files read ahead per folder: enough to keep the worker busy while the
// main thread handles one file; each holds at most one image.
constexpr size_t kReadAheadDepth = 3;
#endif
// Archives up to this size are read ahead (an archive of one image is
// smaller); what a larger one's reading keeps in memory is not bounded by
// an image, so the intake reads it at its turn.
constexpr uint64_t kLargestArchiveAhead = 2u << 20;

}  // namespace

Scanner::Scanner(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
                 Database& db, const std::string& extensionList, Buffers& buffers, AppendLog& zipLog,
                 ImageHandler* handler)
    : opt_(opt),
      system_(system),
      disk_(disk),
      console_(console),
      db_(db),
      extensionList_(extensionList),
      buffers_(buffers),
      zipLog_(zipLog),
      handler_(handler) {}

// The read-ahead (its thread joined) goes before the slots it fills.
Scanner::~Scanner() = default;

void Scanner::intakeFiles(const std::vector<const DirEntry*>& files) {
#if defined(ZARN_READ_AHEAD)
  if (files.size() >= 2 && readAheadSuits()) {
    if (!readAhead_) {
      readAheadSlots_.resize(kReadAheadDepth);
      readAhead_ = std::make_unique<ReadAhead>(readAheadSlots_);
    }
    ReadAhead& ahead = *readAhead_;
    ahead.begin(files.size(), [this, &files](size_t i, Prefetched& item) { prefetch(*files[i], item); });
    // The batch ends however the intake leaves.
    struct Ending {
      ReadAhead& ahead;
      Prefetched*& current;
      ~Ending() {
        current = nullptr;
        ahead.end();
      }
    } ending{ahead, prefetched_};
    for (size_t i = 0; i < files.size(); ++i) {
      prefetched_ = ahead.take(i);
      intakeFile(files[i]->name, files[i]->size);
      ahead.release(i);
    }
    return;
  }
#endif
  for (const DirEntry* e : files) intakeFile(e->name, e->size);
}

// Types whose handling writes beside the images (the bit-reversed dump of
// type 6, the companion files of type 20) read every file at its turn.
bool Scanner::readAheadSuits() const {
  return !system_.is(SystemType::PcEngine) && !system_.is(SystemType::Intellivision);
}

// Runs on the worker thread: reads what the intake of this file will read,
// or nothing. Files the run writes itself (logs and reports, all .txt) are
// read at their turn.
void Scanner::prefetch(const DirEntry& file, Prefetched& item) {
  item.reset(file.name);
  if (extensionListMatches(".txt", file.name)) return;
  if (extensionListMatches(".zip", file.name)) {
    if (file.size <= kLargestArchiveAhead) prefetchArchive(file.name, item);
    return;
  }
  if (!extensionListMatches(extensionList_, file.name)) return;
  if (file.size < kMinImageSize || file.size > kMaxImageSize) return;  // refused unread
  if (!item.buffer.data && !item.buffer.prepare()) return;
  const int handle = disk_.openForRead(file.name);
  item.kind = Prefetched::Kind::Loose;
  item.length = file.size;
  item.opened = handle >= 0;
  if (!item.opened) return;
  item.got = disk_.readUpTo(handle, item.buffer.data.get(), file.size);
  disk_.closeRead(handle);
  item.crc = computeCrc32(0, item.buffer.data.get(), item.got);
}

void Scanner::prefetchArchive(const std::string& name, Prefetched& item) {
  ZipArchive archive;
  item.kind = Prefetched::Kind::Archive;
  // Room for the whole archive at once: a snapshot that grows by doubling
  // copies what it holds and touches fresh memory at every step.
  item.snapshot.bytes.reserve(kLargestArchiveAhead);
  // A failed opening is replayed from what it read.
  if (!archive.open(disk_, name, &item.snapshot).ok()) return;
  ZipEntry member;
  if (!memberToRead(archive, member)) return;
  if (!item.buffer.data && !item.buffer.prepare()) return;
  item.member = member;
  item.memberRead = archive.readMember(member, item.buffer.data.get(), item.buffer.capacity).ok();
  if (item.memberRead) item.crc = computeCrc32(0, item.buffer.data.get(), member.uncompressedSize);
}

// Buffers of one capacity change places; otherwise the bytes are copied.
void Scanner::takePrefetched(Prefetched& item, uint64_t count) {
  ImageBuffer& buffer = buffers_.image;
  if (item.buffer.capacity == buffer.capacity)
    std::swap(buffer.data, item.buffer.data);
  else
    std::memcpy(buffer.data.get(), item.buffer.data.get(), count);
  takenCrc_.length = count;
  takenCrc_.crc = item.crc;
}

}  // namespace zarn
