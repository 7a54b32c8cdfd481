/*
 * Checks the console text, the log reason and the inflate detail line for every ZIP failure. The
 * failures come from the damaged test archives, from hand-built errors no archive produces, and
 * from the silent cases; a final test covers a log that at first cannot open. Each report goes to
 * a real log file in a fresh temporary folder, once with the log closed and once with it already
 * open. That way both the report's own opening of the log and the detail line that only an open
 * log receives are seen.
 */
#include "scan/zip_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "config/log.h"
#include "platform/disk.h"
#include "tests/test_support.h"
#include "zip/test_damaged_archives.h"
#include "zip/zip.h"

namespace zarn {
namespace {

using test::TempDir;

constexpr const char* kFs = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kCorrupt = "The zipfile seems to be corrupt, please check it";
constexpr const char* kFormat = "The format of this zipfile is not supported, please recompress it";

// What a failure becomes: the console text, the reason logged, and the
// inflate detail line that goes before it into a log already open.
struct Texts {
  const char* text;
  const char* reason;
  std::string detail;
};

// The texts of every damaged archive of zip/test_damaged_archives.h, by
// its label.
const std::map<std::string, Texts>& textsOfDamage() {
  // This is the size in the mismatch line of the early-ending stream: the deflated size plus
  // 32768, less that size rounded up to a multiple of 16384. For a deflated size of 40000 it is
  // 40000 + 32768 − 49152 = 23616; for 20000 it is 20000 + 32768 − 32768 = 20000.
  const std::string unreadAfterEarlyEnd = std::to_string(
      test::deflatedLargeSize() + 16384 * 2 - (test::deflatedLargeSize() + 16383) / 16384 * 16384);
  // Built once, on the first call. The labels must equal those of the damaged archives exactly,
  // since the test looks rows up by label.
  static const std::map<std::string, Texts> texts = {
      {"missing file", {kFs, "Opening for reading", ""}},
      {"seek to end fails", {kFs, "Seeking to end", ""}},
      {"negative length", {kFs, "Get file size", ""}},
      {"empty file", {kCorrupt, "Empty file", ""}},
      {"21 bytes", {kCorrupt, "Reading ECD (end of central directory)", ""}},
      {"no end record", {kCorrupt, "Reading ECD (end of central directory)", ""}},
      {"end record cut short", {kCorrupt, "Reading ECD (end of central directory)", ""}},
      {"disk numbers differ", {kFormat, "Cannot span disks", ""}},
      {"entry counts differ", {kFormat, "Cannot span disks", ""}},
      {"no entries", {kFormat, "Cannot span disks", ""}},
      {"seek to directory fails", {kCorrupt, "Seeking to central directory", ""}},
      {"directory larger than the file", {kCorrupt, "Reading central directory", ""}},
      {"directory offset past the end", {kCorrupt, "Reading central directory", ""}},
      {"directory size 0", {kCorrupt, "Reading central directory", ""}},
      {"name past the directory", {kCorrupt, "Invalid filename length in directory", ""}},
      {"fixed part past the directory", {kCorrupt, "Invalid filename length in directory", ""}},
      {"local header past the end", {kCorrupt, "Reading header", ""}},
      {"local header cut by the end", {kCorrupt, "Reading header", ""}},
      {"local name past the end, stored", {kCorrupt, "Reading compressed data", ""}},
      {"local name past the end, deflated", {kCorrupt, "Inflating compressed data", "inflate error: -5\n"}},
      {"seek to member data fails", {kCorrupt, "Seeking to compressed data", ""}},
      {"seek to local header fails", {kCorrupt, "Seeking to header", ""}},
      {"stored sizes differ", {kCorrupt, "Wrong uncompressed size in store compression", ""}},
      {"stored data cut by the end", {kCorrupt, "Reading compressed data", ""}},
      {"stored size 0", {kCorrupt, "Reading compressed data", ""}},
      {"deflated, version 21", {kFormat, "Version too new", ""}},
      {"deflated, version 45", {kFormat, "Version too new", ""}},
      {"deflated, system 3", {kFormat, "OS not supported", ""}},
      {"deflated, another disk", {kFormat, "Cannot span disks", ""}},
      {"method 12", {kFormat, "Compression method unsupported", ""}},
      {"method 14", {kFormat, "Compression method unsupported", ""}},
      {"deflated, compressed size 0",
       {kCorrupt, "Inflating compressed data", "inflate error: compressed size too small\n"}},
      {"deflated, not deflate data", {kCorrupt, "Inflating compressed data", "inflate error: -3\n"}},
      {"deflated, fewer bytes than declared", {kCorrupt, "Inflating compressed data", "zip size mismatch. 0\n"}},
      {"deflated, more bytes than declared",
       {kCorrupt, "Inflating compressed data", "inflate error: compressed size too small\n"}},
      {"deflated over chunks, more bytes than declared",
       {kCorrupt, "Inflating compressed data", "inflate error: -5\n"}},
      {"deflated over chunks, stream ends early",
       {kCorrupt, "Inflating compressed data", "zip size mismatch. " + unreadAfterEarlyEnd + "\n"}},
      {"deflated data cut short by the file", {kCorrupt, "Inflating compressed data", "inflate error: -5\n"}},
  };
  return texts;
}

// Reports `error` twice: first with the log still closed (the report opens
// it; a detail line is lost), then with the log already open (the detail
// line precedes the report). The console text is the same both times.
void expectReport(const ZipError& error, const Texts& t) {
  // Both lookups are checked directly, apart from the report that uses them.
  EXPECT_STREQ(zipFailureText(error.failure), t.text);
  EXPECT_STREQ(zipFailureReason(error.failure), t.reason);
  for (bool logOpen : {false, true}) {
    SCOPED_TRACE(logOpen ? "log open" : "log closed");
    TempDir d, root;
    // The disk is rooted in its own empty folder, which the ZipLog test shows is where the log
    // falls back to; here the log is expected in d.
    RealDisk disk(root.path() + "/");
    test::Capture out, err;
    LogOpener opener(disk, err.stream());
    opener.startDirectory = d.path();
    AppendLog log(opener, "Zarn_ZIP");
    // Opening the log beforehand is what lets the inflate detail line through.
    if (logOpen) {
      ASSERT_TRUE(log.open());
    }
    const std::string path = d / "a.zip";

    reportZipError(error, path, out.stream(), log);
    EXPECT_EQ(out.text(), "Error in zipfile " + path + "\n" + t.text + "\n");
    // The log is open afterwards in both cases, because a report with a reason opens a closed log.
    ASSERT_TRUE(log.isOpen());
    log.close();
    const std::string report = "Error in zipfile " + path + ": " + t.reason + "\n";
    // With the log closed, the detail line is lost, since it is written before the report opens
    // the log.
    EXPECT_EQ(test::readFile(d / "Zarn_ZIP.txt"), logOpen ? t.detail + report : report);
    // Opening the log wrote nothing on the error stream.
    EXPECT_EQ(err.text(), "");
  }
}

TEST(ZipReport, EveryDamagedArchiveGivesItsConsoleTextAndLogLines) {
  const auto& texts = textsOfDamage();
  // The lookup below only finds rows; this count check also ties the table's size to the number of
  // damaged archives.
  EXPECT_EQ(texts.size(), test::damagedArchives().size());
  for (const test::DamagedArchive& c : test::damagedArchives()) {
    SCOPED_TRACE(c.label);
    const auto t = texts.find(c.label);
    // A damaged archive with no row ends the test here, with its label in the trace.
    ASSERT_NE(t, texts.end()) << "no texts for this archive";
    expectReport(c.error, t->second);
  }
}

// Failures built by hand: zlibValue stores Z_MEM_ERROR (-4) and Z_STREAM_ERROR (-2) as the value.
// The last value needs 33 bits, and its full decimal shows that the mismatch line is not cut to 32
// bits.
TEST(ZipReport, FailuresNoTestArchiveProvokes) {
  using F = ZipFailure;
  using S = InflateStep;
  struct Case {
    const char* label;
    ZipError error;
    Texts texts;
  };
  const std::vector<Case> cases = {
      {"name allocation", {F::NameMemory}, {kCorrupt, "Out of Memory in filename length", ""}},
      {"inflateInit2", {F::Inflate, S::Init, test::zlibValue(Z_MEM_ERROR)},
       {kCorrupt, "Inflating compressed data", "inflateInit error: -4\n"}},
      {"inflateEnd", {F::Inflate, S::End, test::zlibValue(Z_STREAM_ERROR)},
       {kCorrupt, "Inflating compressed data", "inflateEnd error: -2\n"}},
      {"unread bytes beyond 32 bits", {F::Inflate, S::SizeMismatch, 0x100000001ull},
       {kCorrupt, "Inflating compressed data", "zip size mismatch. 4294967297\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectReport(c.error, c.texts);
  }
}

// An allocation, a reopening or a member larger than the buffer fails
// silently: nothing on the console, and the log is neither opened nor
// written.
TEST(ZipReport, SilentFailuresAndSuccessReportNothing) {
  // Silent, MemberTooLarge and the default ZipError, none of which has a row.
  for (const ZipError& error : {ZipError{ZipFailure::Silent}, ZipError{ZipFailure::MemberTooLarge}, ZipError{}}) {
    SCOPED_TRACE(static_cast<int>(error.failure));
    EXPECT_EQ(zipFailureText(error.failure), nullptr);
    EXPECT_EQ(zipFailureReason(error.failure), nullptr);
    for (bool logOpen : {false, true}) {
      TempDir d, root;
      RealDisk disk(root.path() + "/");
      test::Capture out, err;
      LogOpener opener(disk, err.stream());
      opener.startDirectory = d.path();
      AppendLog log(opener, "Zarn_ZIP");
      if (logOpen) {
      ASSERT_TRUE(log.open());
    }
      reportZipError(error, d / "a.zip", out.stream(), log);
      EXPECT_EQ(out.text(), "");
      // The report leaves the log as it found it: not opened when closed, not closed when open.
      EXPECT_EQ(log.isOpen(), logOpen);
      log.close();
      EXPECT_EQ(test::readFile(d / "Zarn_ZIP.txt"), "") << "the log was written";
      // The file exists only when the test itself opened the log.
      EXPECT_EQ(test::exists(d / "Zarn_ZIP.txt"), logOpen) << "the log was opened";
    }
  }
}

TEST(ZipLog, AppendsAndIsRetriedWhileItCannotOpen) {
  // Directories stand where the log and its fallback would go.
  TempDir start, root;
  RealDisk disk(root.path() + "/");
  test::Capture out, err;
  LogOpener opener(disk, err.stream());
  opener.startDirectory = start.path();
  AppendLog log(opener, "Zarn_ZIP");
  test::makeDir(start / "Zarn_ZIP.txt");
  test::makeDir(root / "Zarn_ZIP.txt");
  const std::string path = start / "a.zip";
  test::writeFile(path, "");
  test::FileZip archive;
  const ZipError error = archive.open(disk, path);
  EXPECT_EQ(error.failure, ZipFailure::EmptyFile);
  const std::string console = "Error in zipfile " + path + "\n" + kCorrupt + "\n";

  reportZipError(error, path, out.stream(), log);
  // The console report still goes out while the log stays closed.
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(out.text(), console);
  std::filesystem::remove(start / "Zarn_ZIP.txt");
  // With a file in place of the directory, the next report opens the log and appends after what it
  // already held.
  test::writeFile(start / "Zarn_ZIP.txt", "earlier run\n");
  reportZipError(archive.open(disk, path), path, out.stream(), log);
  ASSERT_TRUE(log.isOpen());
  log.close();
  EXPECT_EQ(out.text(), console + console);
  EXPECT_EQ(test::readFile(start / "Zarn_ZIP.txt"), "earlier run\nError in zipfile " + path + ": Empty file\n");
  // The failed opening left nothing on the error stream.
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace zarn
