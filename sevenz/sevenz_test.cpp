// The 7z reader over archives made by the 7z tool: every method and
// filter, solid and not, empty ones, encrypted ones, and damaged ones.
#include "sevenz/sevenz.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "sevenz/test_sevenz.h"
#include "tests/test_support.h"

namespace zarn {

// Lives in namespace zarn so EXPECT_EQ finds it by argument-dependent lookup; comparing with
// SevenZipError{} therefore also requires an empty detail.
bool operator==(const SevenZipError& a, const SevenZipError& b) {
  return a.failure == b.failure && a.detail == b.detail;
}
// googletest finds this by argument-dependent lookup to print a mismatched error, with the failure
// as its integer value.
void PrintTo(const SevenZipError& e, std::ostream* os) {
  *os << "{failure " << static_cast<int>(e.failure) << ", \"" << e.detail << "\"}";
}

namespace {

using test::Bytes;
using test::TempDir;

// A folder with images and the tool that packs them.
class SevenZip : public ::testing::Test {
 protected:
  TempDir dir;
  // Empty when no 7z tool is found; SetUp then fails the test instead of skipping it.
  std::string tool = test::sevenZipTool();
  // Name to content of each added file, what expectMembers checks decoded members against.
  std::map<std::string, Bytes> files;

  void SetUp() override {
    ASSERT_FALSE(tool.empty()) << "no 7z tool: tools/deps.sh test installs Debian's 7zip";
    // a.gg and b.gg are whole multiples of 64 KiB, the sizes after which seekLibrary drains
    // members instead of skipping them.
    add("a.gg", test::mixedImage(256 * 1024, 1));
    add("b.gg", test::mixedImage(128 * 1024, 2));
    add("c.gg", test::gameGearImage(64 * 1024, 3));
  }
  void add(const std::string& name, const Bytes& b) {
    files[name] = b;
    test::writeFile(dir / name, b);
  }
  // Runs the tool in the folder: "a -bd -y <archive> <options>".
  Bytes pack(const std::string& options) {
    // The 7z "a" command adds to an existing archive, so the old one is removed first to keep
    // members from an earlier pack out.
    std::remove((dir / "t.7z").c_str());
    const std::string cmd = "cd '" + dir.path() + "' && " + tool + " a -bd -y t.7z " + options + " >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return test::readBytes(dir / "t.7z");
  }
};

// Opens `archive`, reads every member and checks it against `files`; the
// header's CRC-32, zlib's of the original and the decoded bytes agree.
void expectMembers(const Bytes& archive, const std::map<std::string, Bytes>& files, size_t entries) {
  MemorySource source = test::sourceOf(archive);
  SevenZipArchive a;
  ASSERT_TRUE(a.open(source).ok());
  SevenZipEntry e;
  SevenZipError error;
  size_t seen = 0;
  while (a.nextEntry(e, error)) {
    seen++;
    // Directories have no entry in `files`; they are skipped but still counted in `seen`.
    if (e.isDirectory) {
      continue;
    }
    auto f = files.find(e.name);
    ASSERT_NE(f, files.end()) << e.name;
    EXPECT_EQ(e.uncompressedSize, f->second.size()) << e.name;
    // The header states a CRC exactly for files with data.
    EXPECT_EQ(e.hasCrc, !f->second.empty()) << e.name;
    if (e.hasCrc) {
      EXPECT_EQ(e.crc32, test::zlibCrc(f->second)) << e.name;
    }
    // Sixteen guard bytes of 0xA5 follow the member, while the capacity given is exactly its size;
    // the guard byte checked below must stay unchanged.
    Bytes out(e.uncompressedSize + 16, 0xA5);
    ASSERT_EQ(a.readMember(e, out.data(), e.uncompressedSize), SevenZipError{}) << e.name;
    EXPECT_TRUE(std::equal(f->second.begin(), f->second.end(), out.begin())) << e.name;
    EXPECT_EQ(out[e.uncompressedSize], 0xA5) << e.name;
  }
  EXPECT_TRUE(error.ok());
  // `seen` includes directories, so `entries` counts them too.
  EXPECT_EQ(seen, entries);
}

// Reads the members backwards, each twice, so that every read starts the
// library over and passes the members before it (sizes of whole 64 KiB
// among them). Returns the number of directories.
int expectEachAlone(const Bytes& archive, std::map<std::string, Bytes>& files) {
  MemorySource source = test::sourceOf(archive);
  SevenZipArchive a;
  EXPECT_TRUE(a.open(source).ok());
  std::vector<SevenZipEntry> entries;
  SevenZipEntry e;
  SevenZipError error;
  while (a.nextEntry(e, error)) entries.push_back(e);
  int directories = 0;
  // Going backwards, every read asks for an index below the reader's next member, so each one
  // recreates the reader and passes everything before it.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    directories += it->isDirectory;
    // Directories and empty files get a zero-size buffer, which readMember must accept without
    // decoding anything.
    Bytes out(it->uncompressedSize);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(a.readMember(*it, out.data(), out.size()), SevenZipError{}) << it->name;
      if (!it->isDirectory) {
        EXPECT_EQ(out, files[it->name]) << it->name;
      }
    }
  }
  // rewind only resets the cursor: the next entry is again index 0.
  a.rewind();
  EXPECT_TRUE(a.nextEntry(e, error));
  EXPECT_EQ(e.index, 0u);
  return directories;
}

TEST_F(SevenZip, ReadsEveryMethodAndFilter) {
  const struct {
    const char* label;
    const char* options;
  } cases[] = {
      {"LZMA2, packed header", "a.gg b.gg"},
      {"LZMA", "-m0=LZMA a.gg b.gg"},
      {"PPMd", "-m0=PPMd a.gg b.gg"},
      {"BCJ + LZMA", "-m0=BCJ -m1=LZMA a.gg b.gg"},
      {"BCJ + LZMA2", "-mf=BCJ a.gg b.gg"},
      {"BCJ2, three LZMA streams", "-m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3 a.gg b.gg"},
      {"BCJ2 as -mf makes it", "-mf=BCJ2 a.gg b.gg"},
      {"Delta + LZMA", "-mf=Delta:4 a.gg b.gg"},
      {"Deflate", "-m0=Deflate a.gg b.gg"},
      {"BZip2", "-m0=BZip2 a.gg b.gg"},
      {"Copy", "-mx0 a.gg b.gg"},
      {"plain header", "-mhc=off a.gg b.gg"},
      {"non-solid", "-ms=off a.gg b.gg c.gg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the non-solid case packs c.gg, so it alone expects three members.
    const size_t n = std::string(c.options).find("c.gg") != std::string::npos ? 3 : 2;
    expectMembers(pack(c.options), files, n);
  }
}

TEST_F(SevenZip, SolidArchiveWithFolderAndEmptyFile) {
  test::makeDir(dir / "sub");
  add("sub/d.gg", test::mixedImage(32 * 1024, 4));
  add("empty.gg", {});
  // Six members: a.gg, b.gg, c.gg, the directory sub, sub/d.gg and empty.gg.
  const Bytes archive = pack("-ms=on a.gg b.gg c.gg sub empty.gg");
  expectMembers(archive, files, 6);
  EXPECT_EQ(expectEachAlone(archive, files), 1);
  // Non-solid, each member has its own folder, so restarts pass earlier members without draining.
  EXPECT_EQ(expectEachAlone(pack("-ms=off a.gg b.gg c.gg"), files), 0);
}

TEST_F(SevenZip, EmptyArchiveHasNoMembers) {
  Bytes archive = pack("a.gg");
  // Deleting the only member leaves an archive with no members, which must open with no error and
  // list nothing.
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + tool + " d -bd t.7z a.gg >/dev/null").c_str()), 0);
  archive = test::readBytes(dir / "t.7z");
  MemorySource source = test::sourceOf(archive);
  SevenZipArchive a;
  ASSERT_EQ(a.open(source), SevenZipError{});
  SevenZipEntry e;
  SevenZipError error;
  EXPECT_FALSE(a.nextEntry(e, error));
  EXPECT_TRUE(error.ok());
}

TEST_F(SevenZip, EncryptedMembersAndHeadersAreRefused) {
  // With -p alone only the data is encrypted: the header still opens, so the name is visible while
  // reading fails Encrypted.
  const Bytes members = pack("-psecret a.gg");
  MemorySource source = test::sourceOf(members);
  SevenZipArchive a;
  ASSERT_TRUE(a.open(source).ok());
  SevenZipEntry e;
  SevenZipError error;
  ASSERT_TRUE(a.nextEntry(e, error));
  EXPECT_TRUE(e.encrypted);
  EXPECT_EQ(e.name, "a.gg");
  Bytes out(e.uncompressedSize);
  EXPECT_EQ(a.readMember(e, out.data(), out.size()).failure, SevenZipFailure::Encrypted);

  const Bytes header = pack("-psecret -mhe=on a.gg");
  MemorySource hidden = test::sourceOf(header);
  // The same archive object that was open shows that a failed open closes it.
  EXPECT_EQ(a.open(hidden).failure, SevenZipFailure::EncryptedHeader);
  EXPECT_FALSE(a.isOpen());
}

TEST_F(SevenZip, MemberLargerThanTheBufferIsNotRead) {
  MemorySource source = test::sourceOf(pack("a.gg"));
  SevenZipArchive a;
  ASSERT_TRUE(a.open(source).ok());
  SevenZipEntry e;
  SevenZipError error;
  ASSERT_TRUE(a.nextEntry(e, error));
  Bytes out(e.uncompressedSize, 0x5A);
  // Capacity one byte short fails, and the buffer, still all 0x5A, shows nothing was written.
  EXPECT_EQ(a.readMember(e, out.data(), out.size() - 1).failure, SevenZipFailure::MemberTooLarge);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A), static_cast<long>(out.size()));
}

// The failure of opening `archive`, or of reading its first member.
SevenZipError firstFailure(const Bytes& archive) {
  MemorySource source = test::sourceOf(archive);
  SevenZipArchive a;
  SevenZipError e = a.open(source);
  if (!e.ok()) return e;
  SevenZipEntry entry;
  // An archive with no members returns the ok error here.
  if (!a.nextEntry(entry, e)) return e;
  // The capacity passed includes 4096 guard bytes, so only the declared size, not the capacity,
  // keeps a decoder from writing into them.
  Bytes out(entry.uncompressedSize + 4096, 0xA5);
  e = a.readMember(entry, out.data(), out.size());
  // Whatever happened, nothing lies past the declared size.
  for (size_t i = entry.uncompressedSize; i < out.size(); i++) {
    // A None failure with a detail matches none of the failures the callers expect, so such a
    // write fails their checks.
    if (out[i] != 0xA5) return SevenZipError{SevenZipFailure::None, "wrote past the declared size"};
  }
  return e;
}

TEST_F(SevenZip, CutArchivesFailCleanly) {
  const Bytes whole = pack("-m0=LZMA a.gg");
  const struct {
    size_t length;
    SevenZipFailure failure;
  } cuts[] = {
      {0, SevenZipFailure::ShortFile},       {6, SevenZipFailure::ShortFile},
      {31, SevenZipFailure::ShortFile},      {32, SevenZipFailure::HeaderOffset},
      {1000, SevenZipFailure::HeaderOffset}, {whole.size() / 2, SevenZipFailure::HeaderOffset},
      {whole.size() - 1, SevenZipFailure::HeaderOffset},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(firstFailure(Bytes(whole.begin(), whole.begin() + c.length)).failure, c.failure) << c.length;
  }
}

TEST_F(SevenZip, DamagedArchivesFailCleanly) {
  const Bytes plain = pack("-mhc=off a.gg");
  const Bytes packed = pack("a.gg b.gg c.gg");  // the header of one member is left unpacked
  // The header starts 32 bytes in, plus the next-header offset stored at byte 12.
  const size_t header = 32 + test::get64(plain, 12);
  const uint32_t crc = test::zlibCrc(files["a.gg"]);
  Bytes crcBytes(4), otherCrc(4);
  test::put32(crcBytes, 0, crc);
  test::put32(otherCrc, 0, crc ^ 0x10000);
  const Bytes size = test::sevenZipNumber(256 * 1024);
  Bytes smaller = test::sevenZipNumber(200 * 1024);
  // The smaller size must encode to as many bytes as the real one, so the patched header keeps its
  // length.
  ASSERT_EQ(smaller.size(), size.size());

  struct Case {
    const char* label;
    Bytes archive;
    std::vector<SevenZipFailure> failures;  // any of them
  };
  std::vector<Case> cases;
  // Flips bit 0x40 of one byte, leaving every other byte as packed.
  auto changed = [](Bytes b, size_t at) {
    b[at] ^= 0x40;
    return b;
  };
  cases.push_back({"signature", changed(plain, 2), {SevenZipFailure::Signature}});
  // Byte 6 is the major version; 0 becomes 0x40.
  cases.push_back({"version", changed(plain, 6), {SevenZipFailure::VersionTooNew}});
  // Byte 20 is inside the stored next-header size, which the start header CRC covers.
  cases.push_back({"start header", changed(plain, 20), {SevenZipFailure::StartHeaderCrc}});
  cases.push_back({"plain header", changed(plain, header + 3), {SevenZipFailure::HeaderCrc}});
  const auto [packedAt, packedSize] = test::packedHeaderSpan(packed);
  ASSERT_GT(packedSize, 8u);
  // Damage inside the packed header shows either as a decode failure or as unpacked bytes that
  // fail the header CRC.
  cases.push_back({"packed header", changed(packed, packedAt + packedSize / 2),
                   {SevenZipFailure::HeaderDecode, SevenZipFailure::HeaderCrc}});
  cases.push_back({"member data", changed(plain, 32 + 5000),
                   {SevenZipFailure::Decode, SevenZipFailure::CrcMismatch}});
  {
    Bytes b = plain;
    // The header states a CRC with bit 16 flipped, while the data is intact.
    ASSERT_TRUE(test::patchHeader(b, crcBytes, otherCrc));
    cases.push_back({"wrong CRC", b, {SevenZipFailure::CrcMismatch}});
  }
  {
    Bytes b = plain;
    // An offset equal to the archive size puts the header 32 bytes past the end.
    test::put64(b, 12, b.size());
    test::fixStartHeader(b);
    cases.push_back({"header past the end", b, {SevenZipFailure::HeaderOffset}});
    // 32 plus this offset overflows 64 bits.
    test::put64(b, 12, ~uint64_t{0} - 8);
    test::fixStartHeader(b);
    cases.push_back({"header offset overflows", b, {SevenZipFailure::HeaderOffset}});
    b = plain;
    test::put64(b, 20, uint64_t{4} << 30);
    test::fixStartHeader(b);
    cases.push_back({"header claims gigabytes", b, {SevenZipFailure::HeaderOffset}});
  }
  {
    // The data decodes past the size the header now gives: decoding stops
    // there, and the data fails the CRC.
    Bytes b = plain;
    // 0x0C starts the unpack sizes, so this pattern finds the stated 256 KiB and replaces it with
    // 200 KiB.
    Bytes from = {0x0C}, to = {0x0C};
    from.insert(from.end(), size.begin(), size.end());
    to.insert(to.end(), smaller.begin(), smaller.end());
    ASSERT_TRUE(test::patchHeader(b, from, to));
    cases.push_back({"data past the declared size", b, {SevenZipFailure::CrcMismatch}});
  }
  for (const auto& c : cases) {
    const SevenZipError e = firstFailure(c.archive);
    EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), e.failure), c.failures.end())
        << c.label << ": failure " << static_cast<int>(e.failure) << " " << e.detail;
  }
}

TEST_F(SevenZip, DictionaryFarBeyondTheDataIsRefusedBeforeDecoding) {
  // The properties below hold this 256 KiB dictionary as the little-endian 0x40000 after the 0x5D
  // byte.
  Bytes b = pack("-m0=LZMA:d=256k -mhc=off a.gg");
  // The coder: id size 3 with properties, 03 01 01, 5 bytes of properties
  // (lc/lp/pb, dictionary size).
  const Bytes coder = {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x04, 0x00};
  Bytes huge = coder;
  // Writes the dictionary field, so the member must be refused by checkLimits before any reader
  // starts.
  test::put32(huge, 6, 0x60000000);  // 1.5 GiB
  ASSERT_TRUE(test::patchHeader(b, coder, huge));
  EXPECT_EQ(firstFailure(b).failure, SevenZipFailure::Limits);
}

TEST_F(SevenZip, UnknownMethodIsUnsupported) {
  Bytes b = pack("-m0=LZMA:d=256k -mhc=off a.gg");
  const Bytes coder = {0x23, 0x03, 0x01, 0x01};
  // Method id 03 01 01 becomes 03 01 7F, which decodable lists nowhere, giving detail "method
  // 3017F".
  const Bytes other = {0x23, 0x03, 0x01, 0x7F};
  ASSERT_TRUE(test::patchHeader(b, coder, other));
  const SevenZipError e = firstFailure(b);
  EXPECT_EQ(e.failure, SevenZipFailure::MethodUnsupported);
  EXPECT_EQ(e.detail, "method 3017F");
}

}  // namespace
}  // namespace zarn
