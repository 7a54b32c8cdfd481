// The one CRC-32 of the program (the CRC of ZIP and zlib), with a running value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace zarn {

// Reflected CRC-32 step table, polynomial 0xEDB88320: entry n is the register
// after eight reflected shift steps of n.
constexpr std::array<uint32_t, 256> makeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
inline constexpr std::array<uint32_t, 256> kCrc32Table = makeCrc32Table();

// CRC-32 of `data` continued from `running` (0 starts a new CRC). A missing
// data pointer gives 0; a length of 0 gives `running` back.
uint32_t computeCrc32(uint32_t running, const void* data, uint64_t length);

// The implementations behind computeCrc32, with the same contract and results.
// crc32Tables: portable, slicing by 16 bytes.
// crc32Folding: carry-less multiply folding where the processor has it
// (x86 PCLMULQDQ), else crc32Tables.
uint32_t crc32Tables(uint32_t running, const void* data, uint64_t length);
uint32_t crc32Folding(uint32_t running, const void* data, uint64_t length);
// True when crc32Folding runs the carry-less multiply code on this processor.
bool crc32FoldingAvailable();

}  // namespace zarn
