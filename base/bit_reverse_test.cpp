#include "scan/bit_reverse.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "tests/test_support.h"

namespace zarn {
namespace {

TEST(BitReverse, Bytes) {
  struct Case {
    uint8_t in, out;
  };
  for (Case c : {Case{0x01, 0x80}, Case{0x0F, 0xF0}, Case{0xA5, 0xA5}, Case{0x12, 0x48},
                 Case{0x00, 0x00}, Case{0xFF, 0xFF}})
    EXPECT_EQ(reverseBits(c.in), c.out) << int(c.in);
}

// The copy handed over holds every byte reversed, with zeros after it; the
// returned CRC is the copy's CRC.
TEST(BitReverse, CopyAndCrc) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  const std::vector<uint8_t> image = {0x01, 0x0F, 0xA5, 0x12, 0xF0, 0x80};
  std::unique_ptr<uint8_t[]> copy;
  uint32_t crc = bitReverseImage(run.ctx, image.data(), image.size(), false, &copy);
  ASSERT_TRUE(copy);
  const std::vector<uint8_t> want = {0x80, 0xF0, 0xA5, 0x48, 0x0F, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(copy.get(), copy.get() + want.size()), want);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(copy[want.size() + i], 0);
  EXPECT_EQ(crc, static_cast<uint32_t>(::crc32(0, want.data(), static_cast<uInt>(want.size()))));

  std::unique_ptr<uint8_t[]> none;
  EXPECT_EQ(bitReverseImage(run.ctx, image.data(), image.size(), true, &none), crc);
  EXPECT_FALSE(none);  // released: nothing handed over
}

// The dump file is written in scan runs without quiet only, replacing an
// earlier one.
TEST(BitReverse, DumpFileOnlyInScanRunsWithoutQuiet) {
  struct Case {
    bool scan, quiet, list, rename, written;
  };
  const Case cases[] = {
      {true, false, false, false, true},
      {true, true, false, false, false},
      {false, false, true, false, false},
      {false, false, false, true, false},
      {false, false, false, false, false},
  };
  const std::vector<uint8_t> image = {0x01, 0x02, 0x03};
  for (const Case& c : cases) {
    test::TempDir dir;
    test::TestRun run(dir.path());
    run.ctx.opt.scanMode = c.scan;
    run.ctx.opt.quietMode = c.quiet;
    run.ctx.opt.listMode = c.list;
    run.ctx.opt.renameMode = c.rename;
    test::writeFile(dir / kBitReverseDumpName, std::string("an earlier, longer dump"));
    bitReverseImage(run.ctx, image.data(), image.size(), true);
    EXPECT_EQ(test::readFile(dir / kBitReverseDumpName),
              c.written ? std::string("\x80\x40\xC0", 3) : std::string("an earlier, longer dump"))
        << c.scan << c.quiet << c.list << c.rename;
  }
}

// A dump that cannot be written changes nothing for the caller.
TEST(BitReverse, UnwritableDumpIsPassedOver) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  run.ctx.opt.scanMode = true;
  test::makeDir(dir / kBitReverseDumpName);  // a folder where the file should be
  const uint8_t byte = 0x01, reversed = 0x80;
  EXPECT_EQ(bitReverseImage(run.ctx, &byte, 1, true), static_cast<uint32_t>(::crc32(0, &reversed, 1)));
  EXPECT_EQ(test::listNames(dir.path()), std::vector<std::string>{kBitReverseDumpName});
}

}  // namespace
}  // namespace zarn
