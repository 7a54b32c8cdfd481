#include "base/image.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

// The CRC the reader took holds while the view is exactly the bytes it was
// taken of; moving or narrowing the view hides it, and changing the bytes
// drops it for good.
TEST(Image, CrcAsReadTravelsWithTheBytesUntilTheyChange) {
  uint8_t bytes[2048] = {};
  Image image;
  EXPECT_FALSE(image.hasBytes());
  image.placeBytes(bytes, 2048);
  EXPECT_TRUE(image.hasBytes());
  EXPECT_FALSE(image.crcAsRead());  // none was taken

  image.placeBytes(bytes, 2048, 0x1234u);
  EXPECT_EQ(image.crcAsRead(), 0x1234u);
  image.view += 512;  // a copier header dropped
  image.length -= 512;
  EXPECT_FALSE(image.crcAsRead());
  image.view -= 512;
  image.length += 512;
  EXPECT_EQ(image.crcAsRead(), 0x1234u);
  image.length = 1024;  // cut down
  EXPECT_FALSE(image.crcAsRead());
  image.length = 2048;

  EXPECT_EQ(image.changeBytes(), bytes);
  EXPECT_FALSE(image.crcAsRead());
  image.placeBytes(bytes, 2048, 0x99u);  // the next image read
  EXPECT_EQ(image.crcAsRead(), 0x99u);
}

}  // namespace
}  // namespace zarn
