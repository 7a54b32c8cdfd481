#include "scan/crc32.h"

#include <cstddef>

#if defined(ZARN_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZARN_CRC_CLMUL 1
#endif

namespace zarn {

namespace {

// kSlice[k][n]: the register change of byte n followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 16> makeSliceTables() {
  std::array<std::array<uint32_t, 256>, 16> t{};
  t[0] = kCrc32Table;
  for (int k = 1; k < 16; ++k)
    for (int n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ kCrc32Table[t[k - 1][n] & 0xFF];
  return t;
}
constexpr auto kSlice = makeSliceTables();

static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);

// Advances the raw register (not inverted) over n bytes. Byte-indexed loads
// keep it independent of the host byte order.
uint32_t sliceRegister(uint32_t r, const uint8_t* p, uint64_t n) {
  while (n >= 16) {
    uint32_t a = r ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    r = kSlice[15][a & 0xFF] ^ kSlice[14][(a >> 8) & 0xFF] ^ kSlice[13][(a >> 16) & 0xFF] ^
        kSlice[12][a >> 24] ^ kSlice[11][p[4]] ^ kSlice[10][p[5]] ^ kSlice[9][p[6]] ^
        kSlice[8][p[7]] ^ kSlice[7][p[8]] ^ kSlice[6][p[9]] ^ kSlice[5][p[10]] ^
        kSlice[4][p[11]] ^ kSlice[3][p[12]] ^ kSlice[2][p[13]] ^ kSlice[1][p[14]] ^
        kSlice[0][p[15]];
    p += 16;
    n -= 16;
  }
  while (n--) r = kCrc32Table[(r ^ *p++) & 0xFF] ^ (r >> 8);
  return r;
}

#if defined(ZARN_CRC_CLMUL)

#define ZARN_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

ZARN_CLMUL_TARGET inline __m128i load(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x carried over the distance that k encodes, plus the next 128 bits.
ZARN_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds n bytes (n >= 64, a multiple of 16) into the raw register: four
// 128-bit lanes folded by 512 bits, reduced to one lane, then to 64 bits and
// to 32 bits by Barrett reduction. Constants, all bit-reflected: the fold
// multipliers for 512- and 128-bit distances, the 64-to-32 multiplier, and
// the polynomial with its Barrett quotient.
ZARN_CLMUL_TARGET uint32_t foldRegister(uint32_t r, const uint8_t* p, uint64_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(r)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
    p += 64;
    n -= 64;
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  while (n >= 16) {
    x1 = fold(x1, k3k4, load(p));
    p += 16;
    n -= 16;
  }

  // 128 -> 64 bits.
  __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  __m128i hi = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), hi);
  // Barrett reduction to 32 bits.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool haveClmul() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return have;
}

#endif

}  // namespace

uint32_t crc32Tables(uint32_t running, const void* data, uint64_t length) {
  if (!data) return 0;
  if (length == 0) return running;
  return ~sliceRegister(~running, static_cast<const uint8_t*>(data), length);
}

bool crc32FoldingAvailable() {
#if defined(ZARN_CRC_CLMUL)
  return haveClmul();
#else
  return false;
#endif
}

uint32_t crc32Folding(uint32_t running, const void* data, uint64_t length) {
  if (!data) return 0;
  if (length == 0) return running;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t r = ~running;
#if defined(ZARN_CRC_CLMUL)
  if (length >= 64 && haveClmul()) {
    uint64_t whole = length & ~uint64_t{15};
    r = foldRegister(r, p, whole);
    p += whole;
    length -= whole;
  }
#endif
  return ~sliceRegister(r, p, length);
}

uint32_t computeCrc32(uint32_t running, const void* data, uint64_t length) {
  if (!data) return 0;
  if (length == 0) return running;
#if defined(ZARN_HAVE_ISAL)
  // Same convention as zlib: the value passed in and the value returned are
  // the finished CRC; the register inversion happens inside.
  return crc32_gzip_refl(running, static_cast<const unsigned char*>(data), length);
#else
  return crc32Folding(running, data, length);
#endif
}

}  // namespace zarn
