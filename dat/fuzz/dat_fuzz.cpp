// libFuzzer target for the DAT readers: the input is the DAT text, read in
// pieces whose size the first byte picks, through the format detection into
// the Logiqx (expat) or clrmamepro reader.
#include <cstdint>
#include <memory>
#include <string>

#include "dat/dat.h"

namespace {

// Takes every game and checks what a reader promises of it.
struct Sink : zarn::DatSink {
  std::string header(const zarn::DatHeader&) override { return ""; }
  std::string game(const zarn::DatGame& g) override {
    if (g.roms.size() > 64) __builtin_trap();  // the limit below
    return "";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  ++data;
  --size;
  zarn::DatLimits limits;
  limits.maxText = 256;
  limits.maxToken = 4096;
  limits.maxRomsPerGame = 64;
  limits.maxGameBytes = 8192;
  limits.maxXmlMemory = 1 << 20;
  Sink sink;
  std::unique_ptr<zarn::DatParser> parser = zarn::makeDatParser(sink, limits);
  bool ok = true;
  for (size_t at = 0; at < size && ok; at += piece)
    ok = parser->feed(reinterpret_cast<const char*>(data) + at, size - at < piece ? size - at : piece);
  if (ok) ok = parser->finish();
  if (ok != parser->error().ok()) __builtin_trap();
  return 0;
}
