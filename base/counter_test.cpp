/*
 * Five counts from 125 must stop at 127 rather than wrap negative.
 */
#include "base/counter.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

TEST(Counter, SaturatesAt127) {
  int8_t c = 125;
  for (int i = 0; i < 5; ++i) countCopy(c);
  EXPECT_EQ(c, 127);
}

}  // namespace
}  // namespace zarn
