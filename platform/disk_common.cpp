// The parts of the disk layer that every platform shares: status values,
// the listing order, the names of replacement temporaries, and a source
// read through a stream.
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

#include "platform/ascii.h"
#include "platform/disk.h"

namespace zarn {

namespace {

// Put by temporaryNameFor between a file's name and a process id; temporaryOwner reads the id back
// from after its last occurrence.
const std::string kTemporaryMark = ".zarntmp-";

// A file read through its stream: each read seeks, then reads, under one
// lock, so that two threads may read at once.
class StreamSource : public ByteSource {
 public:
  // Takes over the open stream f, which the destructor closes; the length is fixed here and not
  // looked up again.
  StreamSource(std::FILE* f, uint64_t length) : file_(f), length_(length) {}
  ~StreamSource() override { std::fclose(file_); }
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  uint64_t length() const override { return length_; }
  // One lock covers the seek and the read, so another thread's seek cannot come between them; a
  // failed seek gives 0.
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (seekStream(file_, static_cast<int64_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, count, file_);
  }
  bool reaches(uint64_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return seekStream(file_, static_cast<int64_t>(offset), SEEK_SET) == 0;
  }

 private:
  std::FILE* file_;
  uint64_t length_;
  std::mutex mutex_;
};

}  // namespace

// Seeks to the end to learn the length; leaving the stream there is harmless, as every readAt
// seeks first. On each failure the stream is closed before returning.
SourceOpening Disk::openSource(const std::string& path) {
  SourceOpening o;
  std::FILE* f = openFile(path, "rb");
  if (!f) {
    o.failure = SourceFailure::Open;
    return o;
  }
  int64_t end = -1;
  if (seekStream(f, 0, SEEK_END) != 0)
    o.failure = SourceFailure::SeekToEnd;
  else if ((end = tellStream(f)) < 0)
    o.failure = SourceFailure::Length;
  if (o.failure != SourceFailure::None) {
    std::fclose(f);
    return o;
  }
  // If the nothrow allocation fails, f still belongs here: it is closed and reported as an Open
  // failure.
  o.source.reset(new (std::nothrow) StreamSource(f, static_cast<uint64_t>(end)));
  if (!o.source) {
    std::fclose(f);
    o.failure = SourceFailure::Open;
  }
  return o;
}

// A zero errno always gives Ok with step None, whatever step was passed, so step only marks where
// a failure happened.
FsStatus FsStatus::fromErrno(int e, FsStep step) {
  FsStatus s;
  s.error = e;
  s.step = e == 0 ? FsStep::None : step;
  if (e == 0)
    s.result = FsResult::Ok;
  else if (e == EEXIST)
    s.result = FsResult::AlreadyExists;
  else if (e == EACCES)
    s.result = FsResult::AccessDenied;
  else
    s.result = FsResult::Other;
  return s;
}

// Upper-cased bytes decide first, then the shorter name; plain byte order breaks ties between
// names equal but for case, so "A.gg" precedes "a.gg" and distinct names never compare equal.
bool listingOrder(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(upperAscii(a[i]));
    const auto y = static_cast<unsigned char>(upperAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void sortListing(std::vector<DirEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return listingOrder(a.name, b.name); });
}

// "Z.db" and process 1234 give "Z.db.zarntmp-1234".
std::string temporaryNameFor(const std::string& file, long processId) {
  return file + kTemporaryMark + std::to_string(processId);
}

// Gives -1 unless the last mark has text before it and only one to nine digits after, which keeps
// std::stol in range; ".zarntmp-5" gives -1.
long temporaryOwner(const std::string& name) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark == 0) return -1;
  const std::string digits = name.substr(mark + kTemporaryMark.size());
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(digits);
}

// Gathers every piece in memory, then writes them all with one replaceAtomically call.
FsStatus Disk::replaceAtomicallyFrom(const std::string& path, const PieceProducer& produce) {
  std::string all;
  produce([&](const void* data, uint64_t length) {
    all.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return true;
  });
  return replaceAtomically(path, all.data(), all.size());
}

}  // namespace zarn
