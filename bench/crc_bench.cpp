// CRC-32 throughput on image-sized buffers: the plain byte-at-a-time table
// loop, zlib's crc32, ISA-L's crc32_gzip_refl (when the build has it), and
// computeCrc32, which runs one of the two libraries.
//
//   crc_bench [seconds per figure, default 0.3]

#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#if defined(ZARN_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

#include "base/crc32.h"

namespace {

using Clock = std::chrono::steady_clock;
using CrcFn = uint32_t (*)(uint32_t, const void*, uint64_t);

// Each entry is the byte value shifted right eight times, with the constant XORed in whenever the
// bit shifted out is 1.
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

uint32_t plainLoop(uint32_t running, const void* data, uint64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The running value is inverted on entry and exit, so passing one call's result into the next
  // continues the same CRC.
  uint32_t r = ~running;
  // One table lookup per byte, indexed by the low byte of the register XORed with the input.
  for (uint64_t i = 0; i < length; ++i) r = kTable[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return ~r;
}

uint32_t zlibCrc(uint32_t running, const void* data, uint64_t length) {
  return static_cast<uint32_t>(::crc32(running, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

#if defined(ZARN_HAVE_ISAL)
uint32_t isalCrc(uint32_t running, const void* data, uint64_t length) {
  return crc32_gzip_refl(running, static_cast<const unsigned char*>(data), length);
}
#endif

// One printed column: its heading and the function timed under it.
struct Column {
  const char* name;
  CrcFn fn;
};

// GB/s (10^9 bytes per second): the best of five rounds, each running the
// CRC over the buffer for about a fifth of `seconds`.
double measure(CrcFn fn, const std::vector<uint8_t>& buf, double seconds, uint32_t& sink) {
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    uint64_t bytes = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      // Eight calls between clock reads keep the cost of reading the clock small next to the work
      // timed.
      for (int k = 0; k < 8; ++k) {
        // Each result is folded into sink, which main prints at the end, and its low bit becomes
        // the next start value, so every call depends on the one before.
        sink ^= fn(sink & 1, buf.data(), buf.size());
        bytes += buf.size();
      }
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds / 5);
    // Example: 1 MiB run 600 times in 0.06 s is 629,145,600 / 0.06 / 1e9, about 10.49 GB/s.
    const double rate = static_cast<double>(bytes) / elapsed / 1e9;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // atof gives 0 for an argument that is not a number.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
  const std::vector<Column> columns = {
      {"plain loop", plainLoop},
      {"zlib", zlibCrc},
#if defined(ZARN_HAVE_ISAL)
      {"ISA-L", isalCrc},
#endif
      {"computeCrc32", zarn::computeCrc32},
  };
  std::printf("computeCrc32 runs: %s\n", zarn::crc32Implementation());

  std::mt19937 rng(1);
  uint32_t sink = 0;
  std::printf("%-8s", "buffer");
  for (const Column& c : columns) std::printf(" %14s", c.name);
  std::printf(" %14s\n", "ours/zlib");
  // The buffers are 262,144 and 1,048,576 bytes.
  for (size_t size : {size_t{256} << 10, size_t{1} << 20}) {
    std::vector<uint8_t> buf(size);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    // All columns agree before any is timed.
    const uint32_t want = zlibCrc(0, buf.data(), buf.size());
    for (const Column& c : columns) {
      if (c.fn(0, buf.data(), buf.size()) != want) {
        std::fprintf(stderr, "%s gives a different CRC\n", c.name);
        return 1;
      }
    }
    std::printf("%-8s", size == (size_t{1} << 20) ? "1 MiB" : "256 KiB");
    double zlibRate = 0, ourRate = 0;
    for (const Column& c : columns) {
      const double rate = measure(c.fn, buf, seconds, sink);
      // Function pointers pick out the two columns whose rates make the ratio.
      if (c.fn == zlibCrc) zlibRate = rate;
      if (c.fn == zarn::computeCrc32) ourRate = rate;
      std::printf(" %9.2f GB/s", rate);
    }
    // The ratio is computeCrc32's rate over zlib's, both from this buffer size.
    std::printf(" %13.1fx\n", ourRate / zlibRate);
  }
  // Printing sink keeps every round's result in use.
  std::printf("(checksum of all rounds: %08x)\n", sink);
  return 0;
}
