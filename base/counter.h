// Per-entry copy counters are 8-bit; they stop at 127 instead of wrapping.
#pragma once

#include <cstdint>

namespace zarn {

inline void countCopy(int8_t& counter) {
  if (counter < 127) ++counter;
}

}  // namespace zarn
