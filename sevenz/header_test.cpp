// The header reader over hand-made headers: the counts, sizes and offsets
// a damaged or hostile header may claim.
#include "sevenz/header.h"

#include <gtest/gtest.h>

#include <optional>

#include "sevenz/test_sevenz.h"

namespace zarn {
namespace {

using test::Bytes;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes num(uint64_t v) { return test::sevenZipNumber(v); }
Bytes crcBytes(uint32_t crc) {
  Bytes b(4);
  test::put32(b, 0, crc);
  return b;
}

// A UTF-16LE name with its end.
Bytes name(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  return b + Bytes{0, 0};
}

// An archive: `packed` bytes after the signature header, then `header`.
Bytes archiveOf(const Bytes& packed, const Bytes& header) {
  Bytes a(32, 0);
  const uint8_t sig[8] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  std::copy(sig, sig + 8, a.begin());
  test::put64(a, 12, packed.size());
  test::put64(a, 20, header.size());
  test::put32(a, 28, test::zlibCrc(header));
  test::fixStartHeader(a);
  return a + packed + header;
}

// Streams info of one folder of one Copy coder over `size` bytes at
// pack position `packPos`, with the folder's CRC when `crc` is given;
// `subStreams` goes before the end.
Bytes copyStreams(uint64_t packPos, uint64_t size, std::optional<uint32_t> crc, const Bytes& subStreams = {}) {
  const Bytes digest = crc ? Bytes{0x0A, 0x01} + crcBytes(*crc) : Bytes{};
  return Bytes{0x06} + num(packPos) + num(1) + Bytes{0x09} + num(size) + Bytes{0x00} +  // pack info
         Bytes{0x07, 0x0B} + num(1) + Bytes{0x00} +                                   // one folder
         Bytes{0x01, 0x00} +                                                          // coder: Copy
         Bytes{0x0C} + num(size) + digest + Bytes{0x00} +                             // size, CRC
         subStreams + Bytes{0x00};
}

// A whole header: one stored file "a.gg" of `data`.
Bytes oneFileHeader(const Bytes& data) {
  const Bytes names = Bytes{0x00} + name(u"a.gg");
  return Bytes{0x01, 0x04} + copyStreams(0, data.size(), test::zlibCrc(data)) + Bytes{0x05} + num(1) +
         Bytes{0x11} + num(names.size()) + names + Bytes{0x00} + Bytes{0x00};
}

SevenZipError read(const Bytes& archive, SevenZipHeader& h) {
  MemorySource s = test::sourceOf(archive);
  return readSevenZipHeader(s, h);
}
SevenZipFailure failureOf(const Bytes& archive) {
  SevenZipHeader h;
  return read(archive, h).failure;
}

const Bytes kData = test::mixedImage(4096, 7);

TEST(SevenZipHeader, ReadsAHandMadeHeader) {
  SevenZipHeader h;
  ASSERT_TRUE(read(archiveOf(kData, oneFileHeader(kData)), h).ok());
  ASSERT_EQ(h.files.size(), 1u);
  EXPECT_EQ(h.files[0].name, "a.gg");
  EXPECT_EQ(h.files[0].size, kData.size());
  EXPECT_TRUE(h.files[0].hasCrc);
  EXPECT_EQ(h.files[0].crc32, test::zlibCrc(kData));
  ASSERT_EQ(h.folders.size(), 1u);
  EXPECT_EQ(h.folders[0].packOffset, 32u);
  EXPECT_EQ(h.folders[0].packSize, kData.size());
}

TEST(SevenZipHeader, NamesBecomeUtf8) {
  const Bytes names = Bytes{0x00} + name(u"\u00e9t\u00e9 \U0001F600.gg") + name(u"x\xD800y");
  const Bytes header = Bytes{0x01, 0x04} + copyStreams(0, kData.size(), 0) + Bytes{0x05} + num(2) +
                       Bytes{0x0E} + num(1) + Bytes{0x40} +  // the second file has no data
                       Bytes{0x11} + num(names.size()) + names + Bytes{0x00, 0x00};
  SevenZipHeader h;
  ASSERT_TRUE(read(archiveOf(kData, header), h).ok());
  ASSERT_EQ(h.files.size(), 2u);
  EXPECT_EQ(h.files[0].name, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.gg");
  EXPECT_EQ(h.files[1].name, "x\xEF\xBF\xBDy");  // a lone surrogate
  EXPECT_TRUE(h.files[1].isDirectory);
}

TEST(SevenZipHeader, PackedHeaderIsUnpacked) {
  // The header stored by the Copy method, described by an encoded header.
  const Bytes header = oneFileHeader(kData);
  const Bytes encoded = Bytes{0x17} + copyStreams(kData.size(), header.size(), test::zlibCrc(header));
  SevenZipHeader h;
  ASSERT_TRUE(read(archiveOf(kData + header, encoded), h).ok());
  EXPECT_TRUE(h.packedHeader);
  ASSERT_EQ(h.files.size(), 1u);
  EXPECT_EQ(h.files[0].crc32, test::zlibCrc(kData));

  Bytes wrong = Bytes{0x17} + copyStreams(kData.size(), header.size(), test::zlibCrc(header) ^ 1);
  EXPECT_EQ(failureOf(archiveOf(kData + header, wrong)), SevenZipFailure::HeaderCrc);
}

// An encoded header whose packed stream is itself.
Bytes selfPacked() {
  Bytes e = {0x17};
  for (int i = 0; i < 3; i++) e = Bytes{0x17} + copyStreams(0, e.size(), std::nullopt);
  return e;
}

TEST(SevenZipHeader, HostileClaimsAreRefused) {
  const Bytes h = oneFileHeader(kData);
  const uint32_t c = test::zlibCrc(kData);
  const Bytes names = Bytes{0x00} + name(u"a.gg");
  const Bytes files1 = Bytes{0x05} + num(1) + Bytes{0x11} + num(names.size()) + names + Bytes{0x00};
  auto withStreams = [&](const Bytes& streams) { return Bytes{0x01, 0x04} + streams + files1 + Bytes{0x00}; };
  const struct {
    const char* label;
    Bytes packed, header;
    SevenZipFailure failure;
  } cases[] = {
      {"a million files", kData,
       Bytes{0x01, 0x04} + copyStreams(0, kData.size(), c) + Bytes{0x05} + num(1000000) + Bytes{0x00, 0x00},
       SevenZipFailure::Header},
      {"more files than bytes left", kData,
       Bytes{0x01, 0x04} + copyStreams(0, kData.size(), c) + Bytes{0x05} + num(60000) + Bytes{0x00, 0x00},
       SevenZipFailure::Header},
      {"packed data past the header", kData, withStreams(copyStreams(1, kData.size(), c)), SevenZipFailure::Header},
      {"pack position overflows", kData, withStreams(copyStreams(~uint64_t{0} - 16, kData.size(), c)),
       SevenZipFailure::Header},
      {"a million pack streams", kData,
       Bytes{0x01, 0x04, 0x06} + num(0) + num(1000000) + Bytes{0x09, 0x00}, SevenZipFailure::Header},
      {"a number cut short", kData, Bytes{0x01, 0x04, 0x06, 0xFF, 0x01}, SevenZipFailure::Header},
      {"sizes of a folder's streams past its size", kData,
       withStreams(copyStreams(0, kData.size(), c, Bytes{0x08, 0x0D} + num(2) + Bytes{0x09} + num(kData.size() + 1) +
                                                      Bytes{0x00})),
       SevenZipFailure::Header},
      {"more stream sizes than bytes left", kData,
       withStreams(copyStreams(0, kData.size(), c, Bytes{0x08, 0x0D} + num(60000) + Bytes{0x09, 0x01, 0x00})),
       SevenZipFailure::Header},
      {"encoded header past its place", kData, Bytes{0x17} + copyStreams(0, kData.size() + 1, 0),
       SevenZipFailure::Header},
      {"header inside its own header", selfPacked(), selfPacked(), SevenZipFailure::Header},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(failureOf(archiveOf(k.packed, k.header)), k.failure) << k.label;
  }
}

TEST(SevenZipHeader, PackedHeaderMethods) {
  const Bytes h = oneFileHeader(kData);
  // One coder with a method id and properties, over the header's bytes.
  auto encodedBy = [&](const Bytes& coder, uint64_t size = 0) {
    return Bytes{0x17, 0x06} + num(0) + num(1) + Bytes{0x09} + num(h.size()) + Bytes{0x00} + Bytes{0x07, 0x0B} +
           num(1) + Bytes{0x00} + coder + Bytes{0x0C} + num(size ? size : h.size()) + Bytes{0x00, 0x00};
  };
  const Bytes aes = {0x01, 0x24, 0x06, 0xF1, 0x07, 0x01, 0x00};
  const Bytes ppmd = {0x01, 0x23, 0x03, 0x04, 0x01, 0x05, 0x06, 0x00, 0x00, 0x00, 0x01};
  // LZMA, 1.5 GiB dictionary.
  const Bytes hugeLzma = {0x01, 0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x00, 0x60};
  const Bytes lzma = {0x01, 0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(failureOf(archiveOf(h, encodedBy(aes))), SevenZipFailure::EncryptedHeader);
  EXPECT_EQ(failureOf(archiveOf(h, encodedBy(ppmd))), SevenZipFailure::HeaderMethod);
  EXPECT_EQ(failureOf(archiveOf(h, encodedBy(hugeLzma))), SevenZipFailure::Limits);
  EXPECT_EQ(failureOf(archiveOf(h, encodedBy(lzma, uint64_t{4} << 30))), SevenZipFailure::HeaderTooLarge);
  // The header's bytes are no LZMA data.
  EXPECT_EQ(failureOf(archiveOf(h, encodedBy(lzma))), SevenZipFailure::HeaderDecode);
}

// Every header cut short and every header with one byte changed is read
// or refused; none is read past its end (AddressSanitizer watches).
TEST(SevenZipHeader, EveryCutAndChangeOfARealHeader) {
  // Made by the 7z tool (sevenz/fuzz/make_corpus.sh): a file, an empty
  // file and a folder, the header not packed.
  const Bytes archive = test::readBytes(std::string(ZARN_SOURCE_DIR) + "/sevenz/fuzz/corpus/plain_header.7z");
  ASSERT_GT(archive.size(), 32u);
  const size_t start = 32 + test::get64(archive, 12);
  const Bytes header(archive.begin() + start, archive.end());
  MemorySource source = test::sourceOf(archive);
  SevenZipHeader h;
  ASSERT_TRUE(parseSevenZipHeader(source, header, start, h).ok());
  ASSERT_EQ(h.files.size(), 4u);
  for (size_t n = 0; n < header.size(); n++) {
    const Bytes cut(header.begin(), header.begin() + n);
    EXPECT_FALSE(parseSevenZipHeader(source, cut, start, h).ok()) << n;
  }
  for (size_t i = 0; i < header.size(); i++) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = header;
      changed[i] ^= flip;
      parseSevenZipHeader(source, changed, start, h);
    }
  }
}

}  // namespace
}  // namespace zarn
