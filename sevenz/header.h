// The header of a 7z archive, read without decoding any member data: the
// signature header, the (usually LZMA-packed) header it points to, and from
// that the folders (coders and sizes) and the files (names, sizes, CRC-32s).
//
// Every count, size and offset is checked against the bytes left and the
// file's length before it is used, and against the limits below; a header
// that breaks one is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "sevenz/error.h"

namespace zarn {

// The largest header accepted, packed or unpacked.
constexpr uint64_t kSevenZipMaxHeader = 8u << 20;
// The most files, folders and streams a header may list.
constexpr uint64_t kSevenZipMaxItems = 1u << 16;
// The largest dictionary or model a coder may ask to have allocated.
constexpr uint64_t kSevenZipMaxCoderMemory = 256u << 20;

// Method ids as the format writes them (big-endian bytes as one number).
namespace sevenz_method {
constexpr uint64_t kCopy = 0x00;
constexpr uint64_t kDelta = 0x03;
constexpr uint64_t kX86 = 0x03030103;
constexpr uint64_t kBcj2 = 0x0303011B;
constexpr uint64_t kPowerPc = 0x03030205;
constexpr uint64_t kIa64 = 0x03030401;
constexpr uint64_t kArm = 0x03030501;
constexpr uint64_t kArmThumb = 0x03030701;
constexpr uint64_t kSparc = 0x03030805;
constexpr uint64_t kLzma = 0x030101;
constexpr uint64_t kPpmd = 0x030401;
constexpr uint64_t kLzma2 = 0x21;
constexpr uint64_t kDeflate = 0x040108;
constexpr uint64_t kBzip2 = 0x040202;
constexpr uint64_t kAes = 0x06F10701;
}  // namespace sevenz_method

struct SevenZipCoder {
  uint64_t method = 0;
  uint32_t inStreams = 1;
  uint32_t outStreams = 1;
  std::vector<uint8_t> properties;
};

// One folder: coders bound into one output, fed by packed streams.
struct SevenZipFolder {
  std::vector<SevenZipCoder> coders;
  std::vector<std::pair<uint32_t, uint32_t>> bindPairs;  // (in stream, out stream)
  std::vector<uint32_t> packedStreams;                   // in streams fed from the file
  std::vector<uint64_t> unpackSizes;                     // one per out stream
  uint32_t mainOutStream = 0;  // the out stream no bind pair consumes
  uint64_t firstPackStream = 0;
  uint64_t packOffset = 0;     // in the file, of its first packed stream
  uint64_t packSize = 0;       // of all its packed streams
  uint32_t crc32 = 0;
  bool hasCrc = false;
  uint64_t streamCount = 1;    // files whose data it holds

  uint64_t unpackSize() const { return unpackSizes[mainOutStream]; }
  bool encrypted() const;
};

struct SevenZipFile {
  std::string name;  // UTF-8
  uint64_t size = 0;
  uint32_t crc32 = 0;
  bool hasCrc = false;
  bool hasStream = false;  // data in a folder (else an empty file or a directory)
  bool isDirectory = false;
  bool isAnti = false;
  uint32_t attributes = 0;
  bool hasAttributes = false;
  uint32_t folder = 0;        // with hasStream
  uint64_t folderOffset = 0;  // of its data in the folder's output
};

struct SevenZipHeader {
  uint64_t headerOffset = 0;  // of the header as stored (packed or not)
  uint64_t headerSize = 0;
  bool packedHeader = false;
  std::vector<SevenZipFolder> folders;
  std::vector<SevenZipFile> files;
};

// The memory a coder's properties ask for: the dictionary of LZMA and
// LZMA2, the model of PPMd; 0 for the others (small, fixed).
uint64_t sevenZipCoderMemory(const SevenZipCoder& coder);

// Reads the header of the archive in `source` into `header`.
SevenZipError readSevenZipHeader(ByteSource& source, SevenZipHeader& header);

// Decodes `bytes`, a header as stored at `headerOffset` (beginning with its
// kHeader or kEncodedHeader byte), of the archive in `source`. For tests of
// hand-made headers.
SevenZipError parseSevenZipHeader(ByteSource& source, const std::vector<uint8_t>& bytes,
                                  uint64_t headerOffset, SevenZipHeader& header);

}  // namespace zarn
