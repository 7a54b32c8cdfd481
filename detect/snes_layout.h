// The record of the SNES layout analysis, shared with image processing.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct SnesLayout {
  uint32_t valid = 0;
  uint32_t headerOffset = 0;
  uint32_t size = 0;
  uint32_t headerChecksum = 0;
  uint32_t headerComplement = 0;
  uint32_t interleaved = 0;
  uint32_t hiromInterleave = 0;
  uint32_t bsx = 0;
  uint32_t result = 0;
  uint32_t checksum = 0;
  uint32_t copierHeader = 0;
  uint32_t mbits = 0;
  uint32_t resultCached = 0;
  std::string path;
  uint32_t imageCrc = 0;
};

}  // namespace zarn
