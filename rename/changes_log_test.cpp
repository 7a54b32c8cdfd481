/*
 * Tests the changes-log line: both orders of N and O, the changesnew skip, the separator and nosep
 * rules, quiet output, appending to an existing GGLog.txt, and the fallback when the log cannot be
 * opened. Each case builds a TestRun in a fresh temporary folder and parses the command words. It
 * calls logNameChange once or twice, then reads back the console text and the log file.
 */
#include "rename/changes_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "base/options.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::TempDir;
using test::TestRun;

// The options of a run given `words`, as the driver completes them.
RunOptions optionsFor(const std::vector<std::string>& words, std::FILE* out) {
  RunOptions o = parseOptions(words, SystemType::GameGear, out);
  if (o.listMode) o.renameMode = true;
  return o;
}

struct Logged {
  std::string console, file;
  // Kept apart from `file` so a case that expects no line can also check that no GGLog.txt was
  // created.
  bool fileExists = false;
};

Logged logOnce(const std::vector<std::string>& words, const std::string& source,
               const std::string& canonical) {
  TempDir dir;
  TestRun run(dir.path());
  run.opt = optionsFor(words, run.out.stream());
  logNameChange(run.opt, run.console.out, run.changesLog, source, canonical);
  // The log is closed before GGLog.txt is read back, so the check sees the file as the run leaves
  // it.
  run.changesLog.close();
  Logged l;
  l.console = run.out.text();
  l.fileExists = test::exists(dir / "GGLog.txt");
  l.file = test::readFile(dir / "GGLog.txt");
  return l;
}

TEST(ChangesLog, Lines) {
  // Worked rows: the stem drops only the last extension, so "aladdin.gg" gives "aladdin" and
  // "a.b.gg" gives "a.b", while ".gg" and "noext" are kept whole. Under changesnew, "Aladdin
  // (J).zip" has the stem "Aladdin (J)", equal to the new name, so nothing is logged; "aladdin
  // (j)" differs in case and is logged. With sep_, the new name becomes "Aladdin_(J)" before the
  // comparison, so a file already named that way is skipped.
  struct Case {
    std::vector<std::string> words;
    const char* source;
    const char* canonical;
    const char* line;  // "" for none
  } cases[] = {
      {{"rename", "changes"}, "aladdin.gg", "Aladdin (J)", "N: \"Aladdin (J)\"  O: \"aladdin\"\n"},
      {{"rename", "changes-"}, "aladdin.gg", "Aladdin (J)", "O: \"aladdin\"  N: \"Aladdin (J)\"\n"},
      {{"rename", "changesnew"}, "Aladdin (J).zip", "Aladdin (J)", ""},
      {{"rename", "changesnew"}, "aladdin (j).gg", "Aladdin (J)", "N: \"Aladdin (J)\"  O: \"aladdin (j)\"\n"},
      {{"rename", "changesnew-"}, "x.gg", "Aladdin (J)", "O: \"x\"  N: \"Aladdin (J)\"\n"},
      {{"rename", "changesnew-"}, "Aladdin (J).gg", "Aladdin (J)", ""},
      {{"rename", "changesnew", "sep_"}, "Aladdin_(J).gg", "Aladdin (J)", ""},
      {{"rename", "changesnew", "sep_"}, "Aladdin (J).gg", "Aladdin (J)", "N: \"Aladdin_(J)\"  O: \"Aladdin (J)\"\n"},
      {{"rename", "changes", "nosep"}, "a.b.gg", "Aladdin (J)", "N: \"Aladdin(J)\"  O: \"a.b\"\n"},
      {{"rename", "changes"}, ".gg", "Aladdin (J)", "N: \"Aladdin (J)\"  O: \".gg\"\n"},
      {{"rename", "changes"}, "noext", "Aladdin (J)", "N: \"Aladdin (J)\"  O: \"noext\"\n"},
      {{"rename"}, "aladdin.gg", "Aladdin (J)", ""},
  };
  for (const Case& c : cases) {
    Logged l = logOnce(c.words, c.source, c.canonical);
    EXPECT_EQ(l.console, c.line) << c.source;
    EXPECT_EQ(l.file, c.line) << c.source;
    // The file exists exactly when a line was expected, because only a written line opens the log.
    EXPECT_EQ(l.fileExists, *c.line != '\0') << c.source;  // no line, no log file
  }
}

TEST(ChangesLog, QuietSilencesTheConsoleOnly) {
  // Quiet drops only the console copy; the line still reaches GGLog.txt.
  Logged l = logOnce({"rename", "changes", "quiet"}, "aladdin.gg", "Aladdin (J)");
  EXPECT_EQ(l.console, "");
  EXPECT_EQ(l.file, "N: \"Aladdin (J)\"  O: \"aladdin\"\n");
}

TEST(ChangesLog, AppendsAndStaysOpen) {
  TempDir dir;
  // The log already holds a line, which must survive: the log appends rather than truncates.
  test::writeFile(dir / "GGLog.txt", "earlier\n");
  TestRun run(dir.path());
  run.opt = optionsFor({"list", "changes"}, run.out.stream());
  logNameChange(run.opt, run.console.out, run.changesLog, "a.gg", "A");
  // The log stays open after the first line, so later calls write through the same handle.
  ASSERT_TRUE(run.changesLog.isOpen());
  // The file moves away: a log kept open goes on writing into it, one
  // opened again would start a new GGLog.txt.
  ASSERT_EQ(std::rename((dir / "GGLog.txt").c_str(), (dir / "moved.txt").c_str()), 0);
  logNameChange(run.opt, run.console.out, run.changesLog, "b.gg", "B");
  EXPECT_TRUE(run.changesLog.isOpen());
  run.changesLog.close();
  // Nothing recreated GGLog.txt, and the moved file holds the earlier text followed by both lines
  // in call order.
  EXPECT_FALSE(test::exists(dir / "GGLog.txt"));
  EXPECT_EQ(test::readFile(dir / "moved.txt"),
            "earlier\nN: \"A\"  O: \"a\"\nN: \"B\"  O: \"b\"\n");
}

TEST(ChangesLog, UnopenableLogStillPrintsAndRetries) {
  TempDir dir;
  TestRun run(dir.path());
  const TempDir& root = run.driveRoot;  // "C:\\" lands here
  test::makeDir(dir / "GGLog.txt");  // folders where the log and its fallback should be
  test::makeDir(root / "GGLog.txt");
  run.opt = optionsFor({"rename", "changes"}, run.out.stream());
  // The log and its fallback are both directories, so this call cannot open either, yet the line
  // still goes to the console.
  logNameChange(run.opt, run.console.out, run.changesLog, "a.gg", "A");
  EXPECT_FALSE(run.changesLog.isOpen());
  ::rmdir((root / "GGLog.txt").c_str());
  logNameChange(run.opt, run.console.out, run.changesLog, "b.gg", "B");  // tries again: the fallback now opens
  ASSERT_TRUE(run.changesLog.isOpen());
  run.changesLog.close();
  // The console has both lines, but the fallback file has only the second, because the first line
  // was written while no log could be opened.
  EXPECT_EQ(run.out.text(), "N: \"A\"  O: \"a\"\nN: \"B\"  O: \"b\"\n");
  EXPECT_EQ(test::readFile(root / "GGLog.txt"), "N: \"B\"  O: \"b\"\n");
  // The error stream holds a single notice, naming the fallback path.
  EXPECT_EQ(run.err.text(), "Using default log: C:\\GGLog.txt\n");
}

}  // namespace
}  // namespace zarn
