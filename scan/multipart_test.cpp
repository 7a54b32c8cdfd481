/*
 * Tests joinMultipart through a fixture that gives each case a temporary folder, a test run and an
 * image buffer whose bytes, slack included, start as 0xAB. Each case writes its parts, places the
 * first in the buffer as the reader would, joins, then checks the returned length, buffer, console
 * text and joined file; a last test checks the part sizes the disk reports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dry_run_disk.h"
#include "platform/path.h"
#include "scan/multipart.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

// Content unique to each case: seed plus 7 per byte plus 1 per kibibyte, wrapping in char, so a
// slice taken from the wrong offset or part does not compare equal.
std::string bytes(size_t size, char seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7 + (i >> 10));
  return s;
}

// A scan run in a temporary folder with an image buffer of `capacity` bytes.
struct JoinFixture {
  // The slack past the capacity is allocated and filled too, so zeros the join writes after the
  // joined image show against 0xAB.
  explicit JoinFixture(uint64_t capacity = 1 << 20) : run(dir.path()) {
    run.buffers.image.data.reset(new uint8_t[capacity + kImageSlack]);
    run.buffers.image.capacity = capacity;
    std::memset(run.buffers.image.data.get(), 0xAB, capacity + kImageSlack);
    run.opt.scanMode = true;
  }
  void file(const std::string& name, const std::string& content) { test::writeFile(dir / name, content); }
  // Writes the first part and places it in the buffer as the reader does.
  uint64_t first(const std::string& name, const std::string& content) {
    file(name, content);
    std::memcpy(run.buffers.image.data.get(), content.data(), content.size());
    return content.size();
  }
  uint64_t join(const std::string& name, uint64_t length) {
    return joinMultipart(run.disk, run.console, run.opt.quietMode, run.system.type, run.buffers.image, name, length);
  }
  std::string buffer(uint64_t length) {
    return std::string(reinterpret_cast<const char*>(run.buffers.image.data.get()), length);
  }

  test::TempDir dir;
  test::TestRun run;
};

// 2048 + 3072 + 1024 = 6144 bytes. The message names Game.2, the first part the join opens, and
// the file ends in .smd because the run's type is not SystemType::Snes.
TEST(JoinMultipart, NumberedPartsAreJoinedAndWritten) {
  JoinFixture f;
  const std::string p1 = bytes(2048, 1), p2 = bytes(3072, 2), p3 = bytes(1024, 3);
  const uint64_t len = f.first("Game.1", p1);
  f.file("Game.2", p2);
  f.file("Game.3", p3);
  EXPECT_EQ(f.join("Game.1", len), 6144u);
  EXPECT_EQ(f.run.out.text(), "Scanning Multipart file Game.2\n");
  EXPECT_EQ(f.run.err.text(), "");
  EXPECT_EQ(f.buffer(6144), p1 + p2 + p3);
  EXPECT_EQ(test::readFile(f.dir / "Game.smd"), p1 + p2 + p3);
  // The kImageSlack bytes after byte 6144, filled with 0xAB by the fixture, must now be zeros.
  EXPECT_EQ(f.buffer(6144 + kImageSlack).substr(6144), std::string(kImageSlack, '\0'));
}

// In a dry run the joined file is told, not written; a second join sees it.
TEST(JoinMultipart, ADryRunTellsTheJoinedFile) {
  JoinFixture f;
  const std::string p1 = bytes(2048, 1), p2 = bytes(1024, 2);
  f.first("Game.1", p1);
  f.file("Game.2", p2);
  DryRunDisk dry(f.run.disk, f.run.out.stream());
  const auto join = [&] {
    return joinMultipart(dry, f.run.console, f.run.opt.quietMode, f.run.system.type, f.run.buffers.image, "Game.1",
                         2048);
  };
  // Both joins return 3072: the length does not depend on whether the joined file was created.
  EXPECT_EQ(join(), 3072u);
  EXPECT_EQ(join(), 3072u);
  EXPECT_EQ(f.run.out.text(),
            "Scanning Multipart file Game.2\n"
            "Would create Game.smd\n"
            "Scanning Multipart file Game.2\n");
  // Only the second join finds Game.smd already there, so only it reports keeping it.
  EXPECT_EQ(f.run.err.text(), "Kept existing Game.smd (not replaced)\n");
  EXPECT_FALSE(test::exists(f.dir / "Game.smd"));
}

TEST(JoinMultipart, LetterPartsAndOutputNames) {
  struct Case {
    std::vector<std::string> parts;  // the first part first
    SystemType systemType;
    const char* output;
  };
  // Letter names lose the part letter with the extension, so SF16NAMEA.078 gives SF16NAME, and
  // accept either case; number names cut at the last '.', so Two.Dots.1 keeps Two.Dots. Snes takes
  // .fig, others .smd.
  const Case cases[] = {
      {{"SF16NAMEA.078", "SF16NAMEB.078", "SF16NAMEC.078"}, SystemType::Genesis, "SF16NAME.smd"},
      {{"sf16namea.078", "sf16nameb.078"}, SystemType::Genesis, "sf16name.smd"},
      {{"Sf16NAMEa.078", "Sf16NAMEb.078"}, SystemType::Snes, "Sf16NAME.fig"},
      {{"Game.1", "Game.2"}, SystemType::Snes, "Game.fig"},
      {{"Two.Dots.1", "Two.Dots.2"}, SystemType::Genesis, "Two.Dots.smd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts[0]);
    JoinFixture f;
    f.run.useSystem(c.systemType);
    std::string all;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      // Part i holds 1024 × (i + 1) bytes, so three parts join to 1024 + 2048 + 3072 = 6144.
      const std::string content = bytes(1024 * (i + 1), static_cast<char>(i));
      all += content;
      if (i == 0)
        f.first(c.parts[i], content);
      else
        f.file(c.parts[i], content);
    }
    EXPECT_EQ(f.join(c.parts[0], 1024), all.size());
    EXPECT_EQ(f.run.out.text(), "Scanning Multipart file " + c.parts[1] + "\n");
    EXPECT_EQ(test::readFile(f.dir / c.output), all);
  }
}

TEST(JoinMultipart, NamesThatDoNotJoin) {
  struct Case {
    const char* first;
    std::vector<const char*> others;  // would be parts if the name joined
  };
  // Game.1A.078 contains A.078, so letter mode is chosen and refused for lacking SF; number mode
  // is never tried. In SFA.078x the counted character lands on '.', which nextPart does not step,
  // so SFA/078x is never opened.
  const Case cases[] = {
      {"Game.1", {}},                                      // no further part
      {"Game.1A.078", {"Game.1B.078", "Game.1A.079"}},     // letter mark without SF
      {"XF16NAMEA.078", {"XF16NAMEB.078"}},                // letter mark without SF
      {"Game.1", {"GAME.2", "game.2"}},                    // names compared exactly
      {"Game.gg", {"Game.gh", "Game.gg2"}},                // neither mode
      {"SFA.078x", {"SFA/078x"}},                          // '.' is never stepped to '/'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    JoinFixture f;
    const uint64_t len = f.first(c.first, bytes(2048, 9));
    for (const std::string o : c.others) {
      if (o.find('/') != std::string::npos) test::makeDir(f.dir / o.substr(0, o.find('/')));
      f.file(o, bytes(1024, 5));
    }
    const auto before = test::listNames(f.dir.path());
    EXPECT_EQ(f.join(c.first, len), len);
    EXPECT_EQ(f.run.out.text(), "");
    EXPECT_EQ(test::listNames(f.dir.path()), before);
  }
}

TEST(JoinMultipart, PartHeadersAndRemainders) {
  struct Case {
    uint64_t size;
    uint64_t from, contributes;  // which bytes of the part are appended
  };
  // 262656 = 256 KiB + 512: that 512 remainder is a header, skipped before reading. 262400 leaves
  // 256 over, never read. A part of 512 bytes or less adds nothing but does not end the join, so
  // Game.3 follows.
  const Case cases[] = {
      {262656, 512, 262144},  // 512-byte header dropped
      {262400, 0, 262144},    // remainder left off the end
      {263168, 0, 263168},    // whole kibibytes
      {1536, 512, 1024},
      {512, 0, 0},            // too small: nothing
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    JoinFixture f;
    const std::string p1 = bytes(1024, 1), p2 = bytes(c.size, 2), p3 = bytes(1024, 3);
    f.first("Game.1", p1);
    f.file("Game.2", p2);
    f.file("Game.3", p3);
    const uint64_t want = 1024 + c.contributes + 1024;
    EXPECT_EQ(f.join("Game.1", 1024), want);
    EXPECT_EQ(f.run.out.text(), "Scanning Multipart file Game.2\n");
    EXPECT_EQ(f.buffer(want), p1 + p2.substr(c.from, c.contributes) + p3);
  }
}

TEST(JoinMultipart, QuietJoinsWithoutTheMessage) {
  JoinFixture f;
  f.run.opt.quietMode = true;
  f.first("Game.1", bytes(1024, 1));
  f.file("Game.2", bytes(1024, 2));
  EXPECT_EQ(f.join("Game.1", 1024), 2048u);
  EXPECT_EQ(f.run.out.text(), "");
  EXPECT_TRUE(test::exists(f.dir / "Game.smd"));
}

TEST(JoinMultipart, ExistingJoinedFileIsKept) {
  JoinFixture f;
  f.first("Game.1", bytes(1024, 1));
  f.file("Game.2", bytes(1024, 2));
  f.file("Game.smd", "earlier");
  EXPECT_EQ(f.join("Game.1", 1024), 2048u);
  EXPECT_EQ(test::readFile(f.dir / "Game.smd"), "earlier");
  EXPECT_EQ(f.run.err.text(), "Kept existing Game.smd (not replaced)\n");
}

TEST(JoinMultipart, StopsBeforeAPartBeyondTheCapacity) {
  // Capacity 4096: 2048 + 1024 = 3072 fit; Game.3's 2048 exceeds the remaining 1024, so the join
  // stops there and Game.4 is never read.
  JoinFixture f(4096);
  const std::string p1 = bytes(2048, 1), p2 = bytes(1024, 2);
  f.first("Game.1", p1);
  f.file("Game.2", p2);
  f.file("Game.3", bytes(2048, 3));
  f.file("Game.4", bytes(1024, 4));
  EXPECT_EQ(f.join("Game.1", 2048), 3072u);
  EXPECT_EQ(f.run.err.text(), "Multipart file Game.3 does not fit in the image buffer; join stopped\n");
  EXPECT_EQ(test::readFile(f.dir / "Game.smd"), p1 + p2);
}

TEST(JoinMultipart, AtMostNineNumberedParts) {
  JoinFixture f;
  f.first("Game.1", bytes(1024, 1));
  // nextPart stops at '9', so Game.: (':' follows '9') is written but never joined; parts 1 to 9
  // give 9 KiB.
  for (const char* n : {"Game.2", "Game.3", "Game.4", "Game.5", "Game.6", "Game.7", "Game.8", "Game.9", "Game.:"})
    f.file(n, bytes(1024, n[5]));
  EXPECT_EQ(f.join("Game.1", 1024), 9u * 1024);
}

TEST(JoinMultipart, DirectoryEndsTheParts) {
  JoinFixture f;
  f.first("Game.1", bytes(1024, 1));
  test::makeDir(f.dir / "Game.2");
  f.file("Game.3", bytes(1024, 3));
  // The folder Game.2 ends the parts at once: no message, Game.3 unread, length unchanged, no
  // joined file.
  EXPECT_EQ(f.join("Game.1", 1024), 1024u);
  EXPECT_EQ(f.run.out.text(), "");
  EXPECT_FALSE(test::exists(f.dir / "Game.smd"));
}

// The join takes a part's size from the disk, by the part's exact name in
// the current directory: only a regular file has one.
TEST(PartSize, ExactRegularFilesOnly) {
  JoinFixture f;
  f.file("Game.2", bytes(5000, 1));
  test::makeDir(f.dir / "Game.3");
  // Wrong case, a folder and a missing name all report size 0.
  const std::pair<const char*, uint64_t> cases[] = {{"Game.2", 5000}, {"game.2", 0}, {"Game.3", 0}, {"Game.4", 0}};
  for (const auto& [name, size] : cases)
    EXPECT_EQ(f.run.disk.fileSize(FsPath::of(name).native), size) << name;
}

}  // namespace
}  // namespace zarn
