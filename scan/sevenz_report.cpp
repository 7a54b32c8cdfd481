/*
 * Maps each 7z reader failure to a log reason and one of four shared console texts through a
 * single switch, which both lookup functions and the reporter use. reportSevenZipError prints the
 * console text first and then writes the log line only if the log opens. Control characters in the
 * library's detail are flattened so that the log entry stays on one line.
 */
#include "scan/sevenz_report.h"

namespace zarn {

namespace {

constexpr const char* kFilesystemText = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kCorruptText = "The 7z archive seems to be corrupt, please check it";
constexpr const char* kFormatText = "The format of this 7z archive is not supported, please recompress it";
constexpr const char* kEncryptedText = "This 7z archive is encrypted, please recompress it without a password";

// A log reason paired with a console text; a null pair marks a failure that is not reported.
struct Row {
  const char* reason;
  const char* text;
};

Row rowOf(SevenZipFailure f) {
  using F = SevenZipFailure;
  switch (f) {
    case F::ReadFailed: return {"Reading the archive", kFilesystemText};
    case F::ShortFile: return {"Reading signature header", kCorruptText};
    case F::Signature: return {"No 7z signature", kCorruptText};
    case F::VersionTooNew: return {"Version too new", kFormatText};
    case F::StartHeaderCrc: return {"Start header CRC mismatch", kCorruptText};
    case F::HeaderOffset: return {"Header past the end of the file", kCorruptText};
    case F::HeaderTooLarge: return {"Header too large", kFormatText};
    case F::HeaderCrc: return {"Header CRC mismatch", kCorruptText};
    case F::HeaderMethod: return {"Header compression method unsupported", kFormatText};
    case F::HeaderDecode: return {"Unpacking header", kCorruptText};
    case F::Header: return {"Invalid header", kCorruptText};
    case F::EncryptedHeader: return {"Encrypted header", kEncryptedText};
    case F::Library: return {"Finding member", kCorruptText};
    case F::Encrypted: return {"Encrypted member", kEncryptedText};
    case F::MethodUnsupported: return {"Compression method unsupported", kFormatText};
    case F::Limits: return {"Member exceeds memory limits", kFormatText};
    case F::Decode: return {"Decompressing data", kCorruptText};
    case F::SizeMismatch: return {"Wrong uncompressed size", kCorruptText};
    case F::CrcMismatch: return {"CRC mismatch", kCorruptText};
    // None and MemberTooLarge give the null row, so they have no reason and no text.
    case F::None:
    case F::MemberTooLarge: break;
  }
  return {nullptr, nullptr};
}

}  // namespace

const char* sevenZipFailureReason(SevenZipFailure failure) { return rowOf(failure).reason; }
const char* sevenZipFailureText(SevenZipFailure failure) { return rowOf(failure).text; }

void reportSevenZipError(const SevenZipError& error, const std::string& path, std::FILE* out, AppendLog& log) {
  const Row row = rowOf(error.failure);
  // Success and a member too large for the buffer print nothing and leave the log unopened.
  if (!row.reason) return;
  std::fprintf(out, "Error in 7z archive %s\n%s\n", path.c_str(), row.text);
  // The console line is already out, so a log that fails to open still leaves the failure told.
  if (!log.open()) return;
  if (error.detail.empty()) {
    log.printf("Error in 7z archive %s: %s\n", path.c_str(), row.reason);
    return;
  }
  std::string detail = error.detail;  // kept on the one line
  for (char& c : detail) {
    // Each byte below 0x20 becomes a space, so "Damaged\n7-Zip archive" is logged as "Damaged
    // 7-Zip archive". The cast keeps bytes of 0x80 and above, which are negative as plain char,
    // from being replaced.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  log.printf("Error in 7z archive %s: %s (%s)\n", path.c_str(), row.reason, detail.c_str());
}

}  // namespace zarn
