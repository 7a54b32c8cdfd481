// Helpers of the 7z reader's tests: images, archives made by the 7z tool,
// and changes to an archive's header with its CRCs made right again.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace zarn::test {

using Bytes = std::vector<uint8_t>;

inline uint32_t zlibCrc(const Bytes& b) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

// An image that compresses like a real one: random stretches, runs and
// repeated text. `seed` makes images differ.
inline Bytes mixedImage(size_t size, uint32_t seed) {
  Bytes d(size);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : d) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  for (size_t i = size / 3; i < size * 2 / 3; i++) d[i] = static_cast<uint8_t>(i / 64 % 7);
  for (size_t i = size * 2 / 3; i + 1 < size; i++) d[i] = static_cast<uint8_t>("Game Gear "[i % 10] + seed % 3);
  if (size >= 0x8000) std::memcpy(d.data() + 0x7FF0, "TMR SEGA", 8);
  return d;
}

// The 7z tool of this machine ("7zz" of Debian's 7zip, or p7zip's "7z",
// "7za"), or empty when none is installed.
inline std::string sevenZipTool() {
  for (const char* name : {"7zz", "7z", "7za"}) {
    if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0) return name;
  }
  return "";
}

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline MemorySource sourceOf(const Bytes& b) { return MemorySource(std::string(b.begin(), b.end())); }

// The format's variable-length number.
inline Bytes sevenZipNumber(uint64_t v) {
  for (int extra = 0; extra < 8; extra++) {
    if (v < (uint64_t{1} << (7 * (extra + 1)))) {
      Bytes out(1 + extra);
      const uint8_t mark = static_cast<uint8_t>(0xFF00 >> extra);
      for (int i = 0; i < extra; i++) out[1 + i] = static_cast<uint8_t>(v >> (8 * i));
      out[0] = static_cast<uint8_t>(mark | (extra < 8 ? v >> (8 * extra) : 0));
      return out;
    }
  }
  Bytes out(9, 0xFF);
  for (int i = 0; i < 8; i++) out[1 + i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(Bytes& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t get64(const Bytes& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | b[at + i];
  return v;
}

// Reads the format's variable-length number at `at`, moving past it.
inline uint64_t readSevenZipNumber(const Bytes& b, size_t& at) {
  const uint8_t first = b.at(at++);
  uint64_t value = 0;
  for (int i = 0; i < 8; i++) {
    if ((first & (0x80 >> i)) == 0) return value | uint64_t(first & ((0x80 >> i) - 1)) << (8 * i);
    value |= uint64_t(b.at(at++)) << (8 * i);
  }
  return value;
}

// Where the packed header of `a` lies (offset, size): its header is a
// kEncodedHeader with one packed stream.
inline std::pair<size_t, size_t> packedHeaderSpan(const Bytes& a) {
  size_t at = 32 + get64(a, 12);
  if (a.at(at) != 0x17 || a.at(at + 1) != 0x06) return {0, 0};
  at += 2;
  const uint64_t packPos = readSevenZipNumber(a, at);
  if (readSevenZipNumber(a, at) != 1 || a.at(at++) != 0x09) return {0, 0};
  return {32 + packPos, readSevenZipNumber(a, at)};
}

// Makes the start header's CRC-32 right again.
inline void fixStartHeader(Bytes& a) {
  put32(a, 8, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), a.data() + 12, 20)));
}

// Replaces the first `from` inside the (unpacked) header of `a` by `to`, of
// the same length, and makes both CRCs right again. False when the header
// holds no `from`.
inline bool patchHeader(Bytes& a, const Bytes& from, const Bytes& to) {
  const size_t start = 32 + get64(a, 12), size = get64(a, 20);
  auto at = std::search(a.begin() + start, a.begin() + start + size, from.begin(), from.end());
  if (at == a.begin() + start + size || from.size() != to.size()) return false;
  std::copy(to.begin(), to.end(), at);
  put32(a, 28, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), a.data() + start, static_cast<uInt>(size))));
  fixStartHeader(a);
  return true;
}

}  // namespace zarn::test
