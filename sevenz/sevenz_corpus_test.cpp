// The 7z reader over the seed archives of the fuzzer (sevenz/fuzz/corpus,
// made by the 7z tool with sevenz/fuzz/make_corpus.sh): every method
// and filter decodes, and the decoded data has the CRC-32 the header states.
// These tests need no tool, so the Windows build runs them under Wine.
#include <gtest/gtest.h>

#include <map>

#include "sevenz/sevenz.h"
#include "sevenz/test_sevenz.h"

namespace zarn {
namespace {

using test::Bytes;

Bytes corpusFile(const std::string& name) {
  return test::readBytes(std::string(ZARN_SOURCE_DIR) + "/sevenz/fuzz/corpus/" + name + ".7z");
}

TEST(SevenZipCorpus, EveryMemberHasTheStatedCrc) {
  const std::map<std::string, size_t> entries = {
      {"lzma2", 1},     {"lzma", 2},     {"ppmd", 2},   {"bcj_lzma", 1}, {"bcj2", 2},
      {"delta", 1},     {"deflate", 1},  {"bzip2", 1},  {"copy", 2},     {"solid", 5},
      {"nonsolid", 3},  {"plain_header", 4},            {"empty", 0},
  };
  for (const auto& [name, count] : entries) {
    SCOPED_TRACE(name);
    const Bytes archive = corpusFile(name);
    ASSERT_FALSE(archive.empty());
    MemorySource source = test::sourceOf(archive);
    SevenZipArchive a;
    ASSERT_TRUE(a.open(source).ok());
    SevenZipEntry e;
    SevenZipError error;
    size_t seen = 0, crcs = 0;
    while (a.nextEntry(e, error)) {
      seen++;
      Bytes out(e.uncompressedSize);
      const SevenZipError read = a.readMember(e, out.data(), out.size());
#if defined(ZARN_SEVENZ_NO_BZIP2)
      if (name == "bzip2") {  // a build whose libarchive has no BZip2
        EXPECT_EQ(read.failure, SevenZipFailure::MethodUnsupported);
        continue;
      }
#endif
      ASSERT_TRUE(read.ok()) << e.name << ": " << static_cast<int>(read.failure) << " " << read.detail;
      EXPECT_EQ(e.hasCrc, e.uncompressedSize > 0) << e.name;
      if (e.hasCrc) {
        EXPECT_EQ(test::zlibCrc(out), e.crc32) << e.name;
        crcs++;
      }
    }
    EXPECT_TRUE(error.ok());
    EXPECT_EQ(seen, count);
    EXPECT_LE(crcs, count);
  }
}

}  // namespace
}  // namespace zarn
