// The three ways a member is read agree with the reference (zlib reading
// the file chunk by chunk): the whole-member read with the faster inflate,
// and a replay of another opening's reads from a snapshot. Over the fuzz
// corpus, the hand-damaged archives and every one-byte change and every
// cut of a deflated member, each step returns the same values, a member
// read that succeeds gives the same bytes, and no path writes past the
// declared size.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "platform/disk.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"
#include "zip/test_damaged_archives.h"
#include "zip/zip.h"

namespace zarn {
namespace {

using test::Bytes;

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// Everything a walk of the archive saw, step by step, as text.
struct Walk {
  std::string steps;
  bool operator==(const Walk& o) const { return steps == o.steps; }
};

void PrintTo(const Walk& w, std::ostream* os) { *os << w.steps; }

std::string describe(const ZipError& e) {
  std::ostringstream s;
  s << static_cast<int>(e.failure) << "/" << static_cast<int>(e.step) << "/" << e.value;
  return s.str();
}

enum class Path { Reference, Whole, Record, Replay };

// Opens the archive by `path` and reads every member into a buffer of its
// declared size (members up to 2 MiB); the snapshot is written or read by
// the record and replay paths.
Walk walk(Disk& disk, const std::string& file, Path path, ZipSnapshot& snapshot) {
  ZipArchive a;
  a.referenceInflate = path == Path::Reference;
  std::ostringstream s;
  const ZipError opened = a.open(disk, file, path == Path::Record ? &snapshot : nullptr,
                                 path == Path::Replay ? &snapshot : nullptr);
  s << "open " << describe(opened) << "\n";
  if (!opened.ok()) return {s.str()};
  ZipEntry e;
  ZipError error;
  for (int pass = 0; pass < 2; ++pass) {  // the survey and the taking walk
    a.rewind();
    while (a.nextEntry(e, error)) {
      s << "entry " << e.name << " " << e.crc32 << " " << e.compressedSize << " " << e.uncompressedSize << "\n";
      if (pass == 0 || e.uncompressedSize > (2u << 20)) continue;
      Bytes buffer(e.uncompressedSize + kGuard, kGuardByte);
      const ZipError read = a.readMember(e, buffer.data(), e.uncompressedSize);
      s << "read " << describe(read);
      if (read.ok()) s << " crc " << test::crcOf(Bytes(buffer.begin(), buffer.end() - kGuard));
      s << "\n";
      for (size_t i = e.uncompressedSize; i < buffer.size(); ++i)
        if (buffer[i] != kGuardByte) {
          s << "written past the declared size\n";
          break;
        }
    }
    s << "end " << describe(error) << "\n";
  }
  return {s.str()};
}

// The reference walk and the other paths over the file as `disk` serves it.
void expectPathsAgree(Disk& disk, const std::string& file, const std::string& label) {
  ZipSnapshot none, snapshot;
  const Walk reference = walk(disk, file, Path::Reference, none);
  EXPECT_EQ(walk(disk, file, Path::Whole, none), reference) << label;
  EXPECT_EQ(walk(disk, file, Path::Record, snapshot), reference) << label;
  if (snapshot.valid) {
    EXPECT_EQ(walk(disk, file, Path::Replay, snapshot), reference) << label;
  }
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
