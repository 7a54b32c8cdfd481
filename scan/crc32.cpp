#include "scan/crc32.h"

#include <array>

namespace zarn {

namespace {
constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr auto kTable = makeTable();
}  // namespace

// Plain table loop; to be replaced by the fast version.
uint32_t computeCrc32(uint32_t running, const void* data, uint64_t length) {
  if (!data) return 0;
  if (length == 0) return running;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t r = running ^ 0xFFFFFFFFu;
  for (uint64_t i = 0; i < length; ++i) r = kTable[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return r ^ 0xFFFFFFFFu;
}

}  // namespace zarn
