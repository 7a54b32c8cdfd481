/*
 * Turns a ZIP reader failure into its reporting texts. One switch maps each failure to a log
 * reason and a console text, and reportZipError writes these, together with zlib's detail for
 * inflate failures, to the console and the Zarn_ZIP log. A failure with no row is reported
 * nowhere.
 */
#include "scan/zip_report.h"

namespace zarn {

namespace {

// The first text covers opening, seeking to the end and getting the size; the second covers
// damaged content; the third covers layouts the reader rejects.
constexpr const char* kFilesystemText = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kCorruptText = "The zipfile seems to be corrupt, please check it";
constexpr const char* kFormatText = "The format of this zipfile is not supported, please recompress it";

struct Row {
  const char* reason;
  const char* text;
};

// SpansDisks and MemberSpansDisks share one reason. None, Silent and MemberTooLarge fall through
// to the null row, which reportZipError takes as nothing to report.
Row rowOf(ZipFailure f) {
  switch (f) {
    case ZipFailure::OpenForReading: return {"Opening for reading", kFilesystemText};
    case ZipFailure::SeekToEnd: return {"Seeking to end", kFilesystemText};
    case ZipFailure::FileSize: return {"Get file size", kFilesystemText};
    case ZipFailure::EmptyFile: return {"Empty file", kCorruptText};
    case ZipFailure::EndRecord: return {"Reading ECD (end of central directory)", kCorruptText};
    case ZipFailure::SpansDisks: return {"Cannot span disks", kFormatText};
    case ZipFailure::SeekDirectory: return {"Seeking to central directory", kCorruptText};
    case ZipFailure::ReadDirectory: return {"Reading central directory", kCorruptText};
    case ZipFailure::NameLength: return {"Invalid filename length in directory", kCorruptText};
    case ZipFailure::NameMemory: return {"Out of Memory in filename length", kCorruptText};
    case ZipFailure::SeekHeader: return {"Seeking to header", kCorruptText};
    case ZipFailure::ReadHeader: return {"Reading header", kCorruptText};
    case ZipFailure::SeekData: return {"Seeking to compressed data", kCorruptText};
    case ZipFailure::StoredSizes: return {"Wrong uncompressed size in store compression", kCorruptText};
    case ZipFailure::ReadData: return {"Reading compressed data", kCorruptText};
    case ZipFailure::VersionTooNew: return {"Version too new", kFormatText};
    case ZipFailure::SystemNotSupported: return {"OS not supported", kFormatText};
    case ZipFailure::MemberSpansDisks: return {"Cannot span disks", kFormatText};
    case ZipFailure::Inflate: return {"Inflating compressed data", kCorruptText};
    case ZipFailure::MethodUnsupported: return {"Compression method unsupported", kFormatText};
    case ZipFailure::None:
    case ZipFailure::Silent:
    case ZipFailure::MemberTooLarge: break;
  }
  return {nullptr, nullptr};
}

void writeInflateDetail(const ZipError& e, AppendLog& log) {
  // The value is read as a signed 64-bit number and cut to int, so a negative zlib code comes back
  // intact: a stored -4 prints "inflateInit error: -4".
  const int code = static_cast<int>(static_cast<int64_t>(e.value));
  switch (e.step) {
    case InflateStep::Init: log.printf("inflateInit error: %d\n", code); break;
    case InflateStep::SizeTooSmall: log.printf("inflate error: compressed size too small\n"); break;
    case InflateStep::Stream: log.printf("inflate error: %d\n", code); break;
    case InflateStep::End: log.printf("inflateEnd error: %d\n", code); break;
    case InflateStep::SizeMismatch:
      // The size mismatch prints the whole unsigned value instead, so 0x100000001 shows as
      // 4294967297.
      log.printf("zip size mismatch. %llu\n", static_cast<unsigned long long>(e.value));
      break;
    case InflateStep::None: break;
  }
}

}  // namespace

const char* zipFailureReason(ZipFailure failure) { return rowOf(failure).reason; }
const char* zipFailureText(ZipFailure failure) { return rowOf(failure).text; }

void reportZipError(const ZipError& error, const std::string& path, std::FILE* out, AppendLog& log) {
  const Row row = rowOf(error.failure);
  if (!row.reason) return;
  writeInflateDetail(error, log);  // only when the log is already open
  std::fprintf(out, "Error in zipfile %s\n%s\n", path.c_str(), row.text);
  // open() opens the log when needed and tells whether it is open. When it cannot open, only the
  // console carries the report, and a later report tries again.
  if (log.open()) log.printf("Error in zipfile %s: %s\n", path.c_str(), row.reason);
}

}  // namespace zarn
