/*
 * Reads a 7z archive in two stages: readSevenZipHeader parses the whole header into header_
 * without touching member data, and nextEntry hands out members from header_.files by advancing
 * cursor_. readMember vets a member against the header (capacity, encryption, known methods, then
 * checkLimits) before seekLibrary puts a libarchive reader, kept in library_ between calls, on
 * that member. The member is then copied block by block into the caller's buffer. Library feeds
 * libarchive from the ByteSource through read, skip and seek callbacks that share one position,
 * and every decode or consistency failure drops library_, so the next read starts a fresh reader
 * from the first member.
 */
#include "sevenz/sevenz.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zarn {

namespace {

// One read callback delivers at most this much, since the Library block buffer holds exactly one
// such read.
constexpr size_t kReadBlock = 64 * 1024;

// A default-constructed SevenZipError is success, as the `return {}` paths show; this builds the
// failing ones.
SevenZipError fail(SevenZipFailure f, std::string detail = {}) { return SevenZipError{f, std::move(detail)}; }

// Only coders with these ids reach libarchive; any other id fails MethodUnsupported before a
// reader is started. BZip2 counts only when the build does not define ZARN_SEVENZ_NO_BZIP2.
bool decodable(uint64_t method) {
  using namespace sevenz_method;
  switch (method) {
    case kCopy: case kDelta: case kX86: case kBcj2: case kPowerPc: case kIa64: case kArm:
    case kArmThumb: case kSparc: case kLzma: case kPpmd: case kLzma2: case kDeflate:
      return true;
#if !defined(ZARN_SEVENZ_NO_BZIP2)
    case kBzip2: return true;
#endif
    default: return false;
  }
}

// Upper-case hex without leading zeros: method 0x3017F gives "method 3017F". 32 bytes hold the
// prefix and all 16 hex digits of a 64-bit id.
std::string hexMethod(uint64_t method) {
  char text[32];
  std::snprintf(text, sizeof text, "method %llX", static_cast<unsigned long long>(method));
  return text;
}

}  // namespace

// libarchive's reader, reading the source through callbacks.
struct SevenZipArchive::Library {
  ByteSource* source = nullptr;
  // Offset of the next byte read will deliver; read advances it, skip and seek move it, and none
  // lets it exceed the source length, so `length - position` never wraps.
  uint64_t position = 0;
  // The pointer handed back by read points here, so each read overwrites the block libarchive got
  // from the previous call.
  std::unique_ptr<uint8_t[]> block{new uint8_t[kReadBlock]};
  archive* reader = nullptr;
  // seekLibrary compares this with the wanted index: a larger value means the wanted member was
  // already passed and the reader must be recreated.
  uint32_t next = 0;  // the member the next header is

  ~Library() {
    if (reader) archive_read_free(reader);
  }

  // Empty when there is no reader or libarchive has no message, so the result can always go into a
  // SevenZipError's detail.
  std::string message() const {
    const char* text = reader ? archive_error_string(reader) : nullptr;
    return text ? text : "";
  }

  // Returning 0 at the end of the source signals end of data. Otherwise it reads min(64 KiB, bytes
  // left): at position 65536 of a 100000-byte source it asks for 34464. A short read is reported
  // as a fatal I/O error instead of as fewer bytes.
  static la_ssize_t read(archive* a, void* self, const void** buffer) {
    Library& l = *static_cast<Library*>(self);
    const uint64_t length = l.source->length();
    if (l.position >= length) return 0;
    const uint64_t want = std::min<uint64_t>(kReadBlock, length - l.position);
    const uint64_t got = l.source->readAt(l.position, l.block.get(), want);
    if (got != want) {
      archive_set_error(a, EIO, "Read failed");
      return ARCHIVE_FATAL;
    }
    l.position += got;
    *buffer = l.block.get();
    return static_cast<la_ssize_t>(got);
  }

  // Requests of zero or less skip nothing; larger ones are clamped to the bytes left, so skipping
  // past the end lands on the end and returns the bytes actually skipped.
  static la_int64_t skip(archive*, void* self, la_int64_t request) {
    Library& l = *static_cast<Library*>(self);
    if (request <= 0) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(request), l.source->length() - l.position);
    l.position += n;
    return static_cast<la_int64_t>(n);
  }

  // SEEK_SET keeps base 0. A target that overflows or is negative fails; one past the end is
  // clamped to the length, e.g. SEEK_END with offset -32 on a 1000-byte source gives 968.
  static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
    Library& l = *static_cast<Library*>(self);
    const int64_t length = static_cast<int64_t>(l.source->length());
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(l.position);
    if (whence == SEEK_END) base = length;
    int64_t to = 0;
    if (__builtin_add_overflow(base, offset, &to) || to < 0) return ARCHIVE_FATAL;
    l.position = static_cast<uint64_t>(std::min(to, length));
    return static_cast<la_int64_t>(l.position);
  }

  // A reader at the first member; false with the reason in `error`.
  bool start(ByteSource& s, SevenZipError& error) {
    source = &s;
    reader = archive_read_new();
    // The calls short-circuit, so the first failure stops setup. `this` becomes the callback data,
    // so the Library must keep its address while the reader lives, which holding it by unique_ptr
    // ensures.
    if (!reader || archive_read_support_format_7zip(reader) != ARCHIVE_OK ||
        archive_read_set_read_callback(reader, read) != ARCHIVE_OK ||
        archive_read_set_skip_callback(reader, skip) != ARCHIVE_OK ||
        archive_read_set_seek_callback(reader, seek) != ARCHIVE_OK ||
        archive_read_set_callback_data(reader, this) != ARCHIVE_OK || archive_read_open1(reader) != ARCHIVE_OK) {
      error = fail(SevenZipFailure::Library, message());
      return false;
    }
    return true;
  }
};

// Defined here because Library is incomplete in the header, and destroying or move-assigning a
// unique_ptr<Library> needs the complete type.
SevenZipArchive::SevenZipArchive() = default;
SevenZipArchive::~SevenZipArchive() = default;
SevenZipArchive::SevenZipArchive(SevenZipArchive&&) noexcept = default;
SevenZipArchive& SevenZipArchive::operator=(SevenZipArchive&&) noexcept = default;

SevenZipError SevenZipArchive::open(ByteSource& source) {
  // The reader is dropped and the archive marked closed before parsing, so a failed open leaves
  // isOpen() false even if an earlier open succeeded.
  library_.reset();
  cursor_ = 0;
  source_ = nullptr;
  SevenZipError e = readSevenZipHeader(source, header_);
  if (!e.ok()) {
    // No partly parsed header survives a failure.
    header_ = SevenZipHeader{};
    return e;
  }
  // source_ is set only after a good header, and isOpen() tests exactly this pointer.
  source_ = &source;
  return {};
}

bool SevenZipArchive::nextEntry(SevenZipEntry& entry, SevenZipError& error) {
  // The error is always cleared, so a false return at the end of the members carries an ok error.
  error = {};
  if (!isOpen() || cursor_ >= header_.files.size()) return false;
  const SevenZipFile& f = header_.files[cursor_];
  entry.name = f.name;
  entry.uncompressedSize = f.size;
  entry.crc32 = f.crc32;
  entry.hasCrc = f.hasCrc;
  entry.isDirectory = f.isDirectory;
  // A member without data has no folder to look up, so it is never marked encrypted.
  entry.encrypted = f.hasStream && header_.folders[f.folder].encrypted();
  entry.index = static_cast<uint32_t>(cursor_);
  cursor_++;
  return true;
}

// Files without data pass at once. For a member at folderOffset 100000 of size 50000, end is
// 150000, which must stay within kSevenZipMaxDecode.
SevenZipError SevenZipArchive::checkLimits(uint32_t index) const {
  const SevenZipFile& f = header_.files[index];
  if (!f.hasStream) return {};
  const SevenZipFolder& folder = header_.folders[f.folder];
  // The folder is decoded from its start to the member's end.
  const uint64_t end = f.folderOffset + f.size;  // within the folder's size
  if (end > kSevenZipMaxDecode) return fail(SevenZipFailure::Limits);
  // BCJ2's side streams are decoded whole into memory first.
  uint64_t reach = end, side = 0;
  const bool bcj2 = std::any_of(folder.coders.begin(), folder.coders.end(),
                                [](const SevenZipCoder& c) { return c.method == sevenz_method::kBcj2; });
  if (bcj2) {
    for (size_t i = 0; i < folder.unpackSizes.size(); i++) {
      // The side streams are every unpack size except the main output; an overflowing sum fails
      // instead of wrapping.
      if (i != folder.mainOutStream && __builtin_add_overflow(side, folder.unpackSizes[i], &side)) {
        return fail(SevenZipFailure::Limits);
      }
    }
    // The folder's packed size is added too, and the total must fit the decoder budget on its own.
    if (__builtin_add_overflow(side, folder.packSize, &side) || side > kSevenZipDecoderBudget) {
      return fail(SevenZipFailure::Limits);
    }
    reach = std::max(end, side);
  }
  // Side streams held in memory count against the same budget as the coders.
  uint64_t memory = side;
  for (const SevenZipCoder& c : folder.coders) {
    // Each coder must fit kSevenZipMaxCoderMemory alone before any sum is made. Then a 64 MiB
    // dictionary over a member ending at 1 MiB adds 1 MiB, while a 16 MiB PPMd model adds all 16
    // MiB.
    const uint64_t m = sevenZipCoderMemory(c);
    if (m > kSevenZipMaxCoderMemory) return fail(SevenZipFailure::Limits);
    // A dictionary is written as far as the data reaches; a PPMd model
    // may fill its memory from little data.
    memory += c.method == sevenz_method::kPpmd ? m : std::min(m, reach);
  }
  if (memory > kSevenZipDecoderBudget) return fail(SevenZipFailure::Limits);
  return {};
}

SevenZipError SevenZipArchive::seekLibrary(uint32_t index) {
  // libarchive reads only forward, so a reader that has passed the wanted member is dropped and a
  // new one starts from the first member; reading the same member twice restarts too, as next is
  // then index + 1.
  if (library_ && library_->next > index) library_.reset();
  SevenZipError e;
  if (!library_) {
    library_ = std::make_unique<Library>();
    if (!library_->start(*source_, e)) {
      library_.reset();
      return e;
    }
  }
  // Members before it in its folder are decoded, not skipped: libarchive
  // 3.6's skip loses its place after a member of a multiple of 64 KiB.
  const SevenZipFile& target = header_.files[index];
  archive_entry* entry = nullptr;
  // After any restart next is at most index, so the loop runs at least once and `entry` ends as
  // the target's header.
  while (library_->next <= index) {
    int r = archive_read_next_header(library_->reader, &entry);
    // Values below ARCHIVE_WARN are the failing codes; a warning on a header is accepted.
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
      e = fail(SevenZipFailure::Library, r == ARCHIVE_EOF ? "no such member" : library_->message());
      library_.reset();
      return e;
    }
    const SevenZipFile& f = header_.files[library_->next];
    // Members in other folders are passed by reading the next header alone; only same-folder
    // members before the target are drained.
    if (library_->next < index && f.hasStream && target.hasStream && f.folder == target.folder) {
      const void* block;
      size_t size;
      la_int64_t offset;
      while ((r = archive_read_data_block(library_->reader, &block, &size, &offset)) == ARCHIVE_OK ||
             r == ARCHIVE_WARN) {
      }
      // Draining must end at ARCHIVE_EOF; anything else means the folder did not decode.
      if (r != ARCHIVE_EOF) {
        e = fail(SevenZipFailure::Decode, library_->message());
        library_.reset();
        return e;
      }
    }
    library_->next++;
  }
  // The library's member must be the header's.
  const bool dir = archive_entry_filetype(entry) == AE_IFDIR;
  // The header and libarchive must describe the same member in size and kind, or the loop counted
  // members differently from the header.
  if (archive_entry_size(entry) != static_cast<la_int64_t>(target.size) || dir != target.isDirectory) {
    library_.reset();
    return fail(SevenZipFailure::Library, "member differs from the header");
  }
  return {};
}

SevenZipError SevenZipArchive::readMember(const SevenZipEntry& entry, uint8_t* buffer, uint64_t capacity) {
  if (!isOpen() || entry.index >= header_.files.size()) return fail(SevenZipFailure::Library, "no such member");
  const SevenZipFile& f = header_.files[entry.index];
  // Checked before anything is decoded, so an oversized member leaves the buffer untouched.
  if (f.size > capacity) return fail(SevenZipFailure::MemberTooLarge);
  // Files without data succeed with nothing written.
  if (!f.hasStream) return {};
  const SevenZipFolder& folder = header_.folders[f.folder];
  if (folder.encrypted()) return fail(SevenZipFailure::Encrypted);
  for (const SevenZipCoder& c : folder.coders) {
    if (!decodable(c.method)) return fail(SevenZipFailure::MethodUnsupported, hexMethod(c.method));
  }
  // Limits are checked after the method check, so unknown methods report MethodUnsupported rather
  // than Limits.
  SevenZipError e = checkLimits(entry.index);
  if (!e.ok()) return e;
  e = seekLibrary(entry.index);
  if (!e.ok()) return e;

  uint64_t got = 0;
  bool crcWrong = false;
  std::string crcDetail;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(library_->reader, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_WARN) {  // the last block, whose data fails the CRC
      crcWrong = true;
      crcDetail = library_->message();
    } else if (r != ARCHIVE_OK) {
      e = fail(SevenZipFailure::Decode, library_->message());
      library_.reset();
      return e;
    }
    // Blocks must arrive in order, each at offset equal to the bytes copied so far, and never past
    // f.size; got never exceeds f.size, so `f.size - got` cannot wrap. With a 256 KiB member, a
    // block at offset 65536 when 131072 bytes are already copied fails SizeMismatch.
    if (offset < 0 || static_cast<uint64_t>(offset) != got || size > f.size - got) {
      library_.reset();
      return fail(SevenZipFailure::SizeMismatch);
    }
    if (size > 0) std::memcpy(buffer + got, block, size);
    got += size;
  }
  // The CRC failure is reported only after the data ran to its end, and the reader is dropped.
  if (crcWrong) {
    library_.reset();
    return fail(SevenZipFailure::CrcMismatch, crcDetail);
  }
  // Fewer bytes than the header states also fails; on success library_ is kept so a later member
  // can continue from here.
  if (got != f.size) {
    library_.reset();
    return fail(SevenZipFailure::SizeMismatch);
  }
  return {};
}

}  // namespace zarn
