// A narrow source of bytes read at an offset: what the archive readers read
// through. A file on disk, a file read ahead into memory, or a test's bytes
// stand behind it alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace zarn {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The length of the source in bytes.
  virtual uint64_t length() const = 0;
  // Reads up to `count` bytes at `offset` into `buffer` and returns how many
  // were read: fewer than asked only at the end of the source or when the
  // read failed.
  virtual uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) = 0;
  // Whether a read can be placed at `offset`: false only where the medium
  // refuses to seek there (a stream whose seek fails), so that a reader can
  // tell that apart from a read that comes back short. A position past the
  // end is reachable; the read there returns 0.
  virtual bool reaches(uint64_t offset) {
    (void)offset;
    return true;
  }
};

// Bytes held in memory.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t length() const override { return bytes_.size(); }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    if (offset >= bytes_.size()) return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

// The step at which a file could not be had as a source: it did not open
// (or is no regular file), its end could not be found, or its length came
// out negative.
enum class SourceFailure { None, Open, SeekToEnd, Length };

// A file opened as a source, or why it could not be.
struct SourceOpening {
  std::unique_ptr<ByteSource> source;  // null on failure
  SourceFailure failure = SourceFailure::None;
  bool ok() const { return source != nullptr; }
};

}  // namespace zarn
