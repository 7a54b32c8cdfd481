/*
 * Tests the ZIP reader end to end: each test writes an archive into a temporary folder, opens it
 * through test::FileZip over a disk and a path, walks the directory with nextEntry, and reads
 * members with readMember or streamMember. Archives come from real zip and python3 tools, from
 * hand-damaged rows, and from buildArchive with bytes patched at offsets from the BuiltArchive.
 * Several checks rely on guard bytes of 0xA5 after the caller's buffer to prove that nothing is
 * written past a member's declared size. Others pin down which end record is taken, how the walk
 * ends, and whether the CRC was checked.
 */
#include "zip/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/disk.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"
#include "zip/test_damaged_archives.h"

namespace zarn {

// All three fields must match, so EXPECT_EQ on a ZipError also checks the inflate step and its
// value, not only the failure.
bool operator==(const ZipError& a, const ZipError& b) {
  return a.failure == b.failure && a.step == b.step && a.value == b.value;
}
// Lets gtest print a mismatched ZipError, with the enums shown as their int values.
void PrintTo(const ZipError& e, std::ostream* os) {
  *os << "{failure " << static_cast<int>(e.failure) << ", step " << static_cast<int>(e.step) << ", value "
      << e.value << "}";
}

namespace {

using test::Bytes;
using test::TempDir;

using Built = test::BuiltArchive;
using test::buildArchive;
using test::crcOf;
using test::oneMember;
using test::put16;
using test::put32;

const Bytes& kImage = test::smallImage();
const Bytes& kLarge = test::largeImage();

// A real disk and a temporary folder; the archive under test is "a.zip".
class ZipReader : public ::testing::Test {
 protected:
  TempDir dir;
  RealDisk disk{dir.path() + "/"};
  const std::string path = dir / "a.zip";

  void write(const Bytes& b) { test::writeFile(path, b); }
};

using Members = std::vector<std::pair<std::string, Bytes>>;

// Reads every entry and member; checks them against the files that made
// the archive. Every step succeeds.
void expectMembers(Disk& disk, const std::string& path, const Members& expected) {
  // Passing each member's exact size as the capacity means the extra guard byte in `out` must stay
  // 0xA5.
  test::FileZip a;
  ASSERT_TRUE(a.open(disk, path).ok());
  ZipEntry e;
  ZipError error;
  for (const auto& [name, data] : expected) {
    ASSERT_TRUE(a.nextEntry(e, error)) << name;
    EXPECT_TRUE(error.ok()) << name;
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(e.nameLength, name.size());
    EXPECT_EQ(e.crc32, crcOf(data)) << name;
    EXPECT_EQ(e.uncompressedSize, data.size()) << name;
    Bytes out(data.size() + 1, 0xA5);
    // Empty members are not read, because readMember returns ReadData for an empty stored member;
    // only the untouched guard byte is checked for them.
    if (!data.empty()) {
      EXPECT_TRUE(a.readMember(e, out.data(), data.size()).ok()) << name;
      EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << name;
    }
    EXPECT_EQ(out.back(), 0xA5) << name;
  }
  // Once the listed members are consumed, the end must be stable: a second call also returns false
  // with an ok error.
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_FALSE(a.nextEntry(e, error));
    EXPECT_TRUE(error.ok());
  }
}

// Asks the shell through `command -v`; std::system returns 0 only when the tool is found.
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
    Members members;
    // Covers the case where zip writes to a pipe and cannot seek back, or is given -fd.
    bool descriptors = false;  // sizes and CRC follow the data (flag 8)
  };
  // The python3 comment of 3000 bytes puts the end record 3022 bytes before the end of the file.
  // The search window therefore grows from 1024 to 2048 to 4096 before it holds the record.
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
  const std::string out = dir / "out.zip";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // GTEST_SKIP ends the whole test, so any cases before the missing tool have already been
    // checked.
    if (!haveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    // zip adds to an existing archive, so any output from the previous case is removed first.
    std::remove(out.c_str());
    ASSERT_EQ(std::system(("cd " + dir.path() + " && " + c.command).c_str()), 0);
    expectMembers(disk, out, c.members);
    test::FileZip a;
    ASSERT_TRUE(a.open(disk, out).ok());
    ZipEntry e;
    ZipError error;
    ASSERT_TRUE(a.nextEntry(e, error));
    // Only the first entry's flag bit 3 is compared with the case's expectation.
    EXPECT_EQ((e.flags & 8) != 0, c.descriptors);
  }
}

TEST_F(ZipReader, StreamedStdinMemberNeedsVersion45) {
  // Info-ZIP marks a member of unknown length (read from a pipe) as needing
  // version 4.5; such a deflated member is refused.
  if (!haveTool("zip")) GTEST_SKIP() << "zip is not installed";
  test::writeFile(dir / "small.gg", kImage);
  ASSERT_EQ(std::system(("cd " + dir.path() + " && zip -q - - < small.gg | cat > a.zip").c_str()), 0);
  test::FileZip a;
  ASSERT_TRUE(a.open(disk, path).ok());
  ZipEntry e;
  ZipError error;
  ASSERT_TRUE(a.nextEntry(e, error));
  // Some zip builds may not mark the member above 2.0; in that case the refusal cannot be tested.
  if (e.versionNeeded <= 20) GTEST_SKIP() << "this zip writes version " << int{e.versionNeeded};
  Bytes out(kImage.size());
  const ZipError result = a.readMember(e, out.data(), out.size());
  // seekMemberData refuses the member before any data is read, and VersionTooNew falls in the
  // Unsupported class.
  EXPECT_EQ(result, ZipError{ZipFailure::VersionTooNew});
  EXPECT_EQ(result.resultClass(), ZipResultClass::Unsupported);
}

// Every damaged archive fails at its step with its error (and a failed read
// with its result class); nothing is written past the member's size, a
// failed open leaves nothing open and a failed entry ends the walk.
TEST(ZipFailures, EveryDamageGivesItsError) {
  for (const test::DamagedArchive& c : test::damagedArchives()) {
    SCOPED_TRACE(c.label);
    TempDir d;
    test::FaultyDisk disk(d.path() + "/");
    disk.faults = c.faults;
    const std::string path = d / "a.zip";
    // Rows without bytes write no file, so the open sees only what the faulty disk reports.
    if (c.bytes) {
      disk.bytes = c.bytes();
      test::writeFile(path, disk.bytes);
    }
    test::FileZip a;
    const ZipError opened = a.open(disk, path);
    if (c.stage == test::ZipStage::Open) {
      EXPECT_EQ(opened, c.error);
      // A failed open clears the directory, and isOpen tests exactly that.
      EXPECT_FALSE(a.isOpen());
      continue;
    }
    ASSERT_TRUE(opened.ok());
    ZipEntry e;
    ZipError error;
    // Skips the entriesBefore intact entries to reach the damaged one.
    for (int i = 0; i < c.entriesBefore; ++i) ASSERT_TRUE(a.nextEntry(e, error));
    const bool got = a.nextEntry(e, error);
    if (c.stage == test::ZipStage::Next) {
      EXPECT_FALSE(got);
      EXPECT_EQ(error, c.error);
      // After a damaged entry the cursor is parked at the directory's end, so the next call
      // returns false with an ok error.
      EXPECT_FALSE(a.nextEntry(e, error));
      EXPECT_TRUE(error.ok()) << "the walk ends at a damaged entry";
      continue;
    }
    ASSERT_TRUE(got);
    ASSERT_TRUE(error.ok());
    const size_t size = e.uncompressedSize;
    Bytes buffer(size + 64, 0xA5);
    // The capacity is the declared size; the 64 guard bytes behind it must all stay 0xA5, whatever
    // the damage.
    const ZipError read = a.readMember(e, buffer.data(), size);
    EXPECT_EQ(read, c.error);
    EXPECT_EQ(read.resultClass(), c.result);
    for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << "written past " << size;
  }
}

// Streamed piece by piece, a member gives the bytes a whole read gives, and
// never more than its declared size, whole or damaged; a sink can stop it.
TEST(ZipStream, GivesWhatAWholeReadGives) {
  std::vector<test::DamagedArchive> cases = test::damagedArchives();
  for (const test::DamagedArchive& c : cases) {
    // Only read-stage rows whose bytes stand alone are used here, because a RealDisk applies no
    // faults.
    if (c.stage != test::ZipStage::Read || !c.bytes || c.faults.any()) continue;
    SCOPED_TRACE(c.label);
    TempDir d;
    RealDisk disk(d.path() + "/");
    test::writeFile(d / "a.zip", c.bytes());
    test::FileZip a;
    ASSERT_TRUE(a.open(disk, d / "a.zip").ok());
    ZipEntry e;
    ZipError error;
    // Using <= rather than < also takes the damaged entry itself.
    for (int i = 0; i <= c.entriesBefore; ++i) ASSERT_TRUE(a.nextEntry(e, error));
    Bytes whole(e.uncompressedSize + 1);
    const ZipError read = a.readMember(e, whole.data(), e.uncompressedSize);
    Bytes streamed;
    const ZipError stream = a.streamMember(e, [&](const uint8_t* p, size_t n) {
      EXPECT_LE(n, ZipArchive::kStreamPiece);
      streamed.insert(streamed.end(), p, p + n);
      return true;
    });
    // Even for damaged data, inflateToSink's one byte of spare room catches a stream that runs
    // long before it reaches the sink.
    EXPECT_LE(streamed.size(), e.uncompressedSize);
    if (read.ok()) {
      EXPECT_TRUE(stream.ok());
      EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), whole.begin()));
      EXPECT_EQ(streamed.size(), e.uncompressedSize);
    }
  }
  // The values rise by one about every 143 bytes, so the data deflates well. Its 300000 bytes span
  // five pieces of at most 65536 bytes: four full pieces and one of 37856 when stored.
  Bytes big(300000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 / 1000);
  for (uint16_t method : {0, 8}) {
    TempDir d;
    RealDisk disk(d.path() + "/");
    test::writeFile(d / "a.zip", buildArchive({{"big.dat", big, method}}).bytes);
    test::FileZip a;
    ASSERT_TRUE(a.open(disk, d / "a.zip").ok());
    ZipEntry e;
    ZipError error;
    ASSERT_TRUE(a.nextEntry(e, error));
    Bytes streamed;
    EXPECT_TRUE(a.streamMember(e, [&](const uint8_t* p, size_t n) {
                  streamed.insert(streamed.end(), p, p + n);
                  return true;
                }).ok());
    EXPECT_EQ(streamed, big);
    int pieces = 0;
    // The sink returns true for the first piece (1 < 2) and false for the second (2 < 2), so the
    // read stops with Silent after exactly two calls.
    EXPECT_EQ(a.streamMember(e, [&](const uint8_t*, size_t) { return ++pieces < 2; }).failure, ZipFailure::Silent);
    EXPECT_EQ(pieces, 2);
  }
}

TEST_F(ZipReader, FindsTheEndRecordBehindLongComments) {
  // With 1002 bytes, record plus comment is exactly 1024 bytes and fits the first window; 1003
  // bytes needs the 2048 window; 65535 is the largest comment the 16-bit length allows.
  for (size_t length : {0u, 1002u, 1003u, 5000u, 65535u}) {
    SCOPED_TRACE(length);
    const Built z = buildArchive({{"game.gg", kImage, 8}}, std::string(length, 'c'));
    write(z.bytes);
    test::FileZip a;
    ASSERT_TRUE(a.open(disk, path).ok());
    // The record at z.end, with the comment running to the end of the file.
    const ZipEndRecord& r = a.endRecord();
    EXPECT_EQ(a.length(), z.bytes.size());
    EXPECT_EQ(r.signature, 0x06054b50u);
    EXPECT_EQ(r.commentLength, length);
    // The 22-byte record and its comment run exactly to the end of the file.
    EXPECT_EQ(z.end + 22 + length, z.bytes.size());
    EXPECT_EQ(r.totalEntries, 1);
    EXPECT_EQ(r.directoryOffset, z.directory);
    EXPECT_EQ(r.directorySize, z.end - z.directory);
    expectMembers(disk, path, {{"game.gg", kImage}});
  }
}

TEST_F(ZipReader, TakesTheSignatureNearestTheEndOfTheSmallestWindow) {
  // A second end record that claims another disk: refused when it is taken.
  std::string fake = "PK\x05\x06";
  // The disk fields give thisDisk 1 and directoryDisk 0, and the directory size and offset are
  // zero. If this record is taken, open fails with SpansDisks.
  fake += std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8) + std::string(10, '\0');
  const Bytes fakeBytes(fake.begin(), fake.end());
  Bytes dataWithFake = kImage;
  // The fake goes 30 bytes before the end of the stored data, which is farther from the file's end
  // than the real record, so the real one is met first.
  std::copy(fakeBytes.begin(), fakeBytes.end(), dataWithFake.end() - 30);
  struct Case {
    const char* label;
    Built archive;
    bool fakeTaken;
  };
  // Scanning backward from the end, a fake in the comment is found first. This holds even past 1
  // KiB, because the 2048 window holds both records. Sixteen lines
  const std::vector<Case> cases = {
      {"in the comment", buildArchive({{"game.gg", kImage, 0}}, "xx" + fake + "yy"), true},
      {"in the comment, beyond 1 KiB", buildArchive({{"game.gg", kImage, 0}}, fake + std::string(2000, 'y')),
       true},
      {"in the last 21 bytes", buildArchive({{"game.gg", kImage, 0}}, "x" + fake.substr(0, 21)), false},
      {"in member data", buildArchive({{"game.gg", dataWithFake, 0}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write(c.archive.bytes);
    test::FileZip a;
    const ZipError opened = a.open(disk, path);
    if (c.fakeTaken) {
      EXPECT_EQ(opened, ZipError{ZipFailure::SpansDisks});
    } else {
      EXPECT_TRUE(opened.ok());
      EXPECT_EQ(a.endRecord().directoryOffset, c.archive.directory);
    }
  }
}

TEST_F(ZipReader, ReturnsOddEntriesAndStopsAtOnesRunningPastTheEnd) {
  // The third entry's extra length of 500 reaches past the directory; nextEntry checks only the
  // name, so the entry is still returned.
  Built z = buildArchive({{"", kImage, 0}, {"sub/", {}, 0}, {"game.gg", kImage, 8}});
  put16(z.bytes, z.central[2] + 30, 500);  // extra field past the directory
  write(z.bytes);
  test::FileZip a;
  ASSERT_TRUE(a.open(disk, path).ok());
  std::vector<std::string> names;
  ZipEntry e;
  ZipError error;
  while (a.nextEntry(e, error)) names.push_back(e.name);
  EXPECT_TRUE(error.ok());
  EXPECT_EQ(names, (std::vector<std::string>{"", "sub/", "game.gg"}));
  EXPECT_FALSE(a.nextEntry(e, error));
  EXPECT_TRUE(error.ok());
}

TEST_F(ZipReader, RewindWalksTheDirectoryAgain) {
  // Once at the end, after a damaged entry, and part of the way through.
  Built z = buildArchive({{"a.gg", kImage, 0}, {"b.gg", kImage, 8}, {"c.txt", {}, 0}});
  write(z.bytes);
  test::FileZip a;
  ASSERT_TRUE(a.open(disk, path).ok());
  auto walk = [&] {
    std::vector<std::string> names;
    ZipEntry e;
    ZipError error;
    while (a.nextEntry(e, error)) names.push_back(e.name);
    EXPECT_TRUE(error.ok());
    return names;
  };
  const std::vector<std::string> all = {"a.gg", "b.gg", "c.txt"};
  EXPECT_EQ(walk(), all);
  a.rewind();
  EXPECT_EQ(walk(), all);
  a.rewind();
  ZipEntry e;
  ZipError error;
  ASSERT_TRUE(a.nextEntry(e, error));
  ASSERT_TRUE(a.nextEntry(e, error));
  EXPECT_EQ(e.name, "b.gg");
  a.rewind();
  EXPECT_EQ(walk(), all);
  // The member read between walks changes nothing.
  a.rewind();
  ASSERT_TRUE(a.nextEntry(e, error));
  Bytes out(kImage.size());
  // The member read moves only the read position, not the directory cursor.
  EXPECT_TRUE(a.readMember(e, out.data(), out.size()).ok());
  a.rewind();
  EXPECT_EQ(walk(), all);

  // The name length of 200 makes the second entry fail its bounds check with NameLength.
  put16(z.bytes, z.central[1] + 28, 200);  // b.gg's name runs past the directory
  write(z.bytes);
  // open resets the archive before it reads the new bytes, so the same object can be reopened.
  ASSERT_TRUE(a.open(disk, path).ok());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(a.nextEntry(e, error));
    EXPECT_EQ(e.name, "a.gg");
    EXPECT_FALSE(a.nextEntry(e, error));
    EXPECT_EQ(error, ZipError{ZipFailure::NameLength});
    // rewind clears the parked cursor, so each pass meets the same damaged entry again.
    a.rewind();
  }
}

TEST_F(ZipReader, ReadsMembersByTheirLocalHeaderLengths) {
  // The local header carries an extra field the directory does not; the
  // data descriptor and encryption flags change nothing.
  Built z = oneMember(8, kLarge);
  const size_t extra = 5;
  // Inserts 5 bytes after the 30-byte local header and the 7-byte name, so the data is found only
  // through the local header's own lengths.
  z.bytes.insert(z.bytes.begin() + static_cast<long>(z.local[0] + 30 + 7), extra, 'e');
  put16(z.bytes, z.local[0] + 28, extra);
  // Everything after the insert shifts by `extra`. Here the directory's flags are set to 0x0009,
  // and the end record's directory offset is moved to match.
  put16(z.bytes, z.central[0] + extra + 8, 0x0009);
  put32(z.bytes, z.end + extra + 16, static_cast<uint32_t>(z.directory + extra));
  write(z.bytes);
  expectMembers(disk, path, {{"game.gg", kLarge}});
}

TEST_F(ZipReader, StoredMemberIgnoresVersionAndSystem) {
  Built z = oneMember(0);
  // versionNeeded 45, systemNeeded 3 and startDisk 7 are checked only for deflated members, so the
  // stored member still reads.
  z.bytes[z.central[0] + 6] = 45;
  z.bytes[z.central[0] + 7] = 3;
  put16(z.bytes, z.central[0] + 34, 7);
  write(z.bytes);
  expectMembers(disk, path, {{"game.gg", kImage}});
}

// The faster inflate checks the data against the directory's CRC-32, and
// says so; a stored member, zlib's reference path and a member whose CRC is
// wrong (inflated by zlib, which checks nothing) are not checked.
TEST_F(ZipReader, TellsWhetherTheCrcWasChecked) {
  // Only a build with the faster inflate can report a checked CRC.
  const bool fast = fastInflateName() != nullptr;
  Built wrong = oneMember(8);
  put32(wrong.bytes, wrong.central[0] + 16, crcOf(kImage) ^ 1);
  struct Case {
    const char* label;
    Bytes archive;
    bool reference;
    bool checked;
  };
  const Case cases[] = {
      {"deflated", oneMember(8).bytes, false, fast},
      {"deflated, reference path", oneMember(8).bytes, true, false},
      {"stored", oneMember(0).bytes, false, false},
      {"deflated, wrong directory CRC", wrong.bytes, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write(c.archive);
    test::FileZip a;
    a.referenceInflate = c.reference;
    ASSERT_TRUE(a.open(disk, path).ok());
    ZipEntry e;
    ZipError error;
    ASSERT_TRUE(a.nextEntry(e, error));
    Bytes out(kImage.size());
    ASSERT_TRUE(a.readMember(e, out.data(), out.size()).ok());
    EXPECT_EQ(out, kImage);
    EXPECT_EQ(a.crcChecked(), c.checked);
  }
}

TEST_F(ZipReader, RefusesAMemberLargerThanTheBufferWithoutReading) {
  for (uint16_t method : {0, 8}) {
    SCOPED_TRACE(method);
    write(oneMember(method).bytes);
    test::FileZip a;
    ASSERT_TRUE(a.open(disk, path).ok());
    ZipEntry e;
    ZipError error;
    ASSERT_TRUE(a.nextEntry(e, error));
    Bytes buffer(kImage.size(), 0xA5);
    // One byte too little capacity fails before any seek or read, so the whole buffer stays 0xA5.
    // The failure counts as BadData.
    const ZipError result = a.readMember(e, buffer.data(), kImage.size() - 1);
    EXPECT_EQ(result, ZipError{ZipFailure::MemberTooLarge});  // nothing to report
    EXPECT_EQ(result.resultClass(), ZipResultClass::BadData);
    EXPECT_EQ(buffer, Bytes(kImage.size(), 0xA5));
  }
}

}  // namespace
}  // namespace zarn
