#include "scan/bit_reverse_dump.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/bit_reverse.h"
#include "scan/listing.h"
#include "scan/processor.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

const std::string kEarlier = "an earlier, longer dump";

// A PC Engine image that only its bit-reversed copy identifies (the copy
// starts with the "!BM FORMAT!" banner), so the format check makes a copy.
std::vector<uint8_t> reversedOnlyImage() {
  std::vector<uint8_t> image(4096, 0x11);
  const std::string banner = "!BM FORMAT!";
  for (size_t i = 0; i < banner.size(); ++i) image[i] = reverseBits(static_cast<uint8_t>(banner[i]));
  return image;
}

std::string reversedText(const std::vector<uint8_t>& image) {
  std::string s;
  for (uint8_t b : image) s += static_cast<char>(reverseBits(b));
  return s;
}

TEST(BitReverseDump, ReplacesAnEarlierDump) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  test::writeFile(dir / kBitReverseDumpName, kEarlier);
  const uint8_t bytes[] = {0x80, 0x40, 0xC0};
  writeBitReverseDump(run.disk, bytes, sizeof bytes);
  EXPECT_EQ(test::readFile(dir / kBitReverseDumpName), std::string("\x80\x40\xC0", 3));
}

// A dump that cannot be written changes nothing for the caller.
TEST(BitReverseDump, UnwritableDumpIsPassedOver) {
  test::TempDir dir;
  test::TestRun run(dir.path());
  test::makeDir(dir / kBitReverseDumpName);  // a folder where the file should be
  const uint8_t byte = 0x01, reversed = 0x80;
  const ReversedCopy copy = bitReversedCopy(&byte, 1);
  ASSERT_TRUE(copy.bytes);
  writeBitReverseDump(run.disk, copy.bytes.get(), 1);
  EXPECT_EQ(copy.crc, static_cast<uint32_t>(::crc32(0, &reversed, 1)));
  EXPECT_EQ(test::listNames(dir.path()), std::vector<std::string>{kBitReverseDumpName});
  EXPECT_TRUE(test::listNames(dir / kBitReverseDumpName).empty());
}

// The format check's copy is dumped in scan runs without quiet only,
// replacing an earlier dump.
TEST(BitReverseDump, CheckCopyOnlyInScanRunsWithoutQuiet) {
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
  const std::vector<uint8_t> image = reversedOnlyImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scan << c.quiet << c.list << c.rename);
    test::TempDir dir;
    test::TestRun run(dir.path());
    run.useSystem(SystemType::PcEngine);
    run.opt.scanMode = c.scan;
    run.opt.quietMode = c.quiet;
    run.opt.listMode = c.list;
    run.opt.renameMode = c.rename;
    test::writeFile(dir / kBitReverseDumpName, kEarlier);
    ImageProcessor processor(run.opt, run.system, run.disk, run.console, run.buffers, nullptr);
    std::vector<uint8_t> placed = image;
    placed.resize(image.size() + kImageSlack, 0);
    Image taken;
    taken.name = "x.pce";
    taken.placeBytes(placed.data(), image.size());
    processor.process(taken);
    EXPECT_EQ(run.out.text(), "");  // the image passed the check
    EXPECT_EQ(test::readFile(dir / kBitReverseDumpName), c.written ? reversedText(image) : kEarlier);
  }
}

// The scan listing of a PC Engine image dumps its reversed copy too, unless
// quiet.
TEST(BitReverseDump, ListingCopyUnlessQuiet) {
  std::vector<uint8_t> view(8192 + kImageSlack, 0);
  for (size_t i = 0; i < 8192; ++i) view[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> image(view.begin(), view.begin() + 8192);
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    test::TempDir dir;
    test::TestRun run(dir.path());
    run.useSystem(SystemType::PcEngine);
    run.opt.scanMode = true;
    run.opt.quietMode = quiet;
    test::writeFile(dir / kBitReverseDumpName, kEarlier);
    ScanListing listing(run.opt, run.system, run.db, run.disk, run.console, run.scanLog);
    Image shown;
    shown.name = "x.pce";
    shown.length = 8192;
    shown.view = view.data();
    Identity id;
    id.crc = 0x12345678;
    id.crcText = "12345678";
    listing.handleImage(shown, id);
    EXPECT_EQ(test::readFile(dir / kBitReverseDumpName), quiet ? kEarlier : reversedText(image));
  }
}

}  // namespace
}  // namespace zarn
