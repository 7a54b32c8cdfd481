// The failures of the 7z reader, one value per step.
#pragma once

#include <string>

namespace zarn {

enum class SevenZipFailure {
  None,
  ReadFailed,         // a read inside the source's length came back short
  ShortFile,          // shorter than the 32-byte signature header
  Signature,          // no 7z signature at the start
  VersionTooNew,      // a major format version other than 0
  StartHeaderCrc,     // the start header's CRC-32 is wrong
  HeaderOffset,       // the header does not lie inside the file
  HeaderTooLarge,     // the header, packed or unpacked, is larger than accepted
  HeaderCrc,          // the header's CRC-32 is wrong
  HeaderMethod,       // the header is packed by a method the reader cannot unpack
  HeaderDecode,       // unpacking the header failed (detail: liblzma's code)
  Header,             // a count, size, offset or field of the header that cannot be
  EncryptedHeader,    // the header is encrypted
  Library,            // the library could not read the header or reach the member (detail)
  Encrypted,          // the member is encrypted
  MethodUnsupported,  // the member's folder uses a method that is not decoded (detail)
  Limits,             // decoding the member would take more memory or work than allowed
  Decode,             // the library failed decoding the member (detail)
  SizeMismatch,       // the decoded data ended before or ran past the declared size
  CrcMismatch,        // the decoded data's CRC-32 differs from the header's
  // Nothing to tell: a member larger than the caller's buffer.
  MemberTooLarge,
};

struct SevenZipError {
  SevenZipFailure failure = SevenZipFailure::None;
  std::string detail;  // the library's or liblzma's word on it, when there is one
  bool ok() const { return failure == SevenZipFailure::None; }
};

}  // namespace zarn
