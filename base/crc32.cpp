#include "base/crc32.h"

#include <zlib.h>

#include <algorithm>

#if defined(ZARN_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

namespace zarn {

uint32_t computeCrc32(uint32_t running, const void* data, uint64_t length) {
  if (!data) return 0;
  if (length == 0) return running;
  const auto* p = static_cast<const unsigned char*>(data);
#if defined(ZARN_HAVE_ISAL)
  // Same convention as zlib: the value passed in and the value returned are
  // the finished CRC; the register inversion happens inside.
  return crc32_gzip_refl(running, p, length);
#else
  // zlib takes at most 4 GiB - 1 bytes a call.
  unsigned long crc = running;
  while (length > 0) {
    const uInt n = static_cast<uInt>(std::min<uint64_t>(length, 0x40000000u));
    crc = ::crc32(crc, p, n);
    p += n;
    length -= n;
  }
  return static_cast<uint32_t>(crc);
#endif
}

const char* crc32Implementation() {
#if defined(ZARN_HAVE_ISAL)
  return "ISA-L crc32_gzip_refl";
#else
  return "zlib crc32";
#endif
}

}  // namespace zarn
