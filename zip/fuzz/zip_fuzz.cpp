// libFuzzer target for the ZIP reader: the input is the archive. Every
// member is read into a buffer of exactly its declared size, so a write past
// that size is caught by AddressSanitizer.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/disk.h"
#include "zip/zip.h"

namespace {

constexpr uint32_t kLargestBuffer = 256 * 1024;

// Serves the fuzz input as the one file there is.
class MemoryDisk : public zarn::RealDisk {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::FILE* openFile(const std::string&, const char* mode) override {
    if (size == 0) return nullptr;
    return fmemopen(const_cast<uint8_t*>(data), size, mode);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryDisk disk;
  disk.data = data;
  disk.size = size;

  zarn::ZipArchive archive;
  if (!archive.open(disk, "fuzz.zip").ok()) return 0;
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
