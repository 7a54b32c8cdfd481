// Tests of sources: two threads read one source at once.
#pragma once

#include <string>
#include <thread>

#include "platform/byte_source.h"

namespace zarn::test {

// Whether two threads, reading `reads` pieces each all over `src` at once,
// both get exactly the file's `bytes` at every offset.
inline bool twoThreadsReadAlike(ByteSource& src, const std::string& bytes, size_t reads) {
  auto reader = [&](size_t seed, bool& same) {
    same = true;
    std::string piece(5000, 0);
    for (size_t k = 0; k < reads; ++k) {
      const size_t at = (seed * 7919 + k * 104729) % (bytes.size() - piece.size());
      same &= src.readAt(at, piece.data(), piece.size()) == piece.size() && piece == bytes.substr(at, piece.size());
    }
  };
  bool first = false, second = false;
  std::thread other(reader, 1, std::ref(second));
  reader(2, first);
  other.join();
  return first && second;
}

}  // namespace zarn::test
