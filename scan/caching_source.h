// A source that keeps the bytes of every read made through it and answers
// a later read they cover from memory; any other read goes to the source
// below. The read-ahead reads an archive through one on its thread; the
// intake, reading the same archive at its turn, is served the same bytes
// without reading the file again. One thread at a time uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/byte_source.h"

namespace zarn {

// Bytes that grow at the end without being zeroed first (they are read into
// at once), keeping their memory from use to use.
class ByteStore {
 public:
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // `count` more bytes at the end (their place, not yet written); null when
  // the memory is not there.
  uint8_t* grow(size_t count);
  // Room for `count` bytes in all, so that filling it copies nothing; false
  // when the memory is not there (nothing changes then).
  bool reserve(size_t count);
  // Keeps the first `size` bytes.
  void cut(size_t size) { size_ = size < size_ ? size : size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class CachingSource : public ByteSource {
 public:
  // Starts over on `below` (null: no source), forgetting what was kept but
  // keeping its memory.
  void reset(ByteSource* below);
  // Room for this many kept bytes before the first read.
  bool reserve(size_t bytes) { return bytes_.reserve(bytes); }
  // Whether the reads from here on are kept (they are after reset()).
  void keepReads(bool keep) { keeping_ = keep; }

  uint64_t length() const override { return below_ ? below_->length() : 0; }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override;
  bool reaches(uint64_t offset) override { return below_ && below_->reaches(offset); }

 private:
  struct Piece {
    uint64_t offset = 0;  // in the source
    size_t start = 0;     // in `bytes_`
    size_t size = 0;
    bool atEnd = false;   // the read came back short: the source ends here
  };
  // The kept piece that answers a read of `count` bytes at `offset` whole,
  // or null.
  const Piece* covering(uint64_t offset, uint64_t count) const;
  // Keeps what a read below gave; a read that cannot be kept is not.
  void keep(uint64_t offset, const uint8_t* bytes, uint64_t got, uint64_t count);

  ByteSource* below_ = nullptr;
  bool keeping_ = true;
  std::vector<Piece> pieces_;
  ByteStore bytes_;
};

}  // namespace zarn
