// The built binary: the name audit, the flag-table export and the MESS CRC
// file against the built-in table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "database/builtin_table.h"
#include "tests/test_support.h"

namespace zarn::test {
namespace {

// The statistics line the binary prints for the built-in table; afterStats cuts standard output
// just past it, so the tests compare only what follows.
const char kStats[] = "\nStats: 434 entries, 122 redumps, 6 hacks/trainers, 51 bad/overdumps\n";
// Every MESS CRC export starts with these five lines, which is why MessCrcFile expects 5 + 434
// lines.
const char kMessHeader[] =
    "# This MESS CRC file was generated from Brisvane's Zarn databases (0.999.4 BETA)\n"
    "# Please keep this notice intact if editing this file\n"
    "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
    "\n"
    "[GG]\n";

// std::getline yields no empty last element after a final newline, so "a\nb\n" gives two lines and
// an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

// Takes each built-in entry's text from its tenth character on.
std::string name(int entry) { return kBuiltinEntries[entry] + 9; }

// What standard output holds after the statistics line.
std::string afterStats(const RunResult& r) {
  const size_t at = r.out.find(kStats);
  // sizeof kStats counts the terminating NUL, so the - 1 starts the tail right after the line's
  // newline. A missing line gives a marker text that fails any equality check.
  return at == std::string::npos ? "<no statistics>" : r.out.substr(at + sizeof kStats - 1);
}

// Every group from `open` to `close` of every name, one per line.
std::string groupsOfAllNames(char open, char close) {
  // Groups come out in table order, entry by entry, with duplicates kept. The expected dumps of
  // audit3 and audit4 depend on exactly that order.
  std::string s;
  for (int i = 0; i < kBuiltinEntryCount; ++i) {
    const std::string n = name(i);
    for (size_t a = n.find(open); a != std::string::npos; a = n.find(open, a + 1))
      s += n.substr(a, n.find(close, a) - a + 1) + "\n";
  }
  return s;
}

// Each test gets fresh program and work directories. cannotOpen is the message the binary prints
// when ZarnInfo.cfg is absent from the program directory.
struct AuditE2E : ::testing::Test {
  TempDir program, work;
  RunResult run(const std::vector<std::string>& words) {
    return runProgram(program.path(), work.path(), words);
  }
  std::string cannotOpen() {
    return "Cannot open " + shownPath(program / "ZarnInfo.cfg") + " Using Defaults\n";
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search restarts one past each match, so overlapping occurrences are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// With no ZarnInfo.cfg, every spelling reads the file twice, and nothing may be written into the
// work directory.
TEST_F(AuditE2E, AuditWithoutConfigurationTriesItTwice) {
  for (const char* word : {"audit", "audit2", "AUDIT"}) {
    SCOPED_TRACE(word);
    RunResult r = run({word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, cannotOpen()), 2u);
    // The table balances and has no name over 61 characters.
    EXPECT_EQ(afterStats(r), "Unmatched listings in ZarnInfo.cfg\n" + cannotOpen() +
                                 "ZarnInfo.cfg not found\n \n");
    EXPECT_EQ(r.err.rfind("ZarnGG: ", 0), 0u);
  }
  EXPECT_EQ(listNames(work.path()), std::vector<std::string>{});
}

TEST_F(AuditE2E, GroupDumps) {
  const std::string tail =
      "Unmatched listings in ZarnInfo.cfg\n" + cannotOpen() + "ZarnInfo.cfg not found\n \n";
  const std::string parens = groupsOfAllNames('(', ')'), brackets = groupsOfAllNames('[', ']');
  // Pinning the first groups keeps an empty or wrongly ordered helper from passing by matching
  // equally wrong program output.
  EXPECT_EQ(parens.rfind("(UE)\n(J)\n(J)\n(UE)\n", 0), 0u);
  EXPECT_EQ(brackets.rfind("[!]\n[a1]\n", 0), 0u);
  EXPECT_EQ(afterStats(run({"audit3"})), parens + tail);
  EXPECT_EQ(afterStats(run({"audit4"})), brackets + tail);
}

TEST_F(AuditE2E, EntriesNoGroupMatches) {
  writeFile(program / "ZarnInfo.cfg", "[GG]\n(J):Japan\n(UE):World;gg;N\n");
  std::string unmatched;
  // The unmatched entries are those whose name holds neither configured group, in table order.
  for (int i = 0; i < kBuiltinEntryCount; ++i)
    if (name(i).find("(J)") == std::string::npos && name(i).find("(UE)") == std::string::npos)
      unmatched += name(i) + "\n";
  // Without this check an empty list would make the comparison below pass vacuously.
  ASSERT_NE(unmatched, "");
  RunResult r = run({"audit"});
  EXPECT_EQ(afterStats(r), "Unmatched listings in ZarnInfo.cfg\n" + unmatched + " \n");
  EXPECT_EQ(r.out.find("Cannot open"), std::string::npos);
  EXPECT_NE(unmatched.find("Alien Syndrome (E)\n"), std::string::npos);
  EXPECT_EQ(unmatched.find("Aladdin (J)"), std::string::npos);

  // A "*" pattern catches every remaining entry, so the list reads "[None found]".
  writeFile(program / "ZarnInfo.cfg", "[GG]\n(J):Japan\n*:Rest\n");
  EXPECT_EQ(afterStats(run({"audit"})), "Unmatched listings in ZarnInfo.cfg\n[None found]\n \n");
}

TEST_F(AuditE2E, FlagTableExport) {
  // empty(n) appends n empty quoted fields, each preceded by a comma.
  auto empty = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += ",\"\"";
    return s;
  };
  // Slots: '!', 'a'..'z', 'A'..'Z', spare.
  const std::string entry0 =
      "\"[GG]\",\"f85a8ce8\",\"\",\"5 In 1 Funpak \",\"UE\",\"\",\"!\"" + empty(53);
  // The slot fields start at the seventh field, so '!' is the seventh, 'a' the eighth and 'b' the
  // ninth. The bad-dump mark "b1" therefore follows two empty fields: 6 + 2 + 1 + 51 = 60 fields.
  const std::string badAladdin =
      "\"[GG]\",\"488cda3c\",\"\",\"Aladdin \",\"J\",\"\"" + empty(2) + ",\"b1\"" + empty(51);
  // Running audit5 alone and after audit2 must give the same export, with no unmatched listing.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"audit5"}, {"audit2", "audit5"}}) {
    RunResult r = run(words);
    const std::vector<std::string> out = lines(afterStats(r));
    ASSERT_EQ(out.size(), 434u);
    EXPECT_EQ(out[0], entry0);
    EXPECT_EQ(out[5], badAladdin);
    for (const std::string& l : out) {
      EXPECT_TRUE(l.starts_with("\"[GG]\",\"") && l.ends_with("\"")) << l;
      EXPECT_EQ(count(l, "\",\""), 59u) << l;  // 60 fields
    }
    EXPECT_EQ(r.out.find("Unmatched"), std::string::npos);
  }
}

TEST_F(AuditE2E, MessCrcFile) {
  RunResult years = run({"messyears"}), whole = run({"messcrc"});
  // Both exports share header, line count, stderr banner and the config message, and neither
  // prints statistics.
  for (const RunResult* r : {&years, &whole}) {
    EXPECT_EQ(r->status, 0);
    EXPECT_TRUE(r->out.starts_with(kMessHeader));
    EXPECT_EQ(lines(r->out).size(), 5u + 434u);
    EXPECT_EQ(r->err.rfind("ZarnGG: ", 0), 0u);
    EXPECT_NE(r->err.find(cannotOpen()), std::string::npos);
    EXPECT_EQ(r->out.find("Stats:"), std::string::npos);
    EXPECT_EQ(r->err.find("Stats:"), std::string::npos);
    EXPECT_NE(r->out.find("\n770e95e1= Aladdin (J) |  | | \n"), std::string::npos);
  }
  EXPECT_NE(years.out.find("\n488cda3c= Aladdin (J) |  | | Known Bad Dump\n"), std::string::npos);
  EXPECT_NE(whole.out.find("\n488cda3c= Aladdin (J) [b1] |  | | Known Bad Dump\n"),
            std::string::npos);
  EXPECT_NE(whole.out.find("\nf85a8ce8= 5 In 1 Funpak (UE) [!] |  | | \n"), std::string::npos);

  // The two differ only where a "[b" mark leaves the name, with its space.
  const std::vector<std::string> y = lines(years.out), w = lines(whole.out);
  ASSERT_EQ(y.size(), w.size());
  int differing = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    if (y[i] == w[i]) {
      EXPECT_EQ(w[i].find("[b"), std::string::npos) << w[i];
      continue;
    }
    ++differing;
    const size_t mark = w[i].find(" [b");
    ASSERT_NE(mark, std::string::npos) << w[i];
    std::string expected = w[i];
    // The erase runs from the space before "[b" through its closing bracket, so "Aladdin (J) [b1]
    // |" becomes "Aladdin (J) |".
    expected.erase(mark, w[i].find(']', mark) - mark + 1);
    EXPECT_EQ(y[i], expected);
    EXPECT_TRUE(y[i].ends_with(" | Known Bad Dump"));
  }
  // Ties the test to the built-in table's 46 lines that carry a "[b" mark.
  EXPECT_EQ(differing, 46);
}

TEST_F(AuditE2E, ExportOutputHoldsNothingButTheFile) {
  const std::string plain = run({"messyears"}).out;
  std::string cfg = "[GG]\nnothing to see\n";
  // The 64 group lines after one uninterpretable line draw both error messages checked below.
  for (int i = 0; i < 64; ++i) cfg += "Group" + std::to_string(i) + ":Dir\n";
  writeFile(program / "ZarnInfo.cfg", cfg);
  for (std::vector<std::string> words :
       {std::vector<std::string>{"messyears", "convert"}, {"convert", "quiet", "messyears"}}) {
    RunResult r = run(words);
    // Standard output must equal the plain run whatever the word order, so every complaint has to
    // go to standard error.
    EXPECT_EQ(r.out, plain);
    EXPECT_NE(r.err.find("Cannot interpret \"nothing to see\n\"\n"), std::string::npos);
    EXPECT_NE(r.err.find("Only 64 patterns allowed!\n"), std::string::npos);
    EXPECT_NE(r.err.find("Cannot convert this system to other formats\n"), std::string::npos);
    // The configuration exists here, so no "Cannot open" message may appear.
    EXPECT_EQ(r.err.find("Cannot open"), std::string::npos);
  }
  // messcrc with convert still writes the full header, and no complaint may leak into standard
  // output.
  RunResult whole = run({"messcrc", "convert"});
  EXPECT_TRUE(whole.out.starts_with(kMessHeader));
  EXPECT_EQ(whole.out.find("Cannot"), std::string::npos);
  EXPECT_EQ(listNames(work.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarn::test
