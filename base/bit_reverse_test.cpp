#include "base/bit_reverse.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace zarn {
namespace {

TEST(BitReverse, Bytes) {
  struct Case {
    uint8_t in, out;
  };
  for (Case c : {Case{0x01, 0x80}, Case{0x0F, 0xF0}, Case{0xA5, 0xA5}, Case{0x12, 0x48},
                 Case{0x00, 0x00}, Case{0xFF, 0xFF}})
    EXPECT_EQ(reverseBits(c.in), c.out) << int(c.in);
}

// The copy holds every byte reversed, with zeros after it; its CRC is the
// CRC of the reversed bytes.
TEST(BitReverse, CopyAndCrc) {
  const std::vector<uint8_t> image = {0x01, 0x0F, 0xA5, 0x12, 0xF0, 0x80};
  const ReversedCopy copy = bitReversedCopy(image.data(), image.size());
  ASSERT_TRUE(copy.bytes);
  const std::vector<uint8_t> want = {0x80, 0xF0, 0xA5, 0x48, 0x0F, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(copy.bytes.get(), copy.bytes.get() + want.size()), want);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(copy.bytes[want.size() + i], 0);
  EXPECT_EQ(copy.crc, static_cast<uint32_t>(::crc32(0, want.data(), static_cast<uInt>(want.size()))));
  EXPECT_EQ(image, (std::vector<uint8_t>{0x01, 0x0F, 0xA5, 0x12, 0xF0, 0x80}));  // the image is left alone

  // Every copy is a fresh one with the same result.
  const ReversedCopy again = bitReversedCopy(image.data(), image.size());
  ASSERT_TRUE(again.bytes);
  EXPECT_NE(again.bytes.get(), copy.bytes.get());
  EXPECT_EQ(again.crc, copy.crc);
}

// No image: no copy and a CRC of 0.
TEST(BitReverse, NoImageNoCopy) {
  const ReversedCopy none = bitReversedCopy(nullptr, 6);
  EXPECT_FALSE(none.bytes);
  EXPECT_EQ(none.crc, 0u);
}

}  // namespace
}  // namespace zarn
