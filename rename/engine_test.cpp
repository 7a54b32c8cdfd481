/*
 * Tests RenameEngine on a real temporary folder: where each mode (rename, move, inplace, list,
 * moveit and the SNES check) puts an identified image, and how the name is built from the table
 * entry, the separator, force63, groups and the extension. It also covers what happens when names
 * are taken, moves are denied, sources vanish, names are too long, or files sit where folders
 * should be. Bench parses command words and calls place for one image, and walk and walkTwice
 * replay the driver's two passes for inplace runs. Checks go through the files left on disk, the
 * console and error text, and the tallies.
 */
#include "rename/engine.h"

#include <gtest/gtest.h>
#include <errno.h>

#include <algorithm>
#include <map>

#include "base/options.h"
#include "base/text.h"
#include "database/database.h"
#include "platform/ascii.h"
#include "platform/dry_run_disk.h"
#include "rename/temp_name.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;

constexpr const char* kAladdinJ = "770e95e1";   // Aladdin (J)
constexpr const char* kAladdinUE = "7a41c1dc";  // Aladdin (UE) [!]
// Its full name is 61 characters, one over the force63 limit, with 10 spaces; dropping them gives
// 51, so no "..." cut is needed.
constexpr const char* kStimpy = "c2ec3d0c";     // 61 characters
// A CRC text with no table entry: place returns false for it.
constexpr const char* kUnknown = "0badc0de";
const std::string kStimpyName = "Quest for the Shaven Yak Starring Ren Hoek & Stimpy (UE) [b1]";

// The parts of a run in a fresh folder that is also the current one, with
// the options the command words give, and an engine on them. The engine
// works on `fake` when one is given, else on the run's real disk.
struct Bench {
  // Members are initialised in declaration order (dir, run, disk, image, engine), so run gets its
  // folder first and the engine binds to run's parts. Because the engine holds a reference to
  // run.opt, the options parsed in the body below are the ones it reads.
  explicit Bench(const std::vector<std::string>& words, SystemType type = SystemType::GameGear,
                 Disk* fake = nullptr)
      : run(dir.path()),
        disk(fake ? *fake : run.disk),
        engine(run.opt, run.system, disk, run.console, run.db, run.config, run.changesLog) {
    if (type != run.system.type) run.useSystem(type);
    run.opt = parseOptions(words, type, run.out.stream());
    if (run.opt.listMode) run.opt.renameMode = true;  // as the driver sets it for list runs
  }
  std::string at(const std::string& name) const { return dir / name; }
  // Parent folders are made first, so a case can seed a file deep inside GGRen or GGDupes; a name
  // with no slash, such as "GGRen", becomes a plain file.
  void put(const std::string& name, const std::string& bytes) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) makeDirs(name.substr(0, slash));
    test::writeFile(at(name), bytes);
  }
  // Makes each prefix that ends at a slash and then the whole path, so "a/b" makes "a" and then
  // "a/b".
  void makeDirs(const std::string& rel) {
    for (size_t i = 0; i <= rel.size(); ++i)
      if (i == rel.size() || rel[i] == '/') test::makeDir(at(rel.substr(0, i)));
  }
  // Another table, for the run's system type.
  void table(std::span<const char* const> entries) { parseTable(run.db, run.system.type, entries); }
  // The image `name` in the current directory, with what `image` holds
  // (archive flag, SNES layout).
  bool handle(const char* crc, const std::string& name) {
    // A copy per call: each image gets its own name, while the archive and SNES fields set on
    // `image` carry over.
    Image current = image;
    current.name = name;
    return engine.place(current, crc);
  }
  // place bumps haveCount and foundThisRun together outside the second pass, so they must agree
  // here; the shared count is returned.
  int have(const char* crc) const {
    const int e = lookupCrcText(run.db, crc, 0);
    EXPECT_EQ(run.db.tallies.haveCount[e], run.db.tallies.foundThisRun[e]);
    return run.db.tallies.haveCount[e];
  }
  // dirs mode groups as ZarnInfo.cfg would give them.
  void useGroups() {
    run.config.groups[0] = {"(UE)", "USA\\", "", true};
    run.config.groups[1] = {"Aladdin*(J)", "Walt Disney\\Japan\\", "jgg", true};
    run.config.loaded = true;
  }
  // The changes log as written so far (the log is closed; a later line
  // opens it again for appending).
  std::string logFile() {
    run.changesLog.close();
    return readFile(at("GGLog.txt"));
  }
  std::string out() { return run.out.text(); }
  std::string err() { return run.err.text(); }

  TempDir dir;
  test::TestRun run;
  Disk& disk;
  Image image;
  RenameEngine engine;
};

bool has(const std::vector<std::string>& words, const char* w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

TEST(Engine, Targets) {
  // Worked rows: a rename takes the entry name plus the source extension lowered, so "aladdin.GG"
  // becomes "Aladdin (J).gg", while move keeps the source name unchanged. An archive takes
  // archiveExtension, so "x.7Z" ends in ".7z". "noext" and ".gg" have no extension, so neither
  // does the target. A dirs group adds its folder and, for group 1, ".jgg", unless the image came
  // from an archive.
  struct Case {
    std::vector<std::string> words;
    const char* crc;
    const char* source;
    const char* target;
    bool archive = false;
    bool groups = false;
  } cases[] = {
      {{"rename"}, kAladdinJ, "aladdin.GG", "GGRen/Aladdin (J).gg"},
      {{"rename", "sep_"}, kAladdinJ, "aladdin.GG", "GGRen/Aladdin_(J).gg"},
      {{"inplace", "nosep"}, kAladdinJ, "aladdin.GG", "Aladdin(J).gg"},
      {{"move"}, kAladdinJ, "aladdin.GG", "GGRen/aladdin.GG"},
      {{"rename"}, kAladdinJ, "x.zip", "GGRen/Aladdin (J).zip", true},
      {{"rename"}, kAladdinJ, "x.ZIP", "GGRen/Aladdin (J).zip", true},
      {{"rename"}, kAladdinJ, "x.7Z", "GGRen/Aladdin (J).7z", true},  // the archive's format names it
      {{"rename"}, kAladdinJ, "noext", "GGRen/Aladdin (J)"},
      {{"rename"}, kAladdinJ, ".gg", "GGRen/Aladdin (J)"},
      {{"rename"}, kAladdinJ, "a.b.Gg", "GGRen/Aladdin (J).gg"},
      {{"rename"}, kAladdinJ, "a\\b.gg", "GGRen/Aladdin (J).gg"},
      {{"inplace"}, kAladdinJ, "Aladdin (J).gg", "Aladdin (J).gg"},
      {{"rename", "dirs"}, kAladdinJ, "a.gg", "GGRen/Walt Disney/Japan/Aladdin (J).jgg", false, true},
      {{"rename", "dirs", "sep-"}, kAladdinJ, "a.gg", "GGRen/Walt Disney/Japan/Aladdin-(J).jgg", false, true},
      {{"rename", "dirs"}, kAladdinUE, "a.GG", "GGRen/USA/Aladdin (UE) [!].gg", false, true},
      {{"rename", "dirs"}, kAladdinJ, "a.zip", "GGRen/Walt Disney/Japan/Aladdin (J).zip", true, true},
      {{"rename"}, kAladdinJ, "a.gg", "GGRen/Aladdin (J).gg", false, true},  // groups without dirs
      {{"move", "dirs"}, kAladdinJ, "a.GG", "GGRen/a.GG", false, true},
      {{"move", "force63", "sep_"}, kStimpy, "stimpy yak.gg", "GGRen/stimpy yak.gg"},
      {{"rename", "force63"}, kStimpy, "s.gg", "GGRen/QuestfortheShavenYakStarringRenHoek&Stimpy(UE)[b1].gg"},
      {{"rename"}, kStimpy, "s.gg", "GGRen/Quest for the Shaven Yak Starring Ren Hoek & Stimpy (UE) [b1].gg"},
      {{"rename", "force63"}, kAladdinJ, "a.gg", "GGRen/Aladdin (J).gg"},
  };
  for (const Case& c : cases) {
    Bench b(c.words);
    b.image.fromArchive = c.archive;
    // Lowered here, so "x.ZIP" is expected to end in ".zip".
    if (c.archive) b.image.archiveExtension = lowerAscii(extensionOf(c.source));
    if (c.groups) b.useGroups();
    b.put(c.source, "image bytes");
    SCOPED_TRACE(c.target);
    EXPECT_TRUE(b.handle(c.crc, c.source));
    EXPECT_EQ(readFile(b.at(c.target)), "image bytes");
    // An inplace row whose name is already right moves onto itself, so only the other rows check
    // that the source is gone.
    if (std::string(c.target) != c.source) {
      EXPECT_FALSE(exists(b.at(c.source)));
    }
    EXPECT_EQ(b.have(c.crc), 1);
    // GGRen is made in every mode but inplace, even when the image lands in a group folder below
    // it.
    EXPECT_EQ(exists(b.at("GGRen")), !has(c.words, "inplace"));
    if (has(c.words, "move")) {
      // Move runs never make group folders, even with dirs given and groups loaded.
      EXPECT_EQ(test::listNames(b.at("GGRen")).size(), 1u);  // no group dirs
    }
    // Group folders are announced only when groups are loaded, dirs is given and the run is not a
    // move. Each "Creating" text is padded to 36 characters: "Creating USA\" is 13 plus 23 spaces,
    // and "Creating Walt Disney\Japan\" is 27 plus 9. A single newline ends the pair.
    const bool groupDirs = c.groups && has(c.words, "dirs") && !has(c.words, "move");
    EXPECT_EQ(b.out(), groupDirs ? "Creating USA\\" + std::string(23, ' ') + "Creating Walt Disney\\Japan\\" +
                                            std::string(9, ' ') + "\n"
                                      : "");
    EXPECT_EQ(b.err(), "");
    // No row needs a second pass: nothing was parked.
    EXPECT_FALSE(b.engine.secondPassWanted());
  }
}

TEST(Engine, Force63Rule) {
  // sixty is exactly 60 characters (50 a, a space, 9 b) and passes unchanged; one more character
  // makes 61, and dropping the space brings it back to 60. Sixty-one x's have no space to drop, so
  // they become 21 + 3 + 36 = 60. The fourth input is 73 characters and 70 once its three spaces
  // go, so it keeps its first 21 ("A" and 20 b) and its last 36 (35 c and "Z").
  const std::string sixty = std::string(50, 'a') + " " + std::string(9, 'b');
  struct Case {
    std::string in, out;
  } cases[] = {
      {sixty, sixty},
      {sixty + "c", std::string(50, 'a') + std::string(9, 'b') + "c"},
      {std::string(61, 'x'), std::string(21, 'x') + "..." + std::string(36, 'x')},
      {"A " + std::string(30, 'b') + " " + std::string(38, 'c') + " Z",
       "A" + std::string(20, 'b') + "..." + std::string(35, 'c') + "Z"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string got = shortenForce63(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // Every output fits the limit of 60.
    EXPECT_LE(got.size(), 60u);
  }
}

TEST(Engine, ExtensionOf) {
  struct Case {
    const char* name;
    const char* ext;
  } cases[] = {{"a.GG", ".GG"}, {"a.b.c", ".c"}, {".gg", ""}, {"noext", ""}, {"x.", "."}, {".a.gg", ".gg"}};
  // The extension runs from the last dot, except that a leading dot alone gives none: ".gg" gives
  // "", ".a.gg" gives ".gg", and "x." gives ".".
  for (const Case& c : cases) EXPECT_EQ(extensionOf(c.name), c.ext) << c.name;
}

TEST(Engine, Duplicates) {
  // The taken file blocks the target, so the image goes to GGDupes under the entry name plus the
  // source extension unlowered. The dupes name gets no separator, no force63 and no group
  // extension, so "ALADDIN.GG" under sep_ lands as "Aladdin (J).GG" and "x.ZIP" as "Aladdin
  // (J).ZIP". A move run keeps the source name. A null `shown` marks quiet rows, where the
  // "already exists" message is dropped.
  struct Case {
    std::vector<std::string> words;
    const char* crc;
    const char* source;
    const char* taken;  // already there, blocking the target
    const char* shown;  // the target the message names
    const char* lands;
    bool archive = false;
  } cases[] = {
      {{"rename", "sep_"}, kAladdinJ, "ALADDIN.GG", "GGRen/Aladdin_(J).gg", "GGRen\\Aladdin_(J).gg",
       "GGDupes/Aladdin (J).GG"},
      {{"move"}, kAladdinJ, "aladdin.GG", "GGRen/aladdin.GG", "GGRen\\aladdin.GG", "GGDupes/aladdin.GG"},
      {{"rename", "force63", "nosep"}, kStimpy, "s.Gg", "GGRen/QuestfortheShavenYakStarringRenHoek&Stimpy(UE)[b1].gg",
       "GGRen\\QuestfortheShavenYakStarringRenHoek&Stimpy(UE)[b1].gg", "GGDupes/Quest for the Shaven Yak Starring Ren Hoek & Stimpy (UE) [b1].Gg"},
      {{"rename", "dirs", "quiet"}, kAladdinJ, "a.Gg", "GGRen/Walt Disney/Japan/Aladdin (J).jgg",
       nullptr, "GGDupes/Aladdin (J).Gg"},
      {{"rename"}, kAladdinJ, "x.ZIP", "GGRen/Aladdin (J).zip", "GGRen\\Aladdin (J).zip", "GGDupes/Aladdin (J).ZIP", true},
      {{"rename"}, kAladdinJ, "noext", "GGRen/Aladdin (J)", "GGRen\\Aladdin (J)", "GGDupes/Aladdin (J)"},
      {{"rename", "quiet"}, kAladdinJ, "a.gg", "GGRen/Aladdin (J).gg", nullptr, "GGDupes/Aladdin (J).gg"},
  };
  for (const Case& c : cases) {
    Bench b(c.words);
    if (has(c.words, "dirs")) b.useGroups();
    b.image.fromArchive = c.archive;
    if (c.archive) b.image.archiveExtension = lowerAscii(extensionOf(c.source));
    b.put(c.taken, "first copy");
    b.put(c.source, "second copy");
    SCOPED_TRACE(c.lands);
    EXPECT_TRUE(b.handle(c.crc, c.source));
    EXPECT_EQ(readFile(b.at(c.taken)), "first copy");
    EXPECT_EQ(readFile(b.at(c.lands)), "second copy");
    EXPECT_FALSE(exists(b.at(c.source)));
    EXPECT_EQ(b.out(), c.shown ? std::string("File ") + c.shown + " already exists (Original: " +
                                          c.source + ")\n"
                                    : "");
    // A duplicate still counts as a copy found.
    EXPECT_EQ(b.have(c.crc), 1);
  }
}

// The duplicates name and the first `taken` numbered names are in use.
void fillDupes(Bench& b, int taken) {
  b.put("GGRen/Aladdin (J).gg", "r");
  b.put("GGDupes/Aladdin (J).gg", "d");
  std::string name = "Aladdin (J).gg";
  for (int i = 0; i < taken; ++i) {
    // Each name is derived from the previous one, in the same order moveWithTempNames tries them.
    name = *nextTempSuffix(name);
    b.put("GGDupes/" + name, "t" + std::to_string(i));
  }
}

TEST(Engine, TemporaryNames) {
  // The numbered names run from .g0 to .g9 and then from .10 to .99, 100 in all. With 10 taken the
  // image lands on .10, and with 99 taken it gets the last, .99. With all 100 taken the image
  // stays where it was and is still counted.
  struct Case {
    int taken;
    const char* lands;  // nullptr: stays
  } cases[] = {{0, "GGDupes/Aladdin (J).g0"}, {1, "GGDupes/Aladdin (J).g1"},
               {10, "GGDupes/Aladdin (J).10"}, {99, "GGDupes/Aladdin (J).99"}, {100, nullptr}};
  for (const Case& c : cases) {
    Bench b({"rename", "quiet"});
    fillDupes(b, c.taken);
    b.put("a.gg", "mine");
    EXPECT_TRUE(b.handle(kAladdinJ, "a.gg"));
    EXPECT_EQ(b.have(kAladdinJ), 1);
    // GGDupes holds the dupes name, the numbered names filled, and the image when it landed.
    EXPECT_EQ(test::listNames(b.at("GGDupes")).size(), 1u + c.taken + (c.lands ? 1 : 0));
    if (c.lands) {
      EXPECT_EQ(readFile(b.at(c.lands)), "mine");
      EXPECT_EQ(b.out(), "");
    } else {
      EXPECT_EQ(readFile(b.at("a.gg")), "mine");
      EXPECT_EQ(b.out(), "Out of temp filenames!\n");  // even under quiet
    }
    EXPECT_EQ(b.err(), "");
  }
}

// One walk as the driver runs it: every file of the folder's listing, taken
// once; in the second walk only the "{Zarn}" names. The CRC comes from the
// file's contents through `crcs`.
void walk(Bench& b, const std::map<std::string, const char*>& crcs) {
  // The listing is read once when the loop starts, so a file parked under "{Zarn}" in this walk is
  // handled only in the next.
  for (const DirEntry& e : b.disk.listDirectory(".")) {
    if (e.kind != EntryKind::File) continue;
    if (b.engine.secondPass && e.name.find("{Zarn}") == std::string::npos) continue;
    // The CRC is chosen by the file's contents, so swapped contents are identified whatever the
    // names say; files with unknown contents are skipped.
    auto it = crcs.find(readFile(b.at(e.name)));
    if (it != crcs.end()) b.handle(it->second, e.name);
  }
}

// As the driver does, the second walk runs only when asked for, with secondPass set before it.
void walkTwice(Bench& b, const std::map<std::string, const char*>& crcs) {
  walk(b, crcs);
  if (!b.engine.secondPassWanted()) return;
  b.engine.secondPass = true;
  walk(b, crcs);
}

TEST(Engine, InplaceSwapsNamesThroughTheSecondPass) {
  Bench b({"inplace", "changes"});
  // Trace: "Aladdin (J).gg" holds the UE bytes, and its target "Aladdin (UE) [!].gg" is taken, so
  // it is parked as "{Zarn}Aladdin (UE) [!].gg". The J bytes then move to the freed "Aladdin
  // (J).gg". The second walk moves the parked file to "Aladdin (UE) [!].gg", which is free by
  // then. The log's third line names the parked file as the old name, and the second walk counts
  // nothing.
  b.put("Aladdin (J).gg", "UE bytes");
  b.put("Aladdin (UE) [!].gg", "J bytes");
  walkTwice(b, {{"J bytes", kAladdinJ}, {"UE bytes", kAladdinUE}});
  EXPECT_TRUE(b.engine.secondPassWanted());
  EXPECT_EQ(test::listNames(b.dir.path()),
            (std::vector<std::string>{"Aladdin (J).gg", "Aladdin (UE) [!].gg", "GGLog.txt"}));
  EXPECT_EQ(readFile(b.at("Aladdin (J).gg")), "J bytes");
  EXPECT_EQ(readFile(b.at("Aladdin (UE) [!].gg")), "UE bytes");
  EXPECT_EQ(b.have(kAladdinJ), 1);
  EXPECT_EQ(b.have(kAladdinUE), 1);
  EXPECT_EQ(b.logFile(),
            "N: \"Aladdin (UE) [!]\"  O: \"Aladdin (J)\"\n"
            "N: \"Aladdin (J)\"  O: \"Aladdin (UE) [!]\"\n"
            "N: \"Aladdin (UE) [!]\"  O: \"{Zarn}Aladdin (UE) [!]\"\n");
  EXPECT_EQ(b.err(), "");
}

TEST(Engine, InplaceTrueDuplicateIsParkedThenMovedToDupes) {
  Bench b({"inplace"});
  b.put("Aladdin (J).gg", "J bytes");
  // copy.gg's target is held by an identical file, so the first walk parks it and makes no GGDupes
  // yet. In the second walk the name is still taken, and with secondPass set there is no parking,
  // so the parked file goes to GGDupes under the entry name plus its extension.
  b.put("copy.gg", "J bytes");
  walk(b, {{"J bytes", kAladdinJ}});
  EXPECT_TRUE(b.engine.secondPassWanted());
  EXPECT_TRUE(exists(b.at("{Zarn}Aladdin (J).gg")));
  EXPECT_FALSE(exists(b.at("GGDupes")));
  b.engine.secondPass = true;
  walk(b, {{"J bytes", kAladdinJ}});
  EXPECT_EQ(test::listNames(b.dir.path()), (std::vector<std::string>{"Aladdin (J).gg", "GGDupes"}));
  EXPECT_EQ(test::listNames(b.at("GGDupes")), (std::vector<std::string>{"Aladdin (J).gg"}));
  EXPECT_EQ(b.out(), "File .\\Aladdin (J).gg already exists (Original: {Zarn}Aladdin (J).gg)\n");
  EXPECT_EQ(b.have(kAladdinJ), 2);  // both counted in the first walk only
}

TEST(Engine, InplaceParkingNameTakenGoesToDupes) {
  Bench b({"inplace"});
  b.put("Aladdin (J).gg", "1");
  // The parking name is itself taken, so parking fails and the image goes straight to GGDupes in
  // the same walk; the older parked file is left untouched.
  b.put("{Zarn}Aladdin (J).gg", "2");
  b.put("z.gg", "3");
  EXPECT_TRUE(b.handle(kAladdinJ, "z.gg"));
  EXPECT_EQ(readFile(b.at("GGDupes/Aladdin (J).gg")), "3");
  EXPECT_EQ(readFile(b.at("{Zarn}Aladdin (J).gg")), "2");
}

TEST(Engine, ListLogsAndCountsOnly) {
  // A list run logs and counts but moves nothing and makes no folders, even with dirs and groups;
  // GGLog.txt is the only new file. Under changes, an image already named right is logged too.
  Bench b({"list", "dirs", "changes"});
  b.useGroups();
  b.put("aladdin.gg", "x");
  b.put("Aladdin (J).gg", "y");
  EXPECT_TRUE(b.handle(kAladdinJ, "aladdin.gg"));
  EXPECT_TRUE(b.handle(kAladdinJ, "Aladdin (J).gg"));
  EXPECT_EQ(b.have(kAladdinJ), 2);
  EXPECT_EQ(test::listNames(b.dir.path()),
            (std::vector<std::string>{"Aladdin (J).gg", "GGLog.txt", "aladdin.gg"}));
  EXPECT_EQ(b.out(), "N: \"Aladdin (J)\"  O: \"aladdin\"\nN: \"Aladdin (J)\"  O: \"Aladdin (J)\"\n");
}

TEST(Engine, UnknownImagesAreLeftAlone) {
  struct Case {
    const char* mode;
    const char* knownLands;  // where a known image handled next goes
  } cases[] = {{"rename", "GGRen/Aladdin (J).gg"},
               {"move", "GGRen/k.gg"},
               {"inplace", "Aladdin (J).gg"},
               {"list", "k.gg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Bench b({c.mode, "changes"});
    b.put("u.gg", "x");
    // An unknown image is neither logged nor moved, and no folder is made for it.
    EXPECT_FALSE(b.handle(kUnknown, "u.gg"));
    EXPECT_EQ(test::listNames(b.dir.path()), std::vector<std::string>{"u.gg"});
    EXPECT_EQ(b.out(), "");
    // The unknown image used up none of the once-per-run directory work:
    // the next known image still gets its directory made and lands.
    b.put("k.gg", "k");
    EXPECT_TRUE(b.handle(kAladdinJ, "k.gg"));
    EXPECT_EQ(readFile(b.at(c.knownLands)), "k");
    EXPECT_EQ(readFile(b.at("u.gg")), "x");
    EXPECT_EQ(b.err(), "");
  }
}

TEST(Engine, ChangesLogNamesTheCanonicalName) {
  // The log names the entry's full name, before force63 shortening and even in move runs where the
  // file keeps its own name; only the separator rule is applied to it.
  struct Case {
    std::vector<std::string> words;
    const char* line;
  } cases[] = {
      {{"list", "changes"}, "N: \"Quest for the Shaven Yak Starring Ren Hoek & Stimpy (UE) [b1]\"  O: \"s\"\n"},
      {{"move", "changes"}, "N: \"Quest for the Shaven Yak Starring Ren Hoek & Stimpy (UE) [b1]\"  O: \"s\"\n"},
      {{"rename", "force63", "changes-"}, "O: \"s\"  N: \"Quest for the Shaven Yak Starring Ren Hoek & Stimpy (UE) [b1]\"\n"},
      {{"rename", "force63", "sep_", "changesnew"}, "N: \"Quest_for_the_Shaven_Yak_Starring_Ren_Hoek_&_Stimpy_(UE)_[b1]\"  O: \"s\"\n"},
  };
  for (const Case& c : cases) {
    Bench b(c.words);
    b.put("s.gg", "x");
    EXPECT_TRUE(b.handle(kStimpy, "s.gg"));
    EXPECT_EQ(b.out(), c.line);
    EXPECT_EQ(b.logFile(), c.line);
  }
}

TEST(Engine, ChangesnewWithSeparatorSkipsNamesAlreadyRight) {
  // With sep_ and changesnew, the file already named "Aladdin_(J).gg" gives no log line and stays,
  // while the UE file is logged and renamed to its underscored name.
  Bench b({"inplace", "changesnew", "sep_"});
  b.put("Aladdin_(J).gg", "x");
  b.put("Aladdin (UE) [!].gg", "y");
  b.handle(kAladdinJ, "Aladdin_(J).gg");
  b.handle(kAladdinUE, "Aladdin (UE) [!].gg");
  EXPECT_EQ(b.out(), "N: \"Aladdin_(UE)_[!]\"  O: \"Aladdin (UE) [!]\"\n");
  EXPECT_TRUE(exists(b.at("Aladdin_(J).gg")));
  EXPECT_TRUE(exists(b.at("Aladdin_(UE)_[!].gg")));
}

TEST(Engine, MoveitCopiesEveryImage) {
  // moveit copies every image handed over, known or not, and leaves the sources in place. place
  // still reports whether the entry is known but counts nothing. A taken target gets "_" appended,
  // and the older copy is kept.
  Bench b({"moveit", "changes"});
  const TempDir& root = b.run.driveRoot;  // "i:\\" lands here
  test::makeDir(root / "moveit");
  test::writeFile(root / "moveit/taken.gg", "old");
  b.put("known.gg", "k");
  b.put("other.gg", "o");
  b.put("taken.gg", "t");
  EXPECT_TRUE(b.handle(kAladdinJ, "known.gg"));
  EXPECT_FALSE(b.handle(kUnknown, "other.gg"));
  EXPECT_TRUE(b.handle(kAladdinUE, "taken.gg"));
  EXPECT_EQ(b.out(),
            "Moving known.gg to i:\\moveit\\known.gg\n"
            "Moving other.gg to i:\\moveit\\other.gg\n"
            "Moving taken.gg to i:\\moveit\\taken.gg\n");
  EXPECT_EQ(test::listNames(root / "moveit"),
            (std::vector<std::string>{"known.gg", "other.gg", "taken.gg", "taken.gg_"}));
  EXPECT_EQ(readFile(root / "moveit/taken.gg"), "old");
  EXPECT_EQ(readFile(root / "moveit/taken.gg_"), "t");
  EXPECT_EQ(readFile(root / "moveit/known.gg"), "k");
  EXPECT_EQ(test::listNames(b.dir.path()), (std::vector<std::string>{"known.gg", "other.gg", "taken.gg"}));
  EXPECT_EQ(b.have(kAladdinJ), 0);
  EXPECT_EQ(b.err(), "");
}

TEST(Engine, MoveitWithoutItsDirectoryTellsTheUser) {
  Bench b({"moveit", "quiet"});
  const TempDir& root = b.run.driveRoot;
  b.put("a.gg", "a");
  // Without i:\moveit both copies fail, but only the second, to the "_" name, is reported. place
  // still returns true for the known entry, and quiet silences only the "Moving" line.
  EXPECT_TRUE(b.handle(kAladdinJ, "a.gg"));
  EXPECT_EQ(b.out(), "");
  EXPECT_EQ(b.err(), "Cannot copy a.gg to i:\\moveit\\a.gg_: No such file or directory\n");
  EXPECT_TRUE(exists(b.at("a.gg")));
  EXPECT_TRUE(test::listNames(root.path()).empty());
}

TEST(Engine, FileInPlaceOfADirectory) {
  {
    // A plain file named GGRen blocks the rename folder. The first image's folder creation fails,
    // so place returns false and nothing is counted. The once-per-run flag is already set, so the
    // second image does not retry the folder; its move fails with "Not a directory", is reported
    // and still counts.
    Bench b({"rename"});
    b.put("GGRen", "user file");
    b.put("a.gg", "a");
    b.put("b.gg", "b");
    EXPECT_FALSE(b.handle(kAladdinJ, "a.gg"));
    EXPECT_EQ(b.have(kAladdinJ), 0);
    EXPECT_TRUE(b.handle(kAladdinUE, "b.gg"));  // not retried; the move fails
    EXPECT_EQ(b.have(kAladdinUE), 1);
    EXPECT_EQ(b.err(),
              "Error creating dir: 'GGRen'\n"
              "Cannot move b.gg to GGRen\\Aladdin (UE) [!].gg: Not a directory\n");
    EXPECT_EQ(readFile(b.at("GGRen")), "user file");
    EXPECT_TRUE(exists(b.at("a.gg")) && exists(b.at("b.gg")));
  }
  {
    // GGDupes is a file, so the duplicate has nowhere to go: place returns false, the image stays
    // uncounted, and the "already exists" message still comes first.
    Bench b({"rename"});
    b.put("GGRen/Aladdin (J).gg", "first");
    b.put("GGDupes", "user file");
    b.put("a.gg", "a");
    EXPECT_FALSE(b.handle(kAladdinJ, "a.gg"));
    EXPECT_EQ(b.have(kAladdinJ), 0);
    EXPECT_EQ(b.out(), "File GGRen\\Aladdin (J).gg already exists (Original: a.gg)\n");
    EXPECT_EQ(b.err(), "Error creating dir: 'GGDupes'\n");
    EXPECT_EQ(readFile(b.at("a.gg")), "a");
  }
  {
    // A file blocks a group folder. The creation failure is only reported; the move into the
    // folder then fails, is reported, and the image still counts.
    Bench b({"rename", "dirs", "quiet"});
    b.useGroups();
    b.put("GGRen/Walt Disney", "user file");
    b.put("a.gg", "a");
    EXPECT_TRUE(b.handle(kAladdinJ, "a.gg"));
    EXPECT_EQ(b.have(kAladdinJ), 1);
    EXPECT_EQ(b.err(),
              "Error creating dir: 'GGRen\\Walt Disney'\n"
              "Cannot move a.gg to GGRen\\Walt Disney\\Japan\\Aladdin (J).jgg: Not a directory\n");
    EXPECT_EQ(readFile(b.at("a.gg")), "a");
    EXPECT_EQ(readFile(b.at("GGRen/Walt Disney")), "user file");
  }
}

// Refuses every move whose target begins with one of the prefixes.
class DenyingDisk : public RealDisk {
 public:
  explicit DenyingDisk(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes)) {}
  // The prefixes match the native target, which uses "/" as the rows show. The refusal is EACCES,
  // which the engine treats like a taken name.
  FsStatus moveFile(const std::string& from, const std::string& to) override {
    for (const std::string& p : prefixes_)
      if (to.compare(0, p.size(), p) == 0) return FsStatus::fromErrno(EACCES);
    return RealDisk::moveFile(from, to);
  }

 private:
  std::vector<std::string> prefixes_;
};

TEST(Engine, AccessDeniedIsHandledAsADuplicate) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> denied;
    const char* lands;  // nullptr: stays
    const char* out;
  } cases[] = {
      {{"rename"}, {"GGRen/"}, "GGDupes/Aladdin (J).gg",
       "File GGRen\\Aladdin (J).gg already exists (Original: a.gg)\n"},
      {{"inplace"}, {"./"}, "GGDupes/Aladdin (J).gg",
       "File .\\Aladdin (J).gg already exists (Original: a.gg)\n"},
      {{"rename"}, {"GGRen/", "GGDupes/Aladdin (J).gg"}, "GGDupes/Aladdin (J).g0",
       "File GGRen\\Aladdin (J).gg already exists (Original: a.gg)\n"},
      {{"rename"}, {"GGRen/", "GGDupes/"}, nullptr,
       "File GGRen\\Aladdin (J).gg already exists (Original: a.gg)\nOut of temp filenames!\n"},
  };
  for (const Case& c : cases) {
    DenyingDisk disk(c.denied);
    Bench b(c.words, SystemType::GameGear, &disk);
    b.put("a.gg", "a");
    EXPECT_TRUE(b.handle(kAladdinJ, "a.gg"));
    EXPECT_EQ(readFile(b.at(c.lands ? c.lands : "a.gg")), "a");
    EXPECT_EQ(b.out(), c.out);
    EXPECT_EQ(b.have(kAladdinJ), 1);
    EXPECT_FALSE(b.engine.secondPassWanted());
  }
}

TEST(Engine, VanishedSourceIsReportedCountedAndTheRunGoesOn) {
  struct Case {
    const char* mode;
    const char* err;
  } cases[] = {
      {"rename", "Cannot move gone.gg to GGRen\\Aladdin (J).gg: No such file or directory\n"},
      {"inplace", "Cannot move gone.gg to .\\Aladdin (J).gg: No such file or directory\n"},
      {"move", "Cannot move gone.gg to GGRen\\gone.gg: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    Bench b({c.mode});
    b.put("b.gg", "b");
    // A missing source fails with "No such file or directory", which is reported rather than
    // treated as a taken name; the image is counted and the next one is handled normally.
    EXPECT_TRUE(b.handle(kAladdinJ, "gone.gg"));
    EXPECT_EQ(b.err(), c.err);
    EXPECT_EQ(b.have(kAladdinJ), 1);
    EXPECT_TRUE(b.handle(kAladdinUE, "b.gg"));
    EXPECT_FALSE(exists(b.at("b.gg")));
  }
}

// A table of names of the given lengths; entry i has the CRC text 0000000i.
struct LongNames {
  explicit LongNames(std::initializer_list<size_t> lengths) {
    int i = 0;
    // With i a single digit, each CRC text is 8 characters, followed by a space and the name.
    for (size_t n : lengths) texts.push_back("0000000" + std::to_string(i++) + " " + std::string(n, 'n'));
    // The pointers are taken only after every string is in place, so no later push_back can move
    // the characters out from under them.
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
  }
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
};

TEST(Engine, NamesAtAndBeyondTheLimit) {
  // 252 characters plus ".gg" make 255, a name that fits; 253 make 256, and that move fails with
  // "File name too long", which is reported while the image stays and is counted. The inplace row
  // is blocked, so the image is parked under "{Zarn}" plus those 255 characters, which is too
  // long; the failure is reported and the image stays. The move row keeps its 252-character source
  // name.
  LongNames table({252, 253});
  struct Case {
    std::vector<std::string> words;
    const char* crc;
    const char* source;
    std::string lands;  // "" : stays
    std::string err;
    const char* blocker = nullptr;
  } cases[] = {
      {{"rename"}, "00000000", "a.gg", "GGRen/" + std::string(252, 'n') + ".gg", ""},
      {{"rename"}, "00000001", "a.gg", "",
       "Cannot move a.gg to GGRen\\" + std::string(253, 'n') + ".gg: File name too long\n"},
      {{"inplace"}, "00000000", "a.gg", "", "Cannot move a.gg to .\\{Zarn}" + std::string(252, 'n') +
                                                ".gg: File name too long\n",
       "exists"},
      {{"move"}, "00000000", nullptr, "GGRen/" + std::string(252, 'm') + ".gg", ""},
  };
  for (Case& c : cases) {
    Bench b(c.words);
    b.table(table.ptrs);
    // The move row has no fixed source: it uses a 252-character name, so that keeping it also
    // gives a name at the limit.
    const std::string source = c.source ? c.source : std::string(252, 'm') + ".gg";
    b.put(source, "data");
    if (c.blocker) b.put(std::string(252, 'n') + ".gg", "blocker");
    EXPECT_TRUE(b.handle(c.crc, source));
    EXPECT_EQ(readFile(b.at(c.lands.empty() ? source : c.lands)), "data");
    EXPECT_EQ(b.err(), c.err);
    EXPECT_EQ(b.have(c.crc), 1);
  }
}

TEST(Engine, CleanNamesOfTypes3And10) {
  const char* entries[] = {"11111111 Game<hack> (U){x}"};
  Bench b({"rename"}, SystemType::Atari7800);
  b.table(entries);
  b.put("g.a78", "g");
  // On this system type the entry's "<hack>" and "{x}" parts are dropped, leaving "Game (U)".
  EXPECT_TRUE(b.handle("11111111", "g.a78"));
  EXPECT_EQ(readFile(b.at("GGRen/Game (U).a78")), "g");
}

TEST(Engine, CompanionFilesFollowOnType20Only) {
  // On Intellivision, the .cfg and .key files sharing the source stem follow the image and take
  // the new stem; on Game Gear they stay. other.cfg never moves.
  for (SystemType type : {SystemType::Intellivision, SystemType::GameGear}) {
    Bench b({"rename"}, type);
    b.put("game.bin", "image");
    b.put("game.cfg", "cfg");
    b.put("game.key", "key");
    b.put("other.cfg", "other");
    EXPECT_TRUE(b.handle(kAladdinJ, "game.bin"));
    EXPECT_EQ(readFile(b.at("GGRen/Aladdin (J).bin")), "image");
    const std::vector<std::string> moved = {"Aladdin (J).bin", "Aladdin (J).cfg", "Aladdin (J).key"};
    EXPECT_EQ(test::listNames(b.at("GGRen")),
              type == SystemType::Intellivision ? moved : std::vector<std::string>{"Aladdin (J).bin"});
    EXPECT_TRUE(exists(b.at("other.cfg")));
    EXPECT_EQ(b.err(), "");
  }
  Bench b({"rename"}, SystemType::Intellivision);  // a missing companion is no failure
  b.put("game.bin", "image");
  b.put("game.key", "key");
  // The missing .cfg is a failed move with ENOENT, which is not reported; the .key still follows.
  b.handle(kAladdinJ, "game.bin");
  EXPECT_EQ(test::listNames(b.at("GGRen")), (std::vector<std::string>{"Aladdin (J).bin", "Aladdin (J).key"}));
  EXPECT_EQ(b.err(), "");
}

// A dry run moves nothing: the companions' moves are told with the image's.
TEST(Engine, CompanionsInADryRunAreToldOnly) {
  TempDir dir;
  test::TestRun run(dir.path());
  run.useSystem(SystemType::Intellivision);
  run.opt = parseOptions({"rename"}, run.system.type, run.out.stream());
  for (const char* name : {"game.bin", "game.cfg", "game.key"}) test::writeFile(dir / name, name);
  DryRunDisk dry(run.disk, run.out.stream());
  RenameEngine engine(run.opt, run.system, dry, run.console, run.db, run.config, run.changesLog);
  Image image;
  image.name = "game.bin";
  EXPECT_TRUE(engine.place(image, kAladdinJ));
  // The folder is announced first, then the companions, because they are moved before the image
  // itself.
  EXPECT_EQ(run.out.text(),
            "Would create folder GGRen\n"
            "Would move game.cfg to GGRen\\Aladdin (J).cfg\n"
            "Would move game.key to GGRen\\Aladdin (J).key\n"
            "Would move game.bin to GGRen\\Aladdin (J).bin\n");
  EXPECT_EQ(test::listNames(dir.path()), (std::vector<std::string>{"game.bin", "game.cfg", "game.key"}));
}

// "abcde9999" shares only its first five characters with the entry "abcde1234", so under renameb
// or moveb the image is filed under SNESChk and place returns false. The listed value is read
// after those five characters and equals 0x1234, which prints as 04660. In row 1, 0x1234 + 0xEDCB
// = 0xFFFF, so there is no "b"; in row 2 the sum is 0x1000, so "(04660b)". In row 3 the computed
// checksum 0x1111 = 4369 differs, so both values appear. Plain "rename" files nothing.
TEST(Engine, SnesCheckPath) {
  const char* entries[] = {"abcde1234 Some Game (U)"};
  struct Case {
    std::vector<std::string> words;
    const char* source;
    uint32_t checksum, headerSum, complement;
    const char* lands;  // nullptr: stays
    const char* line;
    bool archive = false;
  } cases[] = {
      {{"renameb", "changes"}, "game.smc", 0x1234, 0x1234, 0xEDCB, "SNESChk/Some Game (U) (04660).smc",
       "N: \"Some Game (U) (04660)\"  O: \"game\"\n"},
      {{"renameb"}, "game.SMC", 0x1234, 0x1000, 0, "SNESChk/Some Game (U) (04660b).SMC", ""},
      {{"renameb"}, "game.smc", 0x1111, 0, 0xFFFF, "SNESChk/Some Game (U) (04660-04369).smc", ""},
      {{"renameb", "sep_"}, "game.smc", 0x1234, 0, 0xFFFF, "SNESChk/Some_Game_(U)_(04660).smc", ""},
      {{"renameb"}, "x.zip", 0x1234, 0, 0xFFFF, "SNESChk/Some Game (U) (04660).zip", "", true},
      {{"moveb", "changes"}, "game.smc", 0x1234, 0, 0xFFFF, "SNESChk/game (04660).smc",
       "N: \"game (04660)\"  O: \"game\"\n"},
      {{"moveb"}, "game (04660).smc", 0x1234, 0, 0xFFFF, "SNESChk/game (04660).smc", ""},
      {{"rename", "changes"}, "game.smc", 0x1234, 0, 0xFFFF, nullptr, ""},
      {{"list", "renameb", "changes"}, "game.smc", 0x1234, 0, 0xFFFF, nullptr,
       "N: \"Some Game (U) (04660)\"  O: \"game\"\n"},
  };
  for (const Case& c : cases) {
    Bench b(c.words, SystemType::Snes);
    b.table(entries);
    b.image.snes.checksum = c.checksum;
    b.image.snes.headerChecksum = c.headerSum;
    b.image.snes.headerComplement = c.complement;
    b.image.fromArchive = c.archive;
    if (c.archive) b.image.archiveExtension = lowerAscii(extensionOf(c.source));
    b.put(c.source, "snes");
    SCOPED_TRACE(c.source);
    // For moveb the name is the source minus its last four characters plus the suffix, unless it
    // already holds it, so "game (04660).smc" keeps its name. A non-move run keeps the source
    // extension unlowered, as ".SMC" shows.
    EXPECT_FALSE(b.handle("abcde9999", c.source));
    EXPECT_EQ(readFile(b.at(c.lands ? c.lands : c.source)), "snes");
    EXPECT_EQ(exists(b.at("SNESChk")), c.lands != nullptr);
    EXPECT_EQ(b.out(), c.line);
    // Images filed under SNESChk are never counted.
    EXPECT_EQ(b.run.db.tallies.haveCount[0], 0);
  }
}

TEST(Engine, SnesCheckShortensLongNamesOnlyUnderForce63) {
  const char* entries[] = {"abcde1234 A Very Long Super Famicom Title With Many Words In It (J) (Rev 1)"};
  // force63 runs after the extension is added, so the 36-character tail
  // "ithManyWordsInIt(J)(Rev1)(04660).smc" ends in ".smc", and the head is
  // "AVeryLongSuperFamicom", 21 characters.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"renameb"}, "SNESChk/A Very Long Super Famicom Title With Many Words In It (J) (Rev 1) (04660).smc"},
      {{"renameb", "force63"}, "SNESChk/AVeryLongSuperFamicom...ithManyWordsInIt(J)(Rev1)(04660).smc"},
  };
  for (const auto& [words, lands] : cases) {
    Bench b(words, SystemType::Snes);
    b.table(entries);
    b.image.snes.checksum = 0x1234;
    b.image.snes.headerComplement = 0xFFFF;
    b.put("game.smc", "snes");
    EXPECT_FALSE(b.handle("abcde9999", "game.smc"));
    EXPECT_EQ(readFile(b.at(lands)), "snes") << lands;
  }
}

TEST(Engine, SnesCheckCollisionAndExactMatch) {
  const char* entries[] = {"abcde1234 Some Game (U)"};
  Bench b({"renameb"}, SystemType::Snes);
  b.table(entries);
  b.image.snes.checksum = 0x1234;
  b.image.snes.headerComplement = 0xFFFF;
  // Both the SNESChk name and its dupes name are taken, so the image takes the first numbered
  // name, ".sm0". Then "abcde1234" matches the entry in full, goes through the ordinary rename
  // into GGRen, and is the only call that counts.
  b.put("SNESChk/Some Game (U) (04660).smc", "first");
  b.put("SNESChkDupes/Some Game (U) (04660).smc", "second");
  b.put("a.smc", "third");
  b.put("b.smc", "exact");
  EXPECT_FALSE(b.handle("abcde9999", "a.smc"));
  EXPECT_EQ(readFile(b.at("SNESChkDupes/Some Game (U) (04660).sm0")), "third");
  EXPECT_EQ(b.out(), "File SNESChk\\Some Game (U) (04660).smc already exists (Original: a.smc)\n");
  EXPECT_TRUE(b.handle("abcde1234", "b.smc"));  // the full identity: an ordinary rename
  EXPECT_EQ(readFile(b.at("GGRen/Some Game (U).smc")), "exact");
  EXPECT_EQ(b.run.db.tallies.haveCount[0], 1);
}

}  // namespace
}  // namespace zarn
