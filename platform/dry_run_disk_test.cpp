// The dry run's disk: writes stay in memory and are told; reads see them;
// the disk below is never changed.
#include "platform/dry_run_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace zarn {
namespace {

using test::exists;
using test::listNames;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Marks folders with a trailing "/" so an expectation tells a folder from a file of the same name;
// the order is the listing's own.
std::vector<std::string> namesOf(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name + (e.kind == EntryKind::Directory ? "/" : ""));
  return names;
}

std::string readAll(Disk& disk, const std::string& path) {
  const int h = disk.openForRead(path);
  if (h < 0) return "<none>";
  std::string bytes(64, '\0');
  bytes.resize(disk.readUpTo(h, bytes.data(), bytes.size()));
  disk.closeRead(h);
  return bytes;
}

// Reads through a stdio stream byte by byte to EOF, so the run's writes must show through openFile
// as well as through handles.
std::string readStream(Disk& disk, const std::string& path) {
  std::FILE* f = disk.openFile(path, "rb");
  if (!f) return "<none>";
  std::string bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(f);
  return bytes;
}

// Through a source, as the intake reads.
std::string readSource(Disk& disk, const std::string& path) {
  const SourceOpening o = disk.openSource(path);
  if (!o.ok()) return "<none>";
  std::string bytes(o.source->length(), '\0');
  bytes.resize(o.source->readAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// Three files in `start` and an empty `program` folder; `told` captures the stream the dry disk
// announces on.
struct DryRun : ::testing::Test {
  TempDir start, program;
  RealDisk real;
  test::Capture told;
  std::unique_ptr<DryRunDisk> dry;
  void SetUp() override {
    writeFile(start / "a.gg", std::string("AAAA"));
    writeFile(start / "b.gg", std::string("BB"));
    writeFile(start / "GGLog.txt", std::string("earlier\n"));
    // The current folder changes before the dry disk is made, so relative paths resolve in `start`
    // and announcements show them relative to it.
    ASSERT_EQ(::chdir(start.path().c_str()), 0);
    dry = std::make_unique<DryRunDisk>(real, told.stream());
  }
  // The folder below as it was before.
  void expectUntouched() {
    EXPECT_EQ(listNames(start.path()), (std::vector<std::string>{"GGLog.txt", "a.gg", "b.gg"}));
    EXPECT_EQ(readFile(start / "a.gg"), "AAAA");
    EXPECT_EQ(readFile(start / "GGLog.txt"), "earlier\n");
    // The writes aimed into `program` must leave it empty on disk.
    EXPECT_TRUE(listNames(program.path()).empty());
  }
};

TEST_F(DryRun, MovesAndFoldersAreSeenAndTold) {
  EXPECT_TRUE(dry->makeDirectory("GGRen").ok());
  EXPECT_TRUE(dry->moveFile("a.gg", "GGRen/Aladdin (J).gg").ok());
  // a.gg is gone from the listing though it still exists below, and the run's folder shows up with
  // a "/".
  EXPECT_EQ(namesOf(dry->listDirectory(".")), (std::vector<std::string>{"b.gg", "GGLog.txt", "GGRen/"}));
  EXPECT_EQ(namesOf(dry->listDirectory("GGRen")), std::vector<std::string>{"Aladdin (J).gg"});
  // The moved entry keeps the size of the file below: 4 bytes of "AAAA".
  EXPECT_EQ(dry->listDirectory("GGRen")[0].size, 4u);
  EXPECT_EQ(readAll(*dry, "GGRen/Aladdin (J).gg"), "AAAA");
  EXPECT_EQ(readAll(*dry, "a.gg"), "<none>");
  EXPECT_EQ(readSource(*dry, "GGRen/Aladdin (J).gg"), "AAAA");
  EXPECT_EQ(readSource(*dry, "a.gg"), "<none>");
  EXPECT_EQ(readSource(*dry, "GGRen"), "<none>");
  EXPECT_EQ(readSource(*dry, "b.gg"), "BB");
  EXPECT_EQ(dry->fileSize("GGRen/Aladdin (J).gg"), 4u);
  EXPECT_FALSE(dry->lookUp("a.gg", false));

  // Into the folder of the run and back.
  EXPECT_TRUE(dry->changeDirectory("GGRen"));
  // The run's folder does not exist below, yet the dry disk reports it as current.
  EXPECT_EQ(dry->currentDirectory(), start / "GGRen");
  EXPECT_EQ(readAll(*dry, "Aladdin (J).gg"), "AAAA");
  EXPECT_TRUE(dry->changeDirectory(".."));
  EXPECT_EQ(dry->currentDirectory(), start.path());

  // The name is taken now; a source that moved away is gone.
  EXPECT_EQ(dry->moveFile("b.gg", "GGRen/Aladdin (J).gg").result, FsResult::AlreadyExists);
  // a.gg already moved away, so it no longer exists as a source.
  EXPECT_EQ(dry->moveFile("a.gg", "GGRen/x.gg").error, ENOENT);
  EXPECT_EQ(dry->moveFile("b.gg", "none/x.gg").error, ENOENT);
  EXPECT_EQ(dry->makeDirectory("GGRen").result, FsResult::AlreadyExists);
  // A 300-byte component is over NAME_MAX.
  EXPECT_EQ(dry->moveFile("b.gg", std::string(300, 'n')).error, ENAMETOOLONG);
  // A name that moved away is free again.
  EXPECT_TRUE(dry->moveFile("b.gg", "a.gg").ok());
  EXPECT_EQ(readAll(*dry, "a.gg"), "BB");

  // Only writes that succeeded are told, with a backslash between folder and name; the refused
  // moves print nothing.
  EXPECT_EQ(told.text(),
            "Would create folder GGRen\n"
            "Would move a.gg to GGRen\\Aladdin (J).gg\n"
            "Would move b.gg to a.gg\n");
  expectUntouched();
}

TEST_F(DryRun, ReportsAndLogsAreSeenAndTold) {
  EXPECT_TRUE(dry->replaceAtomically("GGHave.txt", "have\n", 5).ok());
  EXPECT_EQ(readStream(*dry, "GGHave.txt"), "have\n");
  // A path outside `start` is shown whole in the announcement.
  EXPECT_TRUE(dry->replaceAtomically(program / "ZarnGG.db", "ZARN", 4).ok());
  EXPECT_EQ(readStream(*dry, program / "ZarnGG.db"), "ZARN");

  int error = 0;
  int log = dry->openAppend("GGLog.txt", &error);
  ASSERT_GE(log, 0);
  // Each appended line is told on its own: "one" and "two".
  EXPECT_TRUE(dry->append(log, "one\ntwo\n", 8).ok());
  EXPECT_TRUE(dry->closeAppend(log).ok());
  // The contents are the 8 bytes below followed by the 8 appended; all three reading routes and
  // fileSize agree on 16.
  EXPECT_EQ(readStream(*dry, "GGLog.txt"), "earlier\none\ntwo\n");
  EXPECT_EQ(readAll(*dry, "GGLog.txt"), "earlier\none\ntwo\n");
  EXPECT_EQ(readSource(*dry, "GGLog.txt"), "earlier\none\ntwo\n");
  EXPECT_EQ(dry->fileSize("GGLog.txt"), 16u);
  // A log that gets no line is still told, as "Would create GGScan.txt".
  log = dry->openAppend("GGScan.txt", &error);  // a new log that takes no line
  ASSERT_GE(log, 0);
  dry->closeAppend(log);
  EXPECT_EQ(readStream(*dry, "GGScan.txt"), "");

  EXPECT_TRUE(dry->createExclusive("x.smd", "joined", 6).ok());
  // A name the run made is refused like one that exists below (b.gg, next line).
  EXPECT_EQ(dry->createExclusive("x.smd", "again", 5).result, FsResult::AlreadyExists);
  EXPECT_EQ(dry->createExclusive("b.gg", "again", 5).result, FsResult::AlreadyExists);
  EXPECT_TRUE(dry->copyFile("b.gg", program / "b.gg").ok());
  // The copy's target was taken by the run's own copy just before.
  EXPECT_EQ(dry->copyFile("a.gg", program / "b.gg").result, FsResult::AlreadyExists);
  EXPECT_EQ(readAll(*dry, program / "b.gg"), "BB");

  EXPECT_EQ(told.text(),
            "Would write GGHave.txt\n"
            "Would write " + program / "ZarnGG.db\n" +
            "Would append to GGLog.txt: one\n"
            "Would append to GGLog.txt: two\n"
            "Would create GGScan.txt\n"
            "Would create x.smd\n"
            "Would copy b.gg to " + program / "b.gg\n");
  expectUntouched();
}

// What a real disk refuses, the dry run refuses alike: anything but a
// regular file at a report's or log's name, a folder to write into that is
// a file.
TEST_F(DryRun, RefusesWhatTheDiskBelowWouldRefuse) {
  // Three non-regular entries at report names: a folder, a FIFO and a link.
  test::makeDir(start / "GGMiss.txt");
  ASSERT_EQ(::mkfifo((start / "GGHave.txt").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("a.gg", (start / "GGDupesG.txt").c_str()), 0);
  // A folder at the name gives EISDIR at the Create step, as RealDisk's check does.
  FsStatus s = dry->replaceAtomically("GGMiss.txt", "x", 1);
  EXPECT_EQ(s.step, FsStep::Create);
  EXPECT_EQ(s.error, EISDIR);
  // A FIFO or a link gives EPERM both for a replacement and for a log.
  for (const char* name : {"GGHave.txt", "GGDupesG.txt"}) {
    s = dry->replaceAtomically(name, "x", 1);
    EXPECT_EQ(s.step, FsStep::Create) << name;
    EXPECT_EQ(s.error, EPERM) << name;
    int error = 0;
    EXPECT_LT(dry->openAppend(name, &error), 0) << name;
    EXPECT_EQ(error, EPERM) << name;
  }
  // A file used as a folder gives ENOTDIR.
  EXPECT_EQ(dry->replaceAtomically("a.gg/x.txt", "x", 1).error, ENOTDIR);
  EXPECT_EQ(dry->makeDirectory("a.gg/sub").error, ENOTDIR);
  // Nothing refused is told.
  EXPECT_EQ(told.text(), "");
  int error = 0;
  // A missing folder gives an empty listing and sets the error to ENOENT.
  EXPECT_EQ(dry->listDirectory("none", &error).size(), 0u);
  EXPECT_EQ(error, ENOENT);
}

// The read-ahead reads on its own thread while the run moves files.
TEST_F(DryRun, ReadsOnASecondThreadWhileFilesMove) {
  for (int i = 0; i < 50; ++i) writeFile(start / ("r" + std::to_string(i) + ".gg"), std::string(100, 'r'));
  // One thread reads through the dry disk while this one makes a folder and moves files, so both
  // share the dry disk's state under its mutex.
  std::thread reader([&] {
    for (int round = 0; round < 4; ++round)
      for (int i = 0; i < 50; ++i) EXPECT_EQ(readAll(*dry, "r" + std::to_string(i) + ".gg"), std::string(64, 'r'));
  });
  ASSERT_TRUE(dry->makeDirectory("GGRen").ok());
  for (int i = 0; i < 50; ++i) {
    const std::string name = "m" + std::to_string(i) + ".gg";
    // Each file is written below only after the dry disk was made, and the move must still find
    // it.
    writeFile(start / name, std::string("m"));
    EXPECT_TRUE(dry->moveFile(name, "GGRen/" + name).ok());
  }
  reader.join();
  EXPECT_EQ(dry->listDirectory("GGRen").size(), 50u);
  // The folder exists only in the run; nothing was made below.
  EXPECT_FALSE(exists(start / "GGRen"));
}

}  // namespace
}  // namespace zarn
