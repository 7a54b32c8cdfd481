// libFuzzer target for the ZIP reader: the input is the archive. Every
// member is read into a buffer of exactly its declared size, so a write past
// that size is caught by AddressSanitizer.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_source.h"
#include "zip/zip.h"

namespace {

constexpr uint32_t kLargestBuffer = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zarn::MemorySource source(std::string(reinterpret_cast<const char*>(data), size));
  zarn::ZipArchive archive;
  if (!archive.open(source).ok()) return 0;
  zarn::ZipEntry e;
  zarn::ZipError error;
  while (archive.nextEntry(e, error)) {
    if (e.uncompressedSize > kLargestBuffer) {
      uint8_t none = 0;
      if (archive.readMember(e, &none, 0).failure != zarn::ZipFailure::MemberTooLarge) __builtin_trap();
      continue;
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[e.uncompressedSize]);
    archive.readMember(e, buffer.get(), e.uncompressedSize);
  }
  return 0;
}
