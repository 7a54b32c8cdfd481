// The parts together: a walk through the intake and processing to a
// handler, with the read-ahead as the file supply or every file read at its
// turn.
#include "scan/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "scan/listing.h"
#include "scan/read_ahead_supply.h"
#include "scan/test_fake_archive.h"
#include "tests/test_run.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn {
namespace {

using test::Bytes;
using test::makeDir;
using test::writeFile;

// Collects what the walk identified, in order.
struct Identified : ImageHandler {
  std::vector<std::pair<std::string, uint32_t>> images;
  std::string text;
  void handleImage(const Image& image, const Identity& id) override {
    images.push_back({image.name, id.crc});
    text += format("%s %lu %s %08lx %d\n", image.name.c_str(), static_cast<unsigned long>(image.length),
                   id.crcText.c_str(), static_cast<unsigned long>(id.second), image.fromArchive ? 1 : 0);
  }
};

// Many files of one length in a row, loose and archived, with and without a
// copier header, around sub-folders: each image is known by the CRC of its
// own bytes (the read-ahead reads files before their turn and takes their
// CRC on its thread; none may lend its bytes or CRC to another).
TEST(Scanner, EveryImageIdentifiedByItsOwnBytes) {
  test::TempDir d;
  std::vector<std::pair<std::string, uint32_t>> expected;
  auto image = [](uint32_t seed) { return test::gameGearImage(65536, seed); };
  auto add = [&](const std::string& folder, int i) {
    const std::string stem = "img " + std::string(i < 10 ? "0" : "") + std::to_string(i);
    const test::Bytes data = image(static_cast<uint32_t>(100 + i));
    switch (i % 4) {
      case 0:
        writeFile(d / (folder + stem + ".gg"), data);
        expected.push_back({stem + ".gg", test::crcOf(data)});
        break;
      case 1: {  // a copier header: the view starts after it
        test::Bytes headed(512 + data.size(), 0);
        std::copy(data.begin(), data.end(), headed.begin() + 512);
        writeFile(d / (folder + stem + ".gg"), headed);
        expected.push_back({stem + ".gg", test::crcOf(data)});
        break;
      }
      case 2:
        writeFile(d / (folder + stem + ".zip"), test::buildArchive({{"a.gg", data, 8}}).bytes);
        expected.push_back({stem + ".zip", test::crcOf(data)});
        break;
      default:
        writeFile(d / (folder + stem + ".zip"), test::buildArchive({{"a.gg", data, 0}}).bytes);
        expected.push_back({stem + ".zip", test::crcOf(data)});
    }
  };
  for (int i = 0; i < 12; ++i) add("", i);
  makeDir(d / "img 05 sub");
  for (int i = 20; i < 29; ++i) add("img 05 sub/", i);
  // The sub-folder sorts before "img 05.gg" (" " before ".").
  std::rotate(expected.begin() + 5, expected.begin() + 12, expected.end());
  test::TestRun run(d.path());
  run.opt.scanMode = true;
  run.opt.scanRecurse = true;
  Identified handler;
  Scanner scanner(run.opt, run.system, run.disk, run.console, run.db, run.config.extensionList, run.buffers,
                  run.zipLog, &handler);
  run.buffers.image.prepare();
  scanner.walk();
  EXPECT_EQ(handler.images, expected);
  EXPECT_EQ(run.err.text(), "");
}

// The parts of a walk, with the supply asked for.
struct Pipeline {
  Pipeline(test::TestRun& run, bool ahead, ImageHandler* handler)
      : rules(run.opt, run.system, run.db, run.config.extensionList, test::withFakeFormat()),
        processor(run.opt, run.system, run.disk, run.console, run.buffers, handler),
        supply(makeSupply(run.disk, ahead)),
        intake(rules, run.opt, run.system, run.disk, run.console, run.db, run.buffers, run.zipLog, *supply,
               &processor),
        walker(run.opt, run.system, run.disk, run.console, run.config.extensionList, intake) {}

  std::unique_ptr<FileSupply> makeSupply(Disk& disk, bool ahead) {
#if defined(ZARN_READ_AHEAD)
    if (ahead) return std::make_unique<ReadAheadSupply>(disk, rules);
#else
    (void)ahead;
#endif
    return std::make_unique<DirectSupply>(disk);
  }

  IntakeRules rules;
  ImageProcessor processor;
  std::unique_ptr<FileSupply> supply;
  Intake intake;
  Walker walker;
};

// A folder of every kind of file the intake meets, in long runs.
void buildFolder(const std::string& dir, SystemType type) {
  constexpr uint32_t kFunpak = 0xf85a8ce8;  // in the built-in table
  auto image = [&](uint32_t seed, size_t size = 32768) {
    if (type == SystemType::GameGear) return test::gameGearImage(size, seed);
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 7 + i / 97);
    if (type == SystemType::Nintendo64) {
      const uint8_t orders[3][4] = {{0x80, 0x37, 0x12, 0x40}, {0x37, 0x80, 0x40, 0x12}, {0x40, 0x12, 0x37, 0x80}};
      std::copy(orders[seed % 3], orders[seed % 3] + 4, b.begin());
    } else {  // Genesis: plain, or the copier's interleaved blocks
      std::copy_n("SEGA", 4, b.begin() + (seed % 2 ? 0x2080 : 0x100));
      if (seed % 2) b[0x80] = 'E', b[0x2081] = 'G', b[0x81] = 'A';
    }
    return b;
  };
  const std::string ext = type == SystemType::GameGear ? ".gg" : type == SystemType::Genesis ? ".bin" : ".z64";
  for (uint32_t i = 0; i < 6; ++i) writeFile(dir + "/loose " + std::to_string(i) + ext, image(i));
  Bytes headed(512, 0);
  const Bytes inner = image(40);
  headed.insert(headed.end(), inner.begin(), inner.end());
  writeFile(dir + "/headed" + ext, headed);
  writeFile(dir + "/known" + ext, test::imageWithCrc(kFunpak, 32768));
  writeFile(dir + "/small" + ext, Bytes(100, 1));
  writeFile(dir + "/notes.txt", Bytes(3000, 't'));
  for (uint32_t i = 0; i < 4; ++i)
    writeFile(dir + "/zipped " + std::to_string(i) + ".zip",
              test::buildArchive({{"a" + ext, image(50 + i), static_cast<uint16_t>(i % 2 ? 8 : 0)}}).bytes);
  writeFile(dir + "/known by crc.zip", test::buildArchive({{"x.dat", test::imageWithCrc(kFunpak, 32768), 8}}).bytes);
  writeFile(dir + "/two.zip", test::buildArchive({{"a" + ext, image(60), 8}, {"b" + ext, image(61), 8}}).bytes);
  test::BuiltArchive bad = test::buildArchive({{"a" + ext, image(62), 8}, {"b.txt", Bytes(10, 'b'), 0}});
  bad.bytes[bad.local[0] + 40] ^= 0xFF;  // deflated data damaged
  test::put16(bad.bytes, bad.central[1] + 28, 500);  // the second name past the directory
  writeFile(dir + "/damaged.zip", bad.bytes);
  writeFile(dir + "/broken.zip", Bytes(300, 'P'));
  writeFile(dir + "/empty.zip", Bytes{});
  writeFile(dir + "/one.fake", test::fakeArchive({{"a" + ext, image(70)}}));
  writeFile(dir + "/known.fake", test::fakeArchive({{"a.dat", test::imageWithCrc(kFunpak, 32768)}}));
  Bytes cut = test::fakeArchive({{"a.txt", Bytes(50, 'x')}, {"b" + ext, image(71)}});
  cut.resize(cut.size() - 100);  // the image member's data cut short
  writeFile(dir + "/cut.fake", cut);
}

// What the run left: console, listing, ZIP log and what was handed on.
std::string runOf(SystemType type, const std::vector<std::string>& words, bool ahead) {
  test::TempDir d;
  buildFolder(d.path(), type);
  test::TestRun run(d.path());
  run.useSystem(type);
  run.opt = parseOptions(words, type, run.out.stream());
  if (run.opt.listMode) run.opt.renameMode = true;
  Identified handler;
  ScanListing listing(run.opt, run.system, run.db, run.disk, run.console, run.scanLog);
  struct Both : ImageHandler {
    ImageHandler* a;
    ImageHandler* b;
    void handleImage(const Image& i, const Identity& id) override {
      a->handleImage(i, id);
      b->handleImage(i, id);
    }
  } both;
  both.a = &handler;
  both.b = &listing;
  Pipeline p(run, ahead, run.opt.scanMode ? static_cast<ImageHandler*>(&both) : &handler);
  run.buffers.image.prepare();
  p.walker.walk();
  run.scanLog.close();
  run.zipLog.close();
  std::string counts;
  for (int i = 0; i < run.db.size(); ++i)
    if (run.db.tallies.haveCount[i]) counts += format("%d:%d ", i, run.db.tallies.haveCount[i]);
  auto file = [&](const char* name) { return test::exists(d / name) ? test::readFile(d / name) : ""; };
  return "out:\n" + run.out.text() + "err:\n" + run.err.text() + "handed:\n" + handler.text + "listing:\n" +
         file("GGScan.txt") + "zip log:\n" + file("Zarn_ZIP.txt") + "counts: " + counts + "\n";
}

// Every output of a walk is the same whether the files are read ahead on
// a second thread or each at its turn: for the system types whose
// processing changes bytes in place, and in the modes that read members
// or rely on the stated CRC. (Run several times: which files the worker
// reads first differs from run to run.)
TEST(Scanner, ReadAheadChangesNothing) {
  struct Case {
    SystemType type;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {SystemType::GameGear, {"scan"}},        {SystemType::GameGear, {"list"}},
      {SystemType::GameGear, {"scan", "quiet"}}, {SystemType::Nintendo64, {"scan"}},
      {SystemType::Nintendo64, {"list"}},      {SystemType::Genesis, {"scan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << typeNumber(c.type) << " " << c.words[0]);
    const std::string direct = runOf(c.type, c.words, false);
    EXPECT_NE(direct.find("handed:\n"), std::string::npos);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(runOf(c.type, c.words, true), direct);
  }
}

}  // namespace
}  // namespace zarn
