/*
 * Keeps each read from the source below as a piece in one growing byte store and answers later
 * reads from a kept piece that covers them; clear() and reset() empty the store without freeing
 * it, so its memory is reused.
 */
#include "scan/caching_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zarn {

bool ByteStore::reserve(size_t count) {
  if (count <= capacity_) return true;
  std::unique_ptr<uint8_t[]> more(new (std::nothrow) uint8_t[count]);
  if (!more) return false;
  if (size_) std::memcpy(more.get(), bytes_.get(), size_);
  bytes_ = std::move(more);
  capacity_ = count;
  return true;
}

// With capacity 100, size 80 and count 30, it tries 200 bytes, then 110.
uint8_t* ByteStore::grow(size_t count) {
  // Doubling where the memory is there, else just enough.
  if (count > capacity_ - size_ && !reserve(std::max(capacity_ * 2, size_ + count)) && !reserve(size_ + count))
    return nullptr;
  uint8_t* at = bytes_.get() + size_;
  size_ += count;
  return at;
}

void CachingSource::reset(ByteSource* below) {
  below_ = below;
  keeping_ = true;
  pieces_.clear();
  bytes_.clear();
}

const CachingSource::Piece* CachingSource::covering(uint64_t offset, uint64_t count) const {
  for (const Piece& p : pieces_) {
    const uint64_t end = p.offset + p.size;
    if (offset < p.offset || offset > end) continue;
    // A short piece marks the source's end: with a piece of 500 bytes from 4500, a read at 5000
    // gets 0 without going below.
    if (offset + count <= end || p.atEnd) return &p;
  }
  return nullptr;
}

void CachingSource::keep(uint64_t offset, const uint8_t* bytes, uint64_t got, uint64_t count) {
  const size_t start = bytes_.size();
  uint8_t* kept = bytes_.grow(got);
  // grow(0) on a store never allocated gives null, which is no failure when there is nothing to
  // copy.
  if (!kept && got) return;
  try {
    pieces_.push_back({offset, start, static_cast<size_t>(got), got < count});
  } catch (const std::bad_alloc&) {
    // Drops the bytes grown for a piece that could not be recorded.
    bytes_.cut(start);
    return;
  }
  if (got) std::memcpy(kept, bytes, got);
}

uint64_t CachingSource::readAt(uint64_t offset, void* buffer, uint64_t count) {
  if (const Piece* p = covering(offset, count)) {
    const uint64_t got = std::min<uint64_t>(count, p->size - (offset - p->offset));
    if (got) std::memcpy(buffer, bytes_.data() + p->start + (offset - p->offset), got);
    return got;
  }
  if (!below_) return 0;
  const uint64_t got = below_->readAt(offset, buffer, count);
  if (keeping_) keep(offset, static_cast<const uint8_t*>(buffer), got, count);
  return got;
}

}  // namespace zarn
