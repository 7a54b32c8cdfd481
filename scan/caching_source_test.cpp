#include "scan/caching_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/disk.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"
#include "zip/test_damaged_archives.h"
#include "zip/test_walk.h"

namespace zarn {
namespace {

using test::Bytes;

// A source below that counts the reads that reach it.
class Counted : public ByteSource {
 public:
  explicit Counted(ByteSource& below) : below_(below) {}
  uint64_t length() const override { return below_.length(); }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    ++reads;
    return below_.readAt(offset, buffer, count);
  }
  bool reaches(uint64_t offset) override { return below_.reaches(offset); }
  int reads = 0;

 private:
  ByteSource& below_;
};

// Reads it kept are answered whole from memory, short ones at the end
// included; any other read goes below and is kept too.
TEST(CachingSource, AnswersTheReadsItKept) {
  std::string bytes(5000, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  MemorySource memory(bytes);
  Counted below(memory);
  CachingSource cache;
  cache.reset(&below);
  EXPECT_EQ(cache.length(), 5000u);
  char b[2000];
  EXPECT_EQ(cache.readAt(1000, b, 1000), 1000u);
  EXPECT_EQ(cache.readAt(4500, b, 1000), 500u);  // short: the end
  EXPECT_EQ(below.reads, 2);
  struct Case {
    uint64_t offset, count, got;
    bool kept;
  };
  const Case cases[] = {
      {1000, 1000, 1000, true}, {1200, 300, 300, true},  {1999, 1, 1, true},   {4500, 1000, 500, true},
      {4700, 50, 50, true},     {5000, 10, 0, true},     {900, 200, 200, false}, {1500, 600, 600, false},
  };
  for (const Case& c : cases) {
    const int before = below.reads;
    EXPECT_EQ(cache.readAt(c.offset, b, c.count), c.got) << c.offset;
    EXPECT_EQ(std::string(b, c.got), bytes.substr(c.offset, c.got)) << c.offset;
    EXPECT_EQ(below.reads, before + (c.kept ? 0 : 1)) << c.offset;
  }
  cache.keepReads(false);  // from here on, reads pass through unkept
  EXPECT_EQ(cache.readAt(100, b, 50), 50u);
  const int passed = below.reads;
  EXPECT_EQ(cache.readAt(100, b, 50), 50u);
  EXPECT_EQ(below.reads, passed + 1);
  EXPECT_EQ(cache.readAt(1200, b, 300), 300u);  // kept before: still answered
  EXPECT_EQ(below.reads, passed + 1);
  cache.reset(nullptr);  // forgets what it kept
  EXPECT_EQ(cache.length(), 0u);
  EXPECT_EQ(cache.readAt(1000, b, 10), 0u);
}

// A walk of an archive through the cache, and a second walk served by it,
// see what a walk of the file sees, over the fuzz corpus and every damaged
// archive (the seeks a stream refuses included); the second walk reads
// nothing from the file.
TEST(CachingSource, WalksServedFromMemoryAgreeWithTheFile) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  test::FaultyDisk disk{dir.path() + "/"};
  const std::string path = dir / "a.zip";
  auto check = [&](const std::string& label) {
    const test::Walk reference = test::walkArchive(disk.openSource(path), true);
    SourceOpening file = disk.openSource(path);
    if (!file.ok()) return;
    Counted below(*file.source);
    CachingSource cache;
    cache.reset(&below);
    SourceOpening cached;
    cached.source.reset(new Counted(cache));  // the walk's own view of the cache
    EXPECT_EQ(test::walkArchive(cached, false), reference) << label;
    const int reads = below.reads;
    EXPECT_EQ(test::walkArchive(cached, false), reference) << label;
    EXPECT_EQ(below.reads, reads) << label;
  };
  for (const auto& f : fs::directory_iterator(fs::path(ZARN_SOURCE_DIR) / "zip" / "fuzz" / "corpus")) {
    test::writeFile(path, test::readFile(f.path().string()));
    check(f.path().filename().string());
  }
  for (const test::DamagedArchive& row : test::damagedArchives()) {
    if (!row.bytes) continue;
    disk.bytes = row.bytes();
    disk.faults = row.faults;
    test::writeFile(path, disk.bytes);
    check(row.label);
  }
}

}  // namespace
}  // namespace zarn
