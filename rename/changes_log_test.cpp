#include "rename/changes_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "rename/test_words.h"
#include "tests/test_support.h"

namespace zarn {
namespace {

using test::TempDir;
using test::TestRun;

struct Logged {
  std::string console, file;
  bool fileExists = false;
};

Logged logOnce(const std::vector<std::string>& words, const std::string& source,
               const std::string& canonical) {
  TempDir dir;
  TestRun run(dir.path());
  run.ctx.opt = test::optionsFor(words);
  logNameChange(run.ctx, source, canonical);
  if (run.ctx.changesLog) std::fclose(run.ctx.changesLog);
  run.ctx.changesLog = nullptr;
  Logged l;
  l.console = run.out.text();
  l.fileExists = test::exists(dir / "GGLog.txt");
  l.file = test::readFile(dir / "GGLog.txt");
  return l;
}

TEST(ChangesLog, Lines) {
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
    EXPECT_EQ(l.fileExists, *c.line != '\0') << c.source;  // no line, no log file
  }
}

TEST(ChangesLog, QuietSilencesTheConsoleOnly) {
  Logged l = logOnce({"rename", "changes", "quiet"}, "aladdin.gg", "Aladdin (J)");
  EXPECT_EQ(l.console, "");
  EXPECT_EQ(l.file, "N: \"Aladdin (J)\"  O: \"aladdin\"\n");
}

TEST(ChangesLog, AppendsAndStaysOpen) {
  TempDir dir;
  test::writeFile(dir / "GGLog.txt", "earlier\n");
  TestRun run(dir.path());
  run.ctx.opt = test::optionsFor({"list", "changes"});
  logNameChange(run.ctx, "a.gg", "A");
  std::FILE* first = run.ctx.changesLog;
  ASSERT_NE(first, nullptr);
  logNameChange(run.ctx, "b.gg", "B");
  EXPECT_EQ(run.ctx.changesLog, first);
  std::fclose(run.ctx.changesLog);
  run.ctx.changesLog = nullptr;
  EXPECT_EQ(test::readFile(dir / "GGLog.txt"),
            "earlier\nN: \"A\"  O: \"a\"\nN: \"B\"  O: \"b\"\n");
}

TEST(ChangesLog, UnopenableLogStillPrintsAndRetries) {
  TempDir dir, root;
  test::makeDir(dir / "GGLog.txt");  // folders where the log and its fallback should be
  test::makeDir(root / "GGLog.txt");
  RealDisk disk(root.path());
  RunContext ctx(disk);
  test::Capture out, err;
  ctx.out = out.stream();
  ctx.err = err.stream();
  ctx.startDirectory = dir.path();
  ctx.opt = test::optionsFor({"rename", "changes"});
  logNameChange(ctx, "a.gg", "A");
  EXPECT_EQ(ctx.changesLog, nullptr);
  ::rmdir((root / "GGLog.txt").c_str());
  logNameChange(ctx, "b.gg", "B");  // tries again: the fallback now opens
  ASSERT_NE(ctx.changesLog, nullptr);
  std::fclose(ctx.changesLog);
  EXPECT_EQ(out.text(), "N: \"A\"  O: \"a\"\nN: \"B\"  O: \"b\"\n");
  EXPECT_EQ(test::readFile(root / "GGLog.txt"), "N: \"B\"  O: \"b\"\n");
  EXPECT_EQ(err.text(), "Using default log: C:\\GGLog.txt\n");
}

}  // namespace
}  // namespace zarn
