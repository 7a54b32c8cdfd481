// The two ways a member is read agree: the whole-member read with the
// faster inflate, and the reference (zlib reading the source chunk by
// chunk). Over the fuzz corpus, the hand-damaged archives and every
// one-byte change and every cut of a deflated member, each step returns the
// same values, a member read that succeeds gives the same bytes, and no path
// writes past the declared size. (scan/caching_source_test.cpp holds a
// caching source to the same walks.)
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/disk.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"
#include "zip/test_damaged_archives.h"
#include "zip/test_walk.h"
#include "zip/zip.h"

namespace zarn {
namespace {

using test::Bytes;

// The reference walk and the whole-member walk over the file as `disk`
// serves it.
void expectPathsAgree(Disk& disk, const std::string& file, const std::string& label) {
  const test::Walk reference = test::walkArchive(disk.openSource(file), true);
  EXPECT_EQ(test::walkArchive(disk.openSource(file), false), reference) << label;
}

class ZipPaths : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FaultyDisk disk{dir.path() + "/"};
  const std::string path = dir / "a.zip";

  void check(const Bytes& bytes, const std::string& label) {
    test::writeFile(path, bytes);
    expectPathsAgree(disk, path, label);
  }
};

// Deflates well: runs, repeats and noise, as images have.
Bytes compressible(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d;
  while (d.size() < size) {
    const size_t run = 4 + rng() % 60;
    switch (rng() % 3) {
      case 0: d.insert(d.end(), run, static_cast<uint8_t>(rng())); break;
      case 1:
        for (size_t i = 0; i < run; ++i) d.push_back(static_cast<uint8_t>(rng()));
        break;
      default:
        if (d.size() > 300) {
          const size_t from = d.size() - 1 - rng() % 300;
          for (size_t i = 0; i < run; ++i) d.push_back(d[from + i]);
        }
    }
  }
  d.resize(size);
  return d;
}

TEST_F(ZipPaths, FuzzCorpus) {
  namespace fs = std::filesystem;
  size_t count = 0;
  for (const auto& f : fs::directory_iterator(fs::path(ZARN_SOURCE_DIR) / "zip" / "fuzz" / "corpus")) {
    const std::string bytes = test::readFile(f.path().string());
    check(Bytes(bytes.begin(), bytes.end()), f.path().filename().string());
    ++count;
  }
  EXPECT_GT(count, 0u);
}

TEST_F(ZipPaths, DamagedArchives) {
  for (const test::DamagedArchive& row : test::damagedArchives()) {
    if (!row.bytes) continue;
    disk.bytes = row.bytes();
    disk.faults = row.faults;
    check(disk.bytes, row.label);
  }
}

TEST_F(ZipPaths, EveryByteOfADeflatedMemberChanged) {
  const Bytes data = compressible(3000, 1);
  const test::BuiltArchive z = test::buildArchive({{"game.gg", data, 8}});
  const size_t start = z.local[0] + 30 + 7, end = z.directory;
  ASSERT_LT(end - start, data.size());  // really deflated
  for (size_t at = start; at < end; ++at)
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes b = z.bytes;
      b[at] ^= flip;
      check(b, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
    }
}

TEST_F(ZipPaths, EveryCutAndDeclaredSize) {
  const Bytes data = compressible(40000, 2);  // over several input chunks
  const test::BuiltArchive z = test::buildArchive({{"game.gg", data, 8}});
  const uint32_t packed = static_cast<uint32_t>(z.directory - (z.local[0] + 30 + 7));
  for (uint32_t size : {0u, 1u, 100u, 16383u, 16384u, 16385u, packed - 1, packed, packed + 1, packed + 5000}) {
    Bytes b = z.bytes;
    test::put32(b, z.central[0] + 20, size);
    check(b, "compressed size " + std::to_string(size));
  }
  for (uint32_t size : {1u, 39999u, 40001u, 65536u}) {
    Bytes b = z.bytes;
    test::put32(b, z.central[0] + 24, size);
    check(b, "uncompressed size " + std::to_string(size));
  }
  Bytes wrongCrc = z.bytes;
  test::put32(wrongCrc, z.central[0] + 16, test::crcOf(data) ^ 1);
  check(wrongCrc, "directory CRC wrong");
  for (size_t keep = z.directory - 3000; keep < z.bytes.size(); keep += 997) {
    Bytes cut(z.bytes.begin(), z.bytes.begin() + static_cast<long>(keep));
    Bytes tail(z.bytes.begin() + static_cast<long>(z.directory), z.bytes.end());
    cut.insert(cut.end(), tail.begin(), tail.end());
    test::put32(cut, cut.size() - 6, static_cast<uint32_t>(keep));
    check(cut, "member data cut at " + std::to_string(keep));
  }
}

}  // namespace
}  // namespace zarn
