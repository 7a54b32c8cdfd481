#include "scan/read_ahead_supply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/options.h"
#include "scan/test_fake_archive.h"
#include "scan/test_scan.h"
#include "tests/test_run.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

#if defined(ZARN_READ_AHEAD)
namespace zarn {
namespace {

using test::Bytes;

constexpr uint32_t kFunpak = 0xf85a8ce8;  // in the built-in table

// Counts what reaches the files: openings and reads of loose images, and
// reads through every source opened.
class CountingDisk : public RealDisk {
 public:
  std::atomic<int> looseReads{0}, sourceReads{0}, sources{0};
  uint64_t readUpTo(int handle, void* buffer, uint64_t length) override {
    ++looseReads;
    return RealDisk::readUpTo(handle, buffer, length);
  }
  SourceOpening openSource(const std::string& path) override {
    SourceOpening o = RealDisk::openSource(path);
    ++sources;
    if (o.ok()) o.source.reset(new Counted(std::move(o.source), sourceReads));
    return o;
  }

 private:
  class Counted : public ByteSource {
   public:
    Counted(std::unique_ptr<ByteSource> below, std::atomic<int>& reads) : below_(std::move(below)), reads_(reads) {}
    uint64_t length() const override { return below_->length(); }
    uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
      ++reads_;
      return below_->readAt(offset, buffer, count);
    }

   private:
    std::unique_ptr<ByteSource> below_;
    std::atomic<int>& reads_;
  };
};

// What the worker read of a file serves the intake at its turn: the bytes
// (and the CRC-32 taken of them, which goes on with the image), without
// another read of the file. What it did not read (a member known by its
// stated CRC outside a scan run) the intake does not read either.
TEST(Prefetched, ServesTheIntakeWhatItRead) {
  const Bytes loose = test::gameGearImage(65536, 3);
  const Bytes member = test::gameGearImage(32768, 4);
  struct Case {
    const char* label;
    const char* word;
    std::string name;
    Bytes file;
    const Bytes* image;  // handed on with its bytes; null: by its CRC
    int fakeReads;       // member reads of the fake format, worker included
  };
  const std::vector<Case> cases = {
      {"loose image", "scan", "a.gg", loose, &loose, 0},
      {"zip member, deflated", "scan", "a.zip", test::buildArchive({{"x.gg", member, 8}}).bytes, &member, 0},
      {"zip member, stored", "rename", "a.zip", test::buildArchive({{"x.gg", member, 0}}).bytes, &member, 0},
      {"fake member", "scan", "a.fake", test::fakeArchive({{"x.gg", member}}), &member, 1},
      {"fake member known by its CRC, rename", "rename", "a.fake",
       test::fakeArchive({{"x.gg", test::imageWithCrc(kFunpak, 32768)}}), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir d;
    test::TestRun run(d.path());
    run.opt = parseOptions({c.word}, run.system.type, run.out.stream());
    test::writeFile(d / c.name, c.file);
    CountingDisk disk;
    test::ImagesHandedOn handed;
    test::IntakeParts parts(run, &handed, &disk, test::withFakeFormat());
    test::FakeArchive::reads = 0;

    Prefetched item(disk);
    const DirEntry entry{c.name, EntryKind::File, false, c.file.size()};
    item.prepare(disk, parts.rules, entry);  // as the worker does
    const int looseReads = disk.looseReads, sourceReads = disk.sourceReads, sources = disk.sources;
    ASSERT_TRUE(run.buffers.image.prepare());
    parts.intake.intakeFile(entry, item);
    item.closeArchive();

    EXPECT_EQ(disk.looseReads, looseReads);
    EXPECT_EQ(disk.sourceReads, sourceReads);
    EXPECT_EQ(disk.sources, sources);
    EXPECT_EQ(test::FakeArchive::reads, c.fakeReads);
    ASSERT_EQ(handed.seen.size(), 1u);
    const Image& image = handed.seen[0].image;
    EXPECT_EQ(image.hasBytes(), c.image != nullptr);
    if (c.image) {
      EXPECT_EQ(handed.seen[0].bytes, *c.image);
      EXPECT_EQ(image.crcAsRead(), test::crcOf(*c.image));
    } else {
      EXPECT_EQ(image.archiveCrc, kFunpak);
    }
    EXPECT_EQ(run.out.text(), "");
  }
}

// The worker prints and counts nothing; what a damaged archive or a failed
// read gives, the intake tells at the file's turn, from what the worker
// read, exactly as when it reads the file itself.
TEST(Prefetched, FailuresAreToldAtTheTurnAsWithoutIt) {
  test::BuiltArchive bad = test::buildArchive({{"x.gg", test::gameGearImage(32768, 5), 8}, {"y.txt", Bytes(9), 0}});
  bad.bytes[bad.local[0] + 40] ^= 0xFF;
  test::put16(bad.bytes, bad.central[1] + 28, 500);
  Bytes cut = test::fakeArchive({{"x.gg", test::gameGearImage(32768, 6)}});
  cut.resize(cut.size() - 10);
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"bad.zip", bad.bytes}, {"broken.zip", Bytes(100, 'P')}, {"cut.fake", cut},
      {"list.zip", test::buildArchive({{"a.gg", test::imageWithCrc(kFunpak, 32768), 0}, {"b.gg", Bytes(9), 0}}).bytes}};
  for (const char* word : {"scan", "list"}) {
    std::string told[2];
    for (bool ahead : {false, true}) {
      test::TempDir d;
      test::TestRun run(d.path());
      run.opt = parseOptions({word}, run.system.type, run.out.stream());
      if (run.opt.listMode) run.opt.renameMode = true;
      ASSERT_TRUE(run.buffers.image.prepare());
      test::IntakeParts parts(run, nullptr, nullptr, test::withFakeFormat());
      for (const auto& [name, bytes] : files) {
        test::writeFile(d / name, bytes);
        const DirEntry entry{name, EntryKind::File, false, bytes.size()};
        Prefetched item(run.disk);
        if (ahead) {
          item.prepare(run.disk, parts.rules, entry);
          EXPECT_EQ(run.out.text(), told[ahead]) << "the worker told something of " << name;
          parts.intake.intakeFile(entry, item);
        } else {
          parts.bytes.reset(name);
          parts.intake.intakeFile(entry, parts.bytes);
        }
        told[ahead] = run.out.text();
      }
      run.zipLog.close();
      told[ahead] += test::readFile(d / "Zarn_ZIP.txt");
      for (int i = 0; i < run.db.size(); ++i) told[ahead] += std::to_string(run.db.tallies.haveCount[i]);
    }
    EXPECT_EQ(told[1], told[0]) << word;
    EXPECT_NE(told[0].find("Error in zipfile bad.zip"), std::string::npos);
  }
}

}  // namespace
}  // namespace zarn
#endif
