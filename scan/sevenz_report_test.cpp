/*
 * Checks the 7z failure reports against fixed expected texts. It covers every failure's console
 * and log line, the flattening of the library detail, the two silent cases, and the lines for real
 * archives the reader refuses. The report helper writes into a fresh temporary log directory. It
 * returns the console text together with the log file's contents, or "(no log)" when no file was
 * made.
 */
#include "scan/sevenz_report.h"

#include <gtest/gtest.h>

#include <string>

#include "config/log.h"
#include "platform/disk.h"
#include "sevenz/sevenz.h"
#include "sevenz/test_sevenz.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::TempDir;

// The expected texts are written out here instead of being taken from the code under test, so a
// changed wording shows up as a failure.
constexpr const char* kFs = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kCorrupt = "The 7z archive seems to be corrupt, please check it";
constexpr const char* kFormat = "The format of this 7z archive is not supported, please recompress it";
constexpr const char* kEncrypted = "This 7z archive is encrypted, please recompress it without a password";

// Reports `error` of a.7z; returns the console text and what the log got.
std::pair<std::string, std::string> report(const SevenZipError& error, bool logOpen = false) {
  // The log is created under d through the opener's startDirectory, while the disk is rooted at
  // root, a separate directory.
  TempDir d, root;
  RealDisk disk(root.path() + "/");
  test::Capture out, err;
  LogOpener opener(disk, err.stream());
  opener.startDirectory = d.path();
  AppendLog log(opener, "Zarn_ZIP");
  // When the log is not opened first, the reporter opens it itself; either way the file must hold
  // the same line.
  if (logOpen) {
    EXPECT_TRUE(log.open());
  }
  reportSevenZipError(error, "a.7z", out.stream(), log);
  log.close();
  // err is the opener's stream and must stay empty in every report.
  EXPECT_EQ(err.text(), "");
  return {out.text(), test::exists(d / "Zarn_ZIP.txt") ? test::readFile(d / "Zarn_ZIP.txt") : "(no log)"};
}

TEST(SevenZipReport, EveryFailureGivesItsConsoleTextAndLogLine) {
  using F = SevenZipFailure;
  const struct {
    F failure;
    const char* text;
    const char* reason;
  } rows[] = {
      {F::ReadFailed, kFs, "Reading the archive"},
      {F::ShortFile, kCorrupt, "Reading signature header"},
      {F::Signature, kCorrupt, "No 7z signature"},
      {F::VersionTooNew, kFormat, "Version too new"},
      {F::StartHeaderCrc, kCorrupt, "Start header CRC mismatch"},
      {F::HeaderOffset, kCorrupt, "Header past the end of the file"},
      {F::HeaderTooLarge, kFormat, "Header too large"},
      {F::HeaderCrc, kCorrupt, "Header CRC mismatch"},
      {F::HeaderMethod, kFormat, "Header compression method unsupported"},
      {F::HeaderDecode, kCorrupt, "Unpacking header"},
      {F::Header, kCorrupt, "Invalid header"},
      {F::EncryptedHeader, kEncrypted, "Encrypted header"},
      {F::Library, kCorrupt, "Finding member"},
      {F::Encrypted, kEncrypted, "Encrypted member"},
      {F::MethodUnsupported, kFormat, "Compression method unsupported"},
      {F::Limits, kFormat, "Member exceeds memory limits"},
      {F::Decode, kCorrupt, "Decompressing data"},
      {F::SizeMismatch, kCorrupt, "Wrong uncompressed size"},
      {F::CrcMismatch, kCorrupt, "CRC mismatch"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.reason);
    EXPECT_STREQ(sevenZipFailureText(r.failure), r.text);
    EXPECT_STREQ(sevenZipFailureReason(r.failure), r.reason);
    // An empty detail, so the log line must end at the reason with no parentheses.
    const auto [console, log] = report({r.failure, ""});
    EXPECT_EQ(console, std::string("Error in 7z archive a.7z\n") + r.text + "\n");
    EXPECT_EQ(log, std::string("Error in 7z archive a.7z: ") + r.reason + "\n");
  }
}

TEST(SevenZipReport, LibraryDetailFollowsTheReasonOnOneLine) {
  // The detail holds a newline. The console text leaves the detail out, while the log carries it
  // in parentheses with the newline turned into a space.
  const auto [console, log] = report({SevenZipFailure::Decode, "Damaged\n7-Zip archive"}, true);
  EXPECT_EQ(console, std::string("Error in 7z archive a.7z\n") + kCorrupt + "\n");
  EXPECT_EQ(log, "Error in 7z archive a.7z: Decompressing data (Damaged 7-Zip archive)\n");
}

TEST(SevenZipReport, SuccessAndTooLargeReportNothing) {
  // Both failures must print nothing and create no log file, so the helper returns an empty
  // console text and "(no log)".
  for (SevenZipFailure f : {SevenZipFailure::None, SevenZipFailure::MemberTooLarge}) {
    EXPECT_EQ(sevenZipFailureText(f), nullptr);
    EXPECT_EQ(report({f, ""}), std::make_pair(std::string(), std::string("(no log)")));
  }
}

// What the reader returns for real archives is reported as such.
TEST(SevenZipReport, ArchivesTheReaderRefuses) {
  // Sample archives come from the fuzz corpus under ZARN_SOURCE_DIR.
  const test::Bytes sealed =
      test::readBytes(std::string(ZARN_SOURCE_DIR) + "/sevenz/fuzz/corpus/encrypted_header.7z");
  const test::Bytes whole = test::readBytes(std::string(ZARN_SOURCE_DIR) + "/sevenz/fuzz/corpus/lzma2.7z");
  // A whole archive cut to 100 bytes keeps its 32-byte signature header, but the header that it
  // points to lies past the end. Cut to 20 bytes, the archive is shorter than the signature header
  // itself.
  const struct {
    test::Bytes archive;
    const char* line;
  } cases[] = {
      {sealed, "Error in 7z archive a.7z: Encrypted header\n"},
      {test::Bytes(whole.begin(), whole.begin() + 100), "Error in 7z archive a.7z: Header past the end of the file\n"},
      {test::Bytes(whole.begin(), whole.begin() + 20), "Error in 7z archive a.7z: Reading signature header\n"},
  };
  for (const auto& c : cases) {
    MemorySource source = test::sourceOf(c.archive);
    SevenZipArchive a;
    // The error that open returns goes straight to the reporter, and only the log line is
    // compared.
    EXPECT_EQ(report(a.open(source)).second, c.line);
  }
}

}  // namespace
}  // namespace zarn
