#include "zip/zip.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "config/log.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn {
namespace {

using test::TempDir;
using test::TestRun;

using test::Bytes;

constexpr const char* kFs = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kCorrupt = "The zipfile seems to be corrupt, please check it";
constexpr const char* kFormat = "The format of this zipfile is not supported, please recompress it";

Bytes pattern(size_t n, uint32_t seed = 5) { return test::gameGearImage(n, seed); }

using Member = test::ArchiveMember;
using Built = test::BuiltArchive;
using test::crcOf;
using test::deflateRaw;
using test::put16;
using test::put32;

Built buildZip(const std::vector<Member>& members, const std::string& comment = "") {
  return test::buildArchive(members, comment);
}

const Bytes kImage = pattern(4096);
const Bytes kLarge = pattern(300 * 1024, 9);  // deflates to many 16 KiB chunks

Built oneMember(uint16_t method, const Bytes& data = kImage) {
  return buildZip({{"game.gg", data, method}});
}

size_t deflatedLarge() {
  static const size_t size = deflateRaw(kLarge).size();
  return size;
}

// Streams that fail where the real file system never does.
struct StreamFaults {
  bool seekEndFails = false;
  bool tellNegative = false;
  std::optional<uint64_t> seekFailsAt;
  std::optional<uint64_t> holeAt;  // reads see the end of the file from here
  uint64_t holeEnd = 0;            // up to here
  bool any() const { return seekEndFails || tellNegative || seekFailsAt || holeAt; }
};

StreamFaults seekToEndFails() {
  StreamFaults f;
  f.seekEndFails = true;
  return f;
}
StreamFaults negativeLength() {
  StreamFaults f;
  f.tellNegative = true;
  return f;
}
StreamFaults seekFailsAt(uint64_t offset) {
  StreamFaults f;
  f.seekFailsAt = offset;
  return f;
}
StreamFaults holeBetween(uint64_t from, uint64_t to) {
  StreamFaults f;
  f.holeAt = from;
  f.holeEnd = to;
  return f;
}

class FaultyDisk : public RealDisk {
 public:
  Bytes bytes;
  StreamFaults faults;
  std::FILE* openFile(const std::string& path, const char* mode) override {
    if (!faults.any() || path.find("a.zip") == std::string::npos) return RealDisk::openFile(path, mode);
    auto* s = new Stream{this, 0};
    cookie_io_functions_t io{&Stream::read, nullptr, &Stream::seek, &Stream::close};
    std::FILE* f = fopencookie(s, mode, io);
    setvbuf(f, nullptr, _IONBF, 0);  // every seek reaches the stream
    return f;
  }

 private:
  struct Stream {
    FaultyDisk* disk;
    uint64_t pos;
    static ssize_t read(void* c, char* buf, size_t n) {
      auto* s = static_cast<Stream*>(c);
      const Bytes& b = s->disk->bytes;
      const StreamFaults& f = s->disk->faults;
      uint64_t end = b.size();
      if (f.holeAt && s->pos < f.holeEnd) end = std::min(end, *f.holeAt);
      const size_t count = s->pos >= end ? 0 : std::min<uint64_t>(n, end - s->pos);
      std::memcpy(buf, b.data() + s->pos, count);
      s->pos += count;
      return static_cast<ssize_t>(count);
    }
    static int seek(void* c, off64_t* offset, int whence) {
      auto* s = static_cast<Stream*>(c);
      const StreamFaults& f = s->disk->faults;
      if (whence == SEEK_END && f.seekEndFails) return -1;
      if (whence != SEEK_SET && f.tellNegative) {
        *offset = -2;  // taken as success, told as -1
        return 0;
      }
      if (whence == SEEK_END) *offset += static_cast<off64_t>(s->disk->bytes.size());
      if (whence == SEEK_CUR) *offset += static_cast<off64_t>(s->pos);
      if (whence == SEEK_SET && f.seekFailsAt && *f.seekFailsAt == static_cast<uint64_t>(*offset))
        return -1;
      if (*offset >= 0) s->pos = static_cast<uint64_t>(*offset);
      return 0;
    }
    static int close(void* c) {
      delete static_cast<Stream*>(c);
      return 0;
    }
  };
};

// One run context in a temporary folder; the archive under test is "a.zip".
class ZipReader : public ::testing::Test {
 protected:
  TempDir dir;
  TestRun run{dir.path()};
  RunContext& ctx = run.ctx;

  void write(const Bytes& b) { test::writeFile(dir / "a.zip", b); }
  std::string log() {
    if (ctx.zipLog) std::fflush(ctx.zipLog);
    return test::exists(dir / "Zarn_ZIP.txt") ? test::readFile(dir / "Zarn_ZIP.txt") : "";
  }
  void TearDown() override {
    if (ctx.zipLog) std::fclose(ctx.zipLog);
    ctx.zipLog = nullptr;
  }
};

// Reads every entry and member; checks them against the files that made
// the archive.
void expectMembers(RunContext& ctx, const std::string& path,
                   const std::vector<std::pair<std::string, Bytes>>& expected) {
  ZipArchive* a = zipOpen(ctx, path);
  ASSERT_NE(a, nullptr);
  for (const auto& [name, data] : expected) {
    const ZipEntry* e = zipNextEntry(ctx, a);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->name, name);
    EXPECT_EQ(e->nameLength, name.size());
    EXPECT_EQ(e->crc32, crcOf(data)) << name;
    EXPECT_EQ(e->uncompressedSize, data.size()) << name;
    Bytes out(data.size() + 1, 0xA5);
    if (!data.empty()) {
      EXPECT_EQ(zipReadMember(ctx, a, e, out.data(), data.size()), kZipOk) << name;
      EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << name;
    }
    EXPECT_EQ(out.back(), 0xA5) << name;
  }
  EXPECT_EQ(zipNextEntry(ctx, a), nullptr);
  EXPECT_EQ(zipNextEntry(ctx, a), nullptr);
  zipClose(a);
}

bool haveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ZipReader, ReadsArchivesMadeByRealTools) {
  const Bytes text(2000, 'z');
  test::writeFile(dir / "game.gg", kLarge);
  test::writeFile(dir / "small.gg", kImage);
  test::writeFile(dir / "notes.txt", text);
  const std::string py = test::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  struct Case {
    const char* tool;
    std::string command;
    std::vector<std::pair<std::string, Bytes>> members;
    bool descriptors = false;  // sizes and CRC follow the data (flag 8)
  };
  const std::vector<Case> cases = {
      {"zip", "zip -q -X out.zip game.gg notes.txt", {{"game.gg", kLarge}, {"notes.txt", text}}},
      {"zip", "zip -q -X -0 out.zip small.gg notes.txt", {{"small.gg", kImage}, {"notes.txt", text}}},
      {"zip", "echo 'a comment' | zip -q -X -z out.zip small.gg", {{"small.gg", kImage}}},
      {"zip", "zip -q -X -fd out.zip game.gg notes.txt", {{"game.gg", kLarge}, {"notes.txt", text}}, true},
      {"zip", "zip -q -X - small.gg notes.txt | cat > out.zip", {{"small.gg", kImage}, {"notes.txt", text}},
       true},
      {"python3",
       py + " -c \"import zipfile as z; f=z.ZipFile('out.zip','w',z.ZIP_DEFLATED); "
       "f.write('game.gg'); f.write('notes.txt'); f.comment=b'c'*3000; f.close()\"",
       {{"game.gg", kLarge}, {"notes.txt", text}}},
      {"python3",
       py + " -c \"import zipfile as z; f=z.ZipFile('out.zip','w'); f.write('small.gg'); "
       "f.writestr('dir/', b''); f.close()\"",
       {{"small.gg", kImage}, {"dir/", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (!haveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    std::remove((dir / "out.zip").c_str());
    ASSERT_EQ(std::system(("cd " + dir.path() + " && " + c.command).c_str()), 0);
    expectMembers(ctx, "out.zip", c.members);
    ZipArchive* a = zipOpen(ctx, "out.zip");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((zipNextEntry(ctx, a)->flags & 8) != 0, c.descriptors);
    zipClose(a);
  }
  EXPECT_EQ(run.out.text(), "");
  EXPECT_EQ(log(), "");
}

TEST_F(ZipReader, StreamedStdinMemberNeedsVersion45) {
  // Info-ZIP marks a member of unknown length (read from a pipe) as needing
  // version 4.5; such a deflated member is refused.
  if (!haveTool("zip")) GTEST_SKIP() << "zip is not installed";
  test::writeFile(dir / "small.gg", kImage);
  ASSERT_EQ(std::system(("cd " + dir.path() + " && zip -q - - < small.gg | cat > a.zip").c_str()), 0);
  ZipArchive* a = zipOpen(ctx, "a.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = zipNextEntry(ctx, a);
  ASSERT_NE(e, nullptr);
  if (e->versionNeeded <= 20) {
    zipClose(a);
    GTEST_SKIP() << "this zip writes version " << int{e->versionNeeded};
  }
  Bytes out(kImage.size());
  EXPECT_EQ(zipReadMember(ctx, a, e, out.data(), out.size()), kZipUnsupported);
  zipClose(a);
  EXPECT_EQ(run.out.text(), std::string("Error in zipfile a.zip\n") + kFormat + "\n");
  EXPECT_EQ(log(), "Error in zipfile a.zip: Version too new\n");
}

enum class Stage { Open, Next, Read };

struct FailureCase {
  const char* label;
  std::function<Bytes()> bytes;  // none: no file at all
  StreamFaults faults;
  Stage stage;
  int entriesBefore;  // successful zipNextEntry calls before the failing step
  const char* text;   // console text
  const char* reason;
  std::string detail;  // inflate detail line, logged when the log is open
  int result;          // zipReadMember's
};

Bytes damaged(Built z, const std::function<void(Built&)>& change) {
  change(z);
  return z.bytes;
}

const std::vector<FailureCase>& failureCases() {
  static const std::vector<FailureCase> cases = {
      {"missing file", nullptr, {}, Stage::Open, 0, kFs, "Opening for reading", "", 0},
      {"seek to end fails", [] { return oneMember(0).bytes; }, seekToEndFails(), Stage::Open, 0, kFs,
       "Seeking to end", "", 0},
      {"negative length", [] { return oneMember(0).bytes; }, negativeLength(), Stage::Open, 0, kFs,
       "Get file size", "", 0},
      {"empty file", [] { return Bytes{}; }, {}, Stage::Open, 0, kCorrupt, "Empty file", "", 0},
      {"21 bytes", [] { return Bytes(21, 'P'); }, {}, Stage::Open, 0, kCorrupt,
       "Reading ECD (end of central directory)", "", 0},
      {"no end record", [] { return pattern(5000); }, {}, Stage::Open, 0, kCorrupt,
       "Reading ECD (end of central directory)", "", 0},
      {"end record cut short", [] { Bytes b = oneMember(0).bytes; b.resize(b.size() - 1); return b; },
       {}, Stage::Open, 0, kCorrupt, "Reading ECD (end of central directory)", "", 0},
      {"disk numbers differ", [] { return damaged(oneMember(0), [](Built& z) { put16(z.bytes, z.end + 4, 1); }); },
       {}, Stage::Open, 0, kFormat, "Cannot span disks", "", 0},
      {"entry counts differ", [] { return damaged(oneMember(0), [](Built& z) { put16(z.bytes, z.end + 8, 2); }); },
       {}, Stage::Open, 0, kFormat, "Cannot span disks", "", 0},
      {"no entries", [] { return buildZip({}).bytes; }, {}, Stage::Open, 0, kFormat, "Cannot span disks", "", 0},
      {"seek to directory fails", [] { return oneMember(0).bytes; },
       seekFailsAt(oneMember(0).directory), Stage::Open, 0, kCorrupt, "Seeking to central directory", "", 0},
      {"directory larger than the file",
       [] { return damaged(oneMember(0), [](Built& z) { put32(z.bytes, z.end + 12, 0xFFFFFF00u); }); }, {},
       Stage::Open, 0, kCorrupt, "Reading central directory", "", 0},
      {"directory offset past the end",
       [] { return damaged(oneMember(0), [](Built& z) { put32(z.bytes, z.end + 16, 0x7FFFFFF0u); }); }, {},
       Stage::Open, 0, kCorrupt, "Reading central directory", "", 0},
      {"directory size 0", [] { return damaged(oneMember(0), [](Built& z) { put32(z.bytes, z.end + 12, 0); }); },
       {}, Stage::Open, 0, kCorrupt, "Reading central directory", "", 0},
      {"name past the directory",
       [] { return damaged(oneMember(0), [](Built& z) { put16(z.bytes, z.central[0] + 28, 200); }); }, {},
       Stage::Next, 0, kCorrupt, "Invalid filename length in directory", "", 0},
      {"fixed part past the directory",
       [] {
         return damaged(buildZip({{"a.gg", kImage, 0}, {"b.gg", kImage, 0}}), [](Built& z) {
           put32(z.bytes, z.end + 12, static_cast<uint32_t>(z.central[1] - z.central[0] + 45));
         });
       },
       {}, Stage::Next, 1, kCorrupt, "Invalid filename length in directory", "", 0},
      {"local header past the end",
       [] { return damaged(oneMember(0), [](Built& z) { put32(z.bytes, z.central[0] + 42, 0x00FFFFFF); }); }, {},
       Stage::Read, 0, kCorrupt, "Seeking to header", "", kZipIoError},
      {"local header cut by the end",
       [] {
         return damaged(oneMember(0), [](Built& z) {
           put32(z.bytes, z.central[0] + 42, static_cast<uint32_t>(z.bytes.size() - 29));
         });
       },
       {}, Stage::Read, 0, kCorrupt, "Reading header", "", kZipIoError},
      {"local name past the end",
       [] { return damaged(oneMember(0), [](Built& z) { put16(z.bytes, z.local[0] + 26, 0xFFFF); }); }, {},
       Stage::Read, 0, kCorrupt, "Seeking to compressed data", "", kZipIoError},
      {"seek to local header fails", [] { return oneMember(0).bytes; }, seekFailsAt(0), Stage::Read, 0,
       kCorrupt, "Seeking to header", "", kZipIoError},
      {"stored sizes differ",
       [] { return damaged(oneMember(0), [](Built& z) { put32(z.bytes, z.central[0] + 20, 4095); }); }, {},
       Stage::Read, 0, kCorrupt, "Wrong uncompressed size in store compression", "", kZipBadData},
      {"stored data cut by the end",
       [] {
         return damaged(oneMember(0), [](Built& z) {
           put32(z.bytes, z.central[0] + 20, 6000);
           put32(z.bytes, z.central[0] + 24, 6000);
         });
       },
       {}, Stage::Read, 0, kCorrupt, "Reading compressed data", "", kZipIoError},
      {"stored size 0", [] { return oneMember(0, {}).bytes; }, {}, Stage::Read, 0, kCorrupt,
       "Reading compressed data", "", kZipIoError},
      {"deflated, version 21", [] { return damaged(oneMember(8), [](Built& z) { z.bytes[z.central[0] + 6] = 21; }); },
       {}, Stage::Read, 0, kFormat, "Version too new", "", kZipUnsupported},
      {"deflated, version 45", [] { return damaged(oneMember(8), [](Built& z) { z.bytes[z.central[0] + 6] = 45; }); },
       {}, Stage::Read, 0, kFormat, "Version too new", "", kZipUnsupported},
      {"deflated, system 3", [] { return damaged(oneMember(8), [](Built& z) { z.bytes[z.central[0] + 7] = 3; }); },
       {}, Stage::Read, 0, kFormat, "OS not supported", "", kZipUnsupported},
      {"deflated, another disk",
       [] { return damaged(oneMember(8), [](Built& z) { put16(z.bytes, z.central[0] + 34, 1); }); }, {},
       Stage::Read, 0, kFormat, "Cannot span disks", "", kZipUnsupported},
      {"method 12", [] { return oneMember(12).bytes; }, {}, Stage::Read, 0, kFormat,
       "Compression method unsupported", "", kZipUnsupported},
      {"method 14", [] { return oneMember(14).bytes; }, {}, Stage::Read, 0, kFormat,
       "Compression method unsupported", "", kZipUnsupported},
      {"deflated, compressed size 0",
       [] { return damaged(oneMember(8), [](Built& z) { put32(z.bytes, z.central[0] + 20, 0); }); }, {},
       Stage::Read, 0, kCorrupt, "Inflating compressed data", "inflate error: compressed size too small\n",
       kZipBadData},
      {"deflated, not deflate data",
       [] { return damaged(oneMember(8), [](Built& z) { z.bytes[z.local[0] + 37] = 0xFF; }); }, {},
       Stage::Read, 0, kCorrupt, "Inflating compressed data", "inflate error: -3\n", kZipBadData},
      {"deflated, fewer bytes than declared",
       [] { return damaged(oneMember(8), [](Built& z) { put32(z.bytes, z.central[0] + 24, 4097); }); }, {},
       Stage::Read, 0, kCorrupt, "Inflating compressed data", "zip size mismatch. 0\n", kZipBadData},
      {"deflated, more bytes than declared",
       [] { return damaged(oneMember(8), [](Built& z) { put32(z.bytes, z.central[0] + 24, 4095); }); }, {},
       Stage::Read, 0, kCorrupt, "Inflating compressed data", "inflate error: compressed size too small\n",
       kZipBadData},
      {"deflated over chunks, more bytes than declared",
       [] { return damaged(oneMember(8, kLarge), [](Built& z) { put32(z.bytes, z.central[0] + 24, 100000); }); },
       {}, Stage::Read, 0, kCorrupt, "Inflating compressed data", "inflate error: -5\n", kZipBadData},
      {"deflated over chunks, stream ends early",
       [] {
         // Two more chunks of zeros after the data than the stream takes.
         return damaged(oneMember(8, kLarge), [](Built& z) {
           put32(z.bytes, z.central[0] + 20, static_cast<uint32_t>(deflatedLarge() + 16384 * 2));
           z.bytes.insert(z.bytes.begin() + static_cast<long>(z.directory), 16384 * 2, 0);
           put32(z.bytes, z.bytes.size() - 6, static_cast<uint32_t>(z.directory + 16384 * 2));
         });
       },
       {}, Stage::Read, 0, kCorrupt, "Inflating compressed data",
       "zip size mismatch. " + std::to_string(deflatedLarge() + 16384 * 2 - (deflatedLarge() + 16383) / 16384 * 16384) + "\n",
       kZipBadData},
      {"deflated data cut short by the file", [] { return oneMember(8, kLarge).bytes; }, holeBetween(37 + 20000, 37 + 40000),
       Stage::Read, 0, kCorrupt, "Inflating compressed data", "inflate error: -5\n", kZipBadData},
  };
  return cases;
}

// Every failure, first with the log still closed (the report opens it; a
// detail line is lost), then under quiet with the log already open (the
// detail line precedes the report). The console text is the same both times.
TEST_F(ZipReader, EveryFailureIsReportedOnConsoleAndLog) {
  for (const FailureCase& c : failureCases()) {
    for (bool logOpen : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (logOpen ? ", log open, quiet" : ""));
      TempDir d;
      FaultyDisk disk;
      disk.faults = c.faults;
      RunContext rc(disk);
      test::Capture out;
      rc.out = out.stream();
      rc.startDirectory = d.path();
      rc.opt.quietMode = logOpen;
      const std::string path = d / "a.zip";
      if (c.bytes) {
        disk.bytes = c.bytes();
        test::writeFile(path, disk.bytes);
      }
      if (logOpen) rc.zipLog = openLog(rc, "Zarn_ZIP", "a");

      ZipArchive* a = zipOpen(rc, path);
      if (c.stage == Stage::Open) {
        EXPECT_EQ(a, nullptr);
      } else {
        ASSERT_NE(a, nullptr);
        for (int i = 0; i < c.entriesBefore; ++i) ASSERT_NE(zipNextEntry(rc, a), nullptr);
        const ZipEntry* e = zipNextEntry(rc, a);
        if (c.stage == Stage::Next) {
          EXPECT_EQ(e, nullptr);
        } else {
          ASSERT_NE(e, nullptr);
          const size_t size = e->uncompressedSize;
          Bytes buffer(size + 64, 0xA5);
          EXPECT_EQ(zipReadMember(rc, a, e, buffer.data(), size), c.result);
          for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << "written past " << size;
        }
        zipClose(a);
      }
      EXPECT_EQ(out.text(), "Error in zipfile " + path + "\n" + c.text + "\n");
      ASSERT_NE(rc.zipLog, nullptr);
      std::fclose(rc.zipLog);
      rc.zipLog = nullptr;
      const std::string report = "Error in zipfile " + path + ": " + c.reason + "\n";
      EXPECT_EQ(test::readFile(d / "Zarn_ZIP.txt"), logOpen ? c.detail + report : report);
    }
  }
}

TEST(ZipLog, AppendsAndIsRetriedWhileItCannotOpen) {
  // Directories stand where the log and its fallback would go.
  TempDir start, root;
  RealDisk disk(root.path() + "/");
  RunContext rc(disk);
  test::Capture out, err;
  rc.out = out.stream();
  rc.err = err.stream();
  rc.startDirectory = start.path();
  test::makeDir(start / "Zarn_ZIP.txt");
  test::makeDir(root / "Zarn_ZIP.txt");
  const std::string path = start / "a.zip";
  test::writeFile(path, "");
  EXPECT_EQ(zipOpen(rc, path), nullptr);
  EXPECT_EQ(rc.zipLog, nullptr);
  EXPECT_EQ(out.text(), "Error in zipfile " + path + "\n" + kCorrupt + "\n");
  std::filesystem::remove(start / "Zarn_ZIP.txt");
  test::writeFile(start / "Zarn_ZIP.txt", "earlier run\n");
  EXPECT_EQ(zipOpen(rc, path), nullptr);
  ASSERT_NE(rc.zipLog, nullptr);
  std::fclose(rc.zipLog);
  EXPECT_EQ(test::readFile(start / "Zarn_ZIP.txt"), "earlier run\nError in zipfile " + path + ": Empty file\n");
  EXPECT_EQ(err.text(), "");
}

TEST_F(ZipReader, FindsTheEndRecordBehindLongComments) {
  for (size_t length : {0u, 1002u, 1003u, 5000u, 65535u}) {
    SCOPED_TRACE(length);
    write(buildZip({{"game.gg", kImage, 8}}, std::string(length, 'c')).bytes);
    ZipArchive* a = zipOpen(ctx, "a.zip");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->commentLength, length);
    EXPECT_EQ(a->endRecordLength, 22 + length);
    zipClose(a);
    expectMembers(ctx, "a.zip", {{"game.gg", kImage}});
  }
  EXPECT_EQ(run.out.text(), "");
}

TEST_F(ZipReader, TakesTheSignatureNearestTheEndOfTheSmallestWindow) {
  // A second end record that claims another disk: refused when it is taken.
  std::string fake = "PK\x05\x06";
  fake += std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8) + std::string(10, '\0');
  const Bytes fakeBytes(fake.begin(), fake.end());
  Bytes dataWithFake = kImage;
  std::copy(fakeBytes.begin(), fakeBytes.end(), dataWithFake.end() - 30);
  struct Case {
    const char* label;
    Built archive;
    bool fakeTaken;
  };
  const std::vector<Case> cases = {
      {"in the comment", buildZip({{"game.gg", kImage, 0}}, "xx" + fake + "yy"), true},
      {"in the comment, beyond 1 KiB", buildZip({{"game.gg", kImage, 0}}, fake + std::string(2000, 'y')), true},
      {"in the last 21 bytes", buildZip({{"game.gg", kImage, 0}}, "x" + fake.substr(0, 21)), false},
      {"in member data", buildZip({{"game.gg", dataWithFake, 0}}), false},
  };
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write(c.archive.bytes);
    ZipArchive* a = zipOpen(ctx, "a.zip");
    EXPECT_EQ(a == nullptr, c.fakeTaken);
    refused += a == nullptr;
    zipClose(a);
  }
  std::string expected;
  for (int i = 0; i < refused; ++i) expected += std::string("Error in zipfile a.zip\n") + kFormat + "\n";
  EXPECT_EQ(run.out.text(), expected);
}

TEST_F(ZipReader, ReturnsOddEntriesAndStopsAtOnesRunningPastTheEnd) {
  Built z = buildZip({{"", kImage, 0}, {"sub/", {}, 0}, {"game.gg", kImage, 8}});
  put16(z.bytes, z.central[2] + 30, 500);  // extra field past the directory
  write(z.bytes);
  ZipArchive* a = zipOpen(ctx, "a.zip");
  ASSERT_NE(a, nullptr);
  std::vector<std::string> names;
  while (const ZipEntry* e = zipNextEntry(ctx, a)) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "sub/", "game.gg"}));
  EXPECT_EQ(zipNextEntry(ctx, a), nullptr);
  zipClose(a);
  EXPECT_EQ(run.out.text(), "");
}

TEST_F(ZipReader, ReadsMembersByTheirLocalHeaderLengths) {
  // The local header carries an extra field the directory does not; the
  // data descriptor and encryption flags change nothing.
  Built z = oneMember(8, kLarge);
  const size_t extra = 5;
  z.bytes.insert(z.bytes.begin() + static_cast<long>(z.local[0] + 30 + 7), extra, 'e');
  put16(z.bytes, z.local[0] + 28, extra);
  put16(z.bytes, z.central[0] + extra + 8, 0x0009);
  put32(z.bytes, z.end + extra + 16, static_cast<uint32_t>(z.directory + extra));
  write(z.bytes);
  expectMembers(ctx, "a.zip", {{"game.gg", kLarge}});
  EXPECT_EQ(run.out.text(), "");
}

TEST_F(ZipReader, StoredMemberIgnoresVersionAndSystem) {
  Built z = oneMember(0);
  z.bytes[z.central[0] + 6] = 45;
  z.bytes[z.central[0] + 7] = 3;
  put16(z.bytes, z.central[0] + 34, 7);
  write(z.bytes);
  expectMembers(ctx, "a.zip", {{"game.gg", kImage}});
  EXPECT_EQ(run.out.text(), "");
}

TEST_F(ZipReader, RefusesAMemberLargerThanTheBufferWithoutReading) {
  for (uint16_t method : {0, 8}) {
    write(oneMember(method).bytes);
    ZipArchive* a = zipOpen(ctx, "a.zip");
    ASSERT_NE(a, nullptr);
    const ZipEntry* e = zipNextEntry(ctx, a);
    Bytes buffer(kImage.size(), 0xA5);
    EXPECT_EQ(zipReadMember(ctx, a, e, buffer.data(), kImage.size() - 1), kZipBadData);
    EXPECT_EQ(buffer, Bytes(kImage.size(), 0xA5));
    zipClose(a);
  }
  EXPECT_EQ(run.out.text(), "");
}

TEST_F(ZipReader, ReopensAClosedFileAndFailsSilentlyWhenItIsGone) {
  write(oneMember(8).bytes);
  ZipArchive* a = zipOpen(ctx, "a.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = zipNextEntry(ctx, a);
  Bytes out(kImage.size());
  std::fclose(a->file);
  a->file = nullptr;
  EXPECT_EQ(zipReadMember(ctx, a, e, out.data(), out.size()), kZipOk);
  EXPECT_EQ(out, kImage);
  std::fclose(a->file);
  a->file = nullptr;
  std::remove((dir / "a.zip").c_str());
  EXPECT_EQ(zipReadMember(ctx, a, e, out.data(), out.size()), kZipIoError);
  zipClose(a);
  EXPECT_EQ(run.out.text(), "");
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace zarn
