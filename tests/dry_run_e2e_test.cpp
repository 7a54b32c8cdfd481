// A dry run against a real run of the same words on two copies of one
// collection, for every mode: the dry run prints what the real run prints
// plus its "Would ..." lines, those lines name exactly what the real run
// changed, and the dry run's folders (collection, program, home) stay
// byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/builtin_table.h"
#include "tests/test_support.h"

namespace zarn::test {
namespace {

uint32_t crcOf(const std::string& name) {
  for (const char* entry : kBuiltinEntries)
    if (name == entry + 9) return static_cast<uint32_t>(std::strtoul(std::string(entry, 8).c_str(), nullptr, 16));
  throw std::runtime_error("no such entry: " + name);
}

using Tree = std::map<std::string, std::string>;
// The three folders of a run, under "work/", "program/" and "home/".
Tree snapshot(const std::string& work, const std::string& program, const std::string& home) {
  Tree t = treeOf(work, "work/");
  t.merge(treeOf(program, "program/"));
  t.merge(treeOf(home, "home/"));
  return t;
}

// "" when the trees are equal; else what differs, by name (a message that
// stays short whatever the files hold).
std::string difference(const Tree& a, const Tree& b) {
  std::string d;
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    if (it == b.end()) d += "only before: " + name + "\n";
    else if (it->second != bytes) d += "changed: " + name + "\n";
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) d += "only after: " + name + "\n";
  return d;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A copy of the collection with its program and home folders.
struct Copy {
  TempDir work, program, home;
  std::string normalized(std::string text) const {
    for (const auto& [dir, name] : {std::pair{program.path(), "<program>"}, {home.path(), "<home>"}, {work.path(), "<work>"}}) {
      text = replaceAll(text, shownPath(dir), name);
      text = replaceAll(text, dir, name);
    }
    return text;
  }
  // A path as a "Would" line shows it, as a key of the snapshot.
  std::string keyOf(const std::string& shown) const {
    std::string key = "work/" + shown;
    for (const auto& [dir, name] : {std::pair{program.path(), "program/"}, {home.path(), "home/"}})
      for (const std::string& prefix : {dir + "/", shownPath(dir) + "\\"})
        if (shown.rfind(prefix, 0) == 0) key = name + shown.substr(prefix.size());
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
  }
};

constexpr char kWritten[] = "<written>";  // a report or file whose bytes the lines do not give

// What the "Would" lines say the run changes, applied to the snapshot of
// before.
Tree apply(Tree tree, const std::vector<std::string>& would, const Copy& copy) {
  for (const std::string& line : would) {
    auto after = [&](const char* prefix) { return line.substr(std::strlen(prefix)); };
    auto two = [&](const std::string& rest) {
      const size_t to = rest.find(" to ");  // the names of the fixture hold no " to "
      return std::pair{copy.keyOf(rest.substr(0, to)), copy.keyOf(rest.substr(to + 4))};
    };
    if (line.rfind("Would create folder ", 0) == 0) {
      tree[copy.keyOf(after("Would create folder ")) + "/"] = "";
    } else if (line.rfind("Would move ", 0) == 0) {
      const auto [from, to] = two(after("Would move "));
      EXPECT_TRUE(tree.count(from)) << line;
      tree[to] = tree[from];
      tree.erase(from);
    } else if (line.rfind("Would copy ", 0) == 0) {
      const auto [from, to] = two(after("Would copy "));
      tree[to] = tree[from];
    } else if (line.rfind("Would write ", 0) == 0) {
      tree[copy.keyOf(after("Would write "))] = kWritten;
    } else if (line.rfind("Would create ", 0) == 0) {
      tree[copy.keyOf(after("Would create "))] = kWritten;
    } else if (line.rfind("Would append to ", 0) == 0) {
      const std::string rest = after("Would append to ");
      const size_t colon = rest.find(": ");
      tree[copy.keyOf(rest.substr(0, colon))] += rest.substr(colon + 2) + "\n";
    } else {
      ADD_FAILURE() << "not a line of the dry run: " << line;
    }
  }
  return tree;
}

struct DryRunCase {
  std::vector<std::string> words;
  bool missIsAFolder = false;  // the report goes to the fallback
};

void PrintTo(const DryRunCase& c, std::ostream* os) {
  for (const std::string& w : c.words) *os << w << ' ';
  if (c.missIsAFolder) *os << "(GGMiss.txt a folder)";
}

class DryRunE2E : public ::testing::TestWithParam<DryRunCase> {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) return;
    source_ = new TempDir;
    const TempDir& s = *source_;
    auto image = [](const std::string& name, uint32_t seed) {
      std::vector<uint8_t> d = gameGearImage(0x8000, seed);
      forgeCrc(d, 0x100, name.empty() ? 0x0badc0de : crcOf(name));
      return d;
    };
    writeFile(s / "aladdin.GG", image("Aladdin (J)", 1));
    writeFile(s / "aladdin-bad.gg", image("Aladdin (J) [b1]", 2));
    writeFile(s / "sonic2.gg", image("Sonic The Hedgehog 2 (JUE) [!]", 3));
    writeFile(s / "sonic2-copy.gg", image("Sonic The Hedgehog 2 (JUE) [!]", 3));
    writeFile(s / "lunar-eng.gg", image("Lunar (J) [T-Eng1.0_AeonGenesis]", 4));
    writeFile(s / "homebrew.gg", image("", 5));
    // Two files whose names are each other's: inplace parks one.
    writeFile(s / "Columns (J).gg", image("Zoop (UE) [!]", 6));
    writeFile(s / "Zoop (UE) [!].gg", image("Columns (J)", 7));
    writeFile(s / "columns.gg", image("Columns (J)", 8));
    if (std::system(("cd '" + s.path() + "' && zip -q -m columns.zip columns.gg").c_str()) != 0) return;
    writeFile(s / "broken.zip", std::string("PK"));
    writeFile(s / "tiny.gg", std::string(100, 't'));
    writeFile(s / "notes.txt", std::string("not an image\n"));
    writeFile(s / "GGLog.txt", std::string("N: \"earlier\"  O: \"line\"\n"));
    makeDir(s / "GGDupes");
    writeFile(s / "GGDupes/Sonic The Hedgehog 2 (JUE) [!].gg", std::string("taken"));
    makeDir(s / "old");
    writeFile(s / "old/sonic-old.gg", image("Sonic The Hedgehog 2 (JUE) [!]", 3));
    writeFile(s / "old/Aladdin (J).gg", image("Aladdin (J)", 9));
    makeDir(s / "skip");
    writeFile(s / "skip/_noscan.Zarn", std::string());
    writeFile(s / "skip/x.gg", image("Aladdin (J)", 10));
    ready_ = true;
  }
  static void TearDownTestSuite() {
    delete source_;
    source_ = nullptr;
  }

  void fill(Copy& c, bool missIsAFolder) {
    ASSERT_EQ(std::system(("cp -a '" + source_->path() + "/.' '" + c.work.path() + "'").c_str()), 0);
    if (missIsAFolder) makeDir(c.work / "GGMiss.txt");
    installProgram(c.program.path());
    writeFile(c.program / "ZarnInfo.cfg", readFile(std::string(ZARN_SOURCE_DIR) + "/examples/ZarnInfo.cfg"));
    writeFile(c.program / "ZarnGG.db", "ZARN" + bigEndian32(5) + bigEndian32(crcOf("Aladdin (J) [b1]")));
    makeDir(c.home / "moveit");
  }

  static TempDir* source_;
  static bool ready_;
};

TempDir* DryRunE2E::source_ = nullptr;
bool DryRunE2E::ready_ = false;

TEST_P(DryRunE2E, PrintsWhatTheRunDoesAndChangesNothing) {
  if (!ready_) GTEST_SKIP() << "zip is not installed";
  const DryRunCase& c = GetParam();
  if (c.missIsAFolder && windowsProgram()) GTEST_SKIP() << "the fallback is the real drive C:";
  Copy real, dry;
  fill(real, c.missIsAFolder);
  fill(dry, c.missIsAFolder);
  const Tree before = snapshot(dry.work.path(), dry.program.path(), dry.home.path());
  ASSERT_EQ(difference(before, snapshot(real.work.path(), real.program.path(), real.home.path())), "");

  const RunResult r = runProgram(real.program.path(), real.work.path(), c.words, real.home.path());
  std::vector<std::string> dryWords = c.words;
  dryWords.push_back("--dry-run");
  const RunResult d = runProgram(dry.program.path(), dry.work.path(), dryWords, dry.home.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(d.status, 0);

  // The same lines, and the dry run's own.
  std::vector<std::string> would, rest;
  for (const std::string& line : linesOf(d.out))
    if (line.rfind("Would ", 0) == 0) would.push_back(line);
    else rest.push_back(dry.normalized(line));
  EXPECT_EQ(rest, linesOf(real.normalized(r.out)));
  EXPECT_EQ(dry.normalized(d.err), real.normalized(r.err));

  // Nothing written by the dry run.
  EXPECT_EQ(difference(before, snapshot(dry.work.path(), dry.program.path(), dry.home.path())), "");

  // Its lines name what the real run did, and nothing else: a file they
  // say is written has whatever bytes the run gave it.
  Tree told = apply(before, would, dry);
  const Tree done = snapshot(real.work.path(), real.program.path(), real.home.path());
  for (auto& [name, bytes] : told)
    if (bytes == kWritten && done.count(name)) bytes = done.at(name);
  EXPECT_EQ(difference(told, done), "");
  // Where the run writes, the dry run says so.
  const bool writes = done != before;
  EXPECT_EQ(!would.empty(), writes);
}

std::string caseName(const ::testing::TestParamInfo<DryRunCase>& info) {
  std::string name;
  for (const std::string& w : info.param.words)
    for (char ch : w) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + (info.param.missIsAFolder ? "_fallback" : "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, DryRunE2E,
    ::testing::Values(DryRunCase{{"rename", "changes"}}, DryRunCase{{"rename", "sep_", "changesnew"}},
                      DryRunCase{{"move"}}, DryRunCase{{"inplace", "changes"}}, DryRunCase{{"rename", "dirs"}},
                      DryRunCase{{"rename", "dirs", "force63", "nosep", "changes-", "quiet"}},
                      DryRunCase{{"list"}}, DryRunCase{{"list", "nodb", "changesnew"}}, DryRunCase{{"listd"}},
                      DryRunCase{{"scan"}}, DryRunCase{{"scannew", "deep"}}, DryRunCase{{"scand", "quiet"}},
                      DryRunCase{{"scannewd"}}, DryRunCase{{"moveit"}}, DryRunCase{{"audit"}},
                      DryRunCase{{"audit5"}}, DryRunCase{{"messcrc"}}, DryRunCase{{"messyears"}},
                      DryRunCase{{"version"}}, DryRunCase{{"list"}, true}, DryRunCase{{"rename", "dirs"}, true}),
    caseName);

}  // namespace
}  // namespace zarn::test
