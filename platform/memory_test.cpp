#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace zarn {
namespace {

// Mapping pages ahead keeps what they hold, whatever the range's ends, and
// leaves them writable.
TEST(Prefault, KeepsContentsAtAnyAlignment) {
  constexpr size_t kSize = 3 << 20;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kSize]);
  for (size_t i = 0; i < kSize; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t offset : {0u, 1u, 4095u, 4096u, 12345u})
    for (size_t length : {0u, 1u, 4096u, 8191u, 1u << 20, (2u << 20) + 77})
      prefaultMemory(buffer.get() + offset, length);
  for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(buffer[i], static_cast<uint8_t>(i * 7 + 1)) << i;
  buffer[kSize - 1] = 0;
  EXPECT_EQ(buffer[kSize - 1], 0);
}

}  // namespace
}  // namespace zarn
