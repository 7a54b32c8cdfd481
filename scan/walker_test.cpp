/*
 * Tests the directory walk on real temporary folders, first through a Scanner, whose console lines
 * show which files reached the intake, then through a bare Walker, whose FileSink records each run
 * of files with the directory that was current at the call. The trees mix nested folders, no-scan
 * markers, a hidden folder, symbolic links and FIFOs. The cases cover option sets that descend
 * into sub-folders and one that does not. Each walk must end in the directory where it began.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "scan/scanner.h"
#include "scan/walker.h"
#include "tests/test_run.h"
#include "tests/test_support.h"
#include "zip/test_archive.h"

namespace zarn {
namespace {

using test::makeDir;
using test::writeFile;

// Every file the walk hands on is named in a size line: all are too small.
void tiny(const std::string& path) { writeFile(path, std::string(10, 'x')); }

// A tree with nested folders, both markers, a hidden folder and entries
// that are no regular file or directory.
void buildTree(const test::TempDir& d) {
  tiny(d / "top.gg");
  tiny(d / ".top.gg");
  tiny(d / "_noscan.Zarn");  // no effect where the walk starts
  makeDir(d / "A");
  tiny(d / "A/a.gg");
  makeDir(d / "A/B");
  tiny(d / "A/B/b.gg");
  makeDir(d / ".hid");
  tiny(d / ".hid/h.gg");
  makeDir(d / "M1");
  tiny(d / "M1/_noscan.Zarn");
  tiny(d / "M1/m1.gg");
  makeDir(d / "M2");
  // This is the second marker name, built from the system's program name, so M2 is skipped like
  // M1.
  tiny(d / "M2/_noscan.ZarnGG");
  tiny(d / "M2/m2.gg");
  makeDir(d / "M3");
  tiny(d / "M3/_NOSCAN.ZARN");  // markers match exactly
  tiny(d / "M3/m3.gg");
  makeDir(d / "M4");
  ::mkfifo((d / "M4/_noscan.Zarn").c_str(), 0644);  // no marker, and never opened
  makeDir(d / "M4/_noscan.ZarnGG");  // a folder, walked like any other
  tiny(d / "M4/m4.gg");
  ::symlink("A", (d / "link").c_str());
  ::symlink("top.gg", (d / "flink.gg").c_str());
  ::mkfifo((d / "fifo.gg").c_str(), 0644);
}

TEST(Walk, FoldersMarkersAndEntryKinds) {
  // .top.gg is handed on although hidden, because the hidden flag only keeps the walk out of
  // directories.
  const std::string files = "Unrecognized image size in .top.gg\n";
  // Each sub-folder is shown as ".\name" alone, B included, because the walk restarts from "."
  // inside each folder it enters. M1 and M2 print their Scanning line before the marker is looked
  // for. Neither the upper-case marker in M3 nor the FIFO in M4 stops the walk.
  const std::string nested =
      "Scanning .\\A\\*.gg\n"
      "Unrecognized image size in a.gg\n"
      "Scanning .\\B\\*.gg\n"
      "Unrecognized image size in b.gg\n"
      "Scanning .\\M1\\*.gg\n"
      "Skipping .\\M1 (noscan file found)\n"
      "Scanning .\\M2\\*.gg\n"
      "Skipping .\\M2 (noscan file found)\n"
      "Scanning .\\M3\\*.gg\n"
      "Unrecognized image size in m3.gg\n"
      "Scanning .\\M4\\*.gg\n"
      "Unrecognized image size in m4.gg\n"
      "Scanning .\\_noscan.ZarnGG\\*.gg\n";
  // quietMode drops only the Skipping lines.
  const std::string quietNested =
      "Scanning .\\A\\*.gg\n"
      "Unrecognized image size in a.gg\n"
      "Scanning .\\B\\*.gg\n"
      "Unrecognized image size in b.gg\n"
      "Scanning .\\M1\\*.gg\n"
      "Scanning .\\M2\\*.gg\n"
      "Scanning .\\M3\\*.gg\n"
      "Unrecognized image size in m3.gg\n"
      "Scanning .\\M4\\*.gg\n"
      "Unrecognized image size in m4.gg\n"
      "Scanning .\\_noscan.ZarnGG\\*.gg\n";
  // link, flink.gg and fifo.gg give no line, and A is walked once, because entries that are
  // neither regular files nor directories are passed over, not followed.
  const std::string last = "Unrecognized image size in top.gg\n";
  struct Case {
    RunOptions o;
    std::string out;
  };
  // scanMode alone never descends; scanRecurse, listRecurse and copyOutMode each make the walk
  // enter sub-folders.
  const Case cases[] = {
      {{.scanMode = true}, files + last},
      {{.scanMode = true, .scanRecurse = true}, files + nested + last},
      {{.listRecurse = true}, files + nested + last},
      {{.scanMode = true, .scanRecurse = true, .quietMode = true}, files + quietNested + last},
      {{.copyOutMode = true}, files + nested + last},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    buildTree(d);
    test::TestRun run(d.path());
    run.opt = c.o;
    Scanner scanner(run.opt, run.system, run.disk, run.console, run.db, run.config.extensionList,
                    run.buffers, run.zipLog, nullptr);
    scanner.walk();
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.err.text(), "");
    // Every failed entry and every return changes back, so the walk ends where it began.
    EXPECT_EQ(run.disk.currentDirectory(), d.path());
  }
}

TEST(Walk, SecondPassTakesOnlyParkedFiles) {
  test::TempDir d;
  tiny(d / "Sonic.gg");
  // In the second pass only names holding "{Zarn}" are handed on, in sub-folders too. A is still
  // entered and announced.
  tiny(d / "{Zarn}Sonic.gg");
  makeDir(d / "A");
  tiny(d / "A/{Zarn}x.gg");
  tiny(d / "A/x.gg");
  test::TestRun run(d.path());
  run.opt.scanRecurse = true;
  Scanner scanner(run.opt, run.system, run.disk, run.console, run.db, run.config.extensionList,
                  run.buffers, run.zipLog, nullptr);
  scanner.walk(true);
  EXPECT_EQ(run.out.text(),
            "Scanning .\\A\\*.gg\n"
            "Unrecognized image size in {Zarn}x.gg\n"
            "Unrecognized image size in {Zarn}Sonic.gg\n");
}

// Lists each folder once (files that appear meanwhile are not met) and
// refuses one folder's entry.
class ScriptedDisk : public RealDisk {
 public:
  // Counts listings per current directory, then writes late.gg there after the listing is taken.
  // The walk works from that one listing, so late.gg never shows up.
  std::vector<DirEntry> listDirectory(const std::string& path, int* error = nullptr) override {
    const std::string where = currentDirectory();
    ++lists[where];
    auto entries = RealDisk::listDirectory(path, error);
    writeFile(where + "/late.gg", std::string(10, 'x'));
    return entries;
  }
  bool changeDirectory(const std::string& path) override {
    // Refuses any path containing "Locked", giving a folder the walk cannot enter.
    if (path.find("Locked") != std::string::npos) return false;
    return RealDisk::changeDirectory(path);
  }
  std::map<std::string, int> lists;
};

TEST(Walk, ListsOnceAndPassesOverFoldersItCannotEnter) {
  test::TempDir d;
  tiny(d / "a.gg");
  makeDir(d / "Locked");
  tiny(d / "Locked/l.gg");
  makeDir(d / "Open");
  tiny(d / "Open/o.gg");
  ScriptedDisk disk;
  test::Capture out, err;
  const Console console{out.stream(), err.stream()};
  const RunOptions opt{.scanRecurse = true};
  const std::string extensions = ".gg";
  Database db;
  Buffers buffers;
  LogOpener logs(disk, err.stream());
  AppendLog zipLog(logs, "Zarn_ZIP");
  Scanner scanner(opt, kGameGear, disk, console, db, extensions, buffers, zipLog, nullptr);
  ASSERT_TRUE(disk.changeDirectory(d.path()));
  scanner.walk();
  // Locked still gets its Scanning line, which is printed before the change of directory is tried,
  // but l.gg is never handed on.
  EXPECT_EQ(out.text(),
            "Unrecognized image size in a.gg\n"
            "Scanning .\\Locked\\*.gg\n"
            "Scanning .\\Open\\*.gg\n"
            "Unrecognized image size in o.gg\n");
  // Locked is never listed, and each other folder is listed once.
  EXPECT_EQ(disk.lists, (std::map<std::string, int>{{d.path(), 1}, {d / "Open", 1}}));
  EXPECT_EQ(disk.currentDirectory(), d.path());
}

// Keeps the runs the walk hands on, with the directory each came from.
struct Runs : FileSink {
  explicit Runs(Disk& d) : disk(d) {}
  Disk& disk;
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  void files(const std::vector<const DirEntry*>& run) override {
    std::vector<std::string> names;
    for (const DirEntry* e : run) names.push_back(e->name);
    // The directory current at the call shows that the walk has not yet left the run's folder.
    runs.push_back({disk.currentDirectory(), names});
  }
};

// The files of a folder go on in listing order, a run at a time: those
// before a sub-folder that is entered, then the rest; a folder that is not
// entered does not split a run.
TEST(Walker, HandsOnRunsUpToEachFolderEntered) {
  test::TempDir d;
  // b.zip and c.txt are handed on as well: the Walker passes every regular file, whatever its
  // extension.
  for (const char* f : {"a.gg", "b.zip", "c.txt", "e.gg", "g.gg"}) tiny(d / f);
  makeDir(d / "D");
  tiny(d / "D/x.gg");
  makeDir(d / ".F");  // hidden: not entered
  tiny(d / ".F/y.gg");
  makeDir(d / "F");
  // F is entered and then skipped for its marker, so it hands on nothing but still splits e.gg
  // from g.gg.
  tiny(d / "F/_noscan.Zarn");
  using Run = std::pair<std::string, std::vector<std::string>>;
  struct Case {
    RunOptions o;
    std::vector<Run> runs;
  };
  const Case cases[] = {
      {{.scanMode = true}, {{d.path(), {"a.gg", "b.zip", "c.txt", "e.gg", "g.gg"}}}},
      {{.scanMode = true, .scanRecurse = true},
       {{d.path(), {"a.gg", "b.zip", "c.txt"}}, {d / "D", {"x.gg"}}, {d.path(), {"e.gg"}}, {d.path(), {"g.gg"}}}},
  };
  for (const Case& c : cases) {
    test::TestRun run(d.path());
    Runs runs(run.disk);
    Walker walker(c.o, run.system, run.disk, run.console, run.config.extensionList, runs);
    walker.walk();
    EXPECT_EQ(runs.runs, c.runs);
  }
}

}  // namespace
}  // namespace zarn
