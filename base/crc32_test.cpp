#include "base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace zarn {
namespace {

using CrcFn = uint32_t (*)(uint32_t, const void*, uint64_t);

struct Impl {
  const char* name;
  CrcFn fn;
};
const Impl kImpls[] = {
    {"computeCrc32", computeCrc32},
};

// The reference: the reflected table, one step per byte.
uint32_t tableEntry(uint32_t n) {
  for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
  return n;
}

uint32_t zlibCrc(uint32_t running, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(::crc32(running, p, static_cast<uInt>(n)));
}

uint32_t byteByByte(uint32_t running, const uint8_t* p, size_t n) {
  uint32_t r = ~running;
  for (size_t i = 0; i < n; ++i) r = tableEntry((r ^ p[i]) & 0xFF) ^ (r >> 8);
  return ~r;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(rng());
  return v;
}

TEST(Crc32, ReferenceTableEntries) {
  EXPECT_EQ(tableEntry(0), 0u);
  EXPECT_EQ(tableEntry(1), 0x77073096u);
  EXPECT_EQ(tableEntry(255), 0x2D02EF8Du);
}

// The fixed contract, for every implementation.
TEST(Crc32, Contract) {
  const char* check = "123456789";
  const uint8_t one = 0x5A;
  for (const Impl& impl : kImpls) {
    SCOPED_TRACE(impl.name);
    EXPECT_EQ(impl.fn(0, check, 9), 0xCBF43926u);
    EXPECT_EQ(impl.fn(0, check, 0), 0u);
    EXPECT_EQ(impl.fn(0xDEADBEEF, check, 0), 0xDEADBEEFu);  // empty piece: running value back
    EXPECT_EQ(impl.fn(0xDEADBEEF, nullptr, 9), 0u);         // missing data: 0, not the running value
    EXPECT_EQ(impl.fn(0xDEADBEEF, nullptr, 0), 0u);
    EXPECT_EQ(impl.fn(0, &one, 1), zlibCrc(0, &one, 1));
  }
}

// 65 bytes: one 64-byte block and a single byte, against the plain loop.
TEST(Crc32, SixtyFiveBytesMatchByteByByte) {
  const auto data = randomBytes(65, 7);
  for (const Impl& impl : kImpls) {
    SCOPED_TRACE(impl.name);
    EXPECT_EQ(impl.fn(0, data.data(), 65), byteByByte(0, data.data(), 65));
  }
}

// Every length from 0 to 5000, at every alignment 0..15 in turn, with a
// running value in every fourth case: each implementation against zlib.
TEST(Crc32, MatchesZlibOnAllLengths) {
  const auto data = randomBytes(5000 + 16, 11);
  for (size_t len = 0; len <= 5000; ++len) {
    const uint8_t* p = data.data() + len % 16;
    const uint32_t running = len % 4 == 0 ? static_cast<uint32_t>(len * 2654435761u) : 0;
    const uint32_t want = zlibCrc(running, p, len);
    for (const Impl& impl : kImpls) {
      ASSERT_EQ(impl.fn(running, p, len), want) << impl.name << " length " << len;
    }
  }
}

// CRC of A continued over B equals the CRC of A followed by B, at split
// points on both sides of the block sizes.
TEST(Crc32, ChainingEqualsWhole) {
  const auto data = randomBytes(300, 3);
  const uint32_t whole = zlibCrc(0, data.data(), data.size());
  for (size_t cut : {0, 1, 15, 16, 63, 64, 65, 128, 200, 299, 300}) {
    for (const Impl& impl : kImpls) {
      uint32_t a = impl.fn(0, data.data(), cut);
      EXPECT_EQ(impl.fn(a, data.data() + cut, data.size() - cut), whole)
          << impl.name << " cut " << cut;
    }
  }
}

// Whole-image sizes, where the fast paths run their main loops.
TEST(Crc32, MatchesZlibOnImageSizes) {
  const auto data = randomBytes(1050624 + 3, 5);
  for (size_t len : {size_t{262144}, size_t{1048576}, size_t{1050624}, size_t{1050624 + 3}}) {
    const uint32_t want = zlibCrc(0, data.data(), len);
    for (const Impl& impl : kImpls) EXPECT_EQ(impl.fn(0, data.data(), len), want) << impl.name;
  }
}

}  // namespace
}  // namespace zarn
