/*
 * Tests auditNames through the SmallTable fixture. Each test fills the table with use(), sets the
 * options, calls audit(), and compares out(), which returns only the text written since the
 * previous call. Setting config.loaded keeps the audit from reading ZarnInfo.cfg. The empty
 * configuration then always ends the output with the "not found" tail.
 */
#include "audit/audit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audit/test_table.h"

namespace zarn {
namespace {

using Audit = test::SmallTable;

// What follows the checks when the configuration was read and has no group.
constexpr const char* kNoGroupsTail =
    "Unmatched listings in ZarnInfo.cfg\nZarnInfo.cfg not found\n \n";

TEST_F(Audit, BalanceCheckAndGroupDumps) {
  struct Case {
    const char* name;
    bool audit3, audit4;
    const char* printed;
  };
  const Case cases[] = {
      {"Balanced (J) [b1]", false, false, ""},
      {"A (B", false, false, "unmatched () A (B\n"},
      {"A [b1]]", false, false, "unmatched [] A [b1]]\n"},
      {"A ((B) [x", false, false, "unmatched () A ((B) [x\nunmatched [] A ((B) [x\n"},
      {"Game (V1.5) (J) [a1]", true, false, "(V1.5)\n(J)\n"},
      {"Game (V1.5) (J) [b1][a2]", false, true, "[b1]\n[a2]\n"},
      {"Game (J) [b1]", true, true, "(J)\n[b1]\n"},
      {"X ((a) b)", true, false, "((a)\n b)\n"},
      // The dump runs on to the end of a group that is never closed.
      {"A (B", true, false, "(Bunmatched () A (B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The eight characters and space in front form the CRC field, so the name under test is
    // exactly c.name.
    use({std::string("01234567 ") + c.name});
    opt.audit3 = c.audit3;
    opt.audit4 = c.audit4;
    // Set on every pass so that each case ends with the same no-group tail.
    config.loaded = true;
    audit();
    EXPECT_EQ(out(), std::string(c.printed) + kNoGroupsTail);
  }
}

TEST_F(Audit, DumpsOfOneEntryComeBeforeTheNext) {
  use({"00000001 A (J) [!]", "00000002 B (E"});
  opt.audit3 = opt.audit4 = true;
  config.loaded = true;
  audit();
  // The two dumps of A are each closed by a newline, but B's "(E" is never closed and runs
  // straight into its unmatched message.
  EXPECT_EQ(out(), std::string("(J)\n[!]\n(Eunmatched () B (E\n") + kNoGroupsTail);
}

TEST_F(Audit, LongNamesByCleanedLength) {
  // n61 sits exactly at the limit and is not reported; n62 is 58 + 4 = 62 characters and is.
  const std::string n61(61, 'x'), n62 = std::string(58, 'y') + " (J)";
  use({"00000001 " + n61, "00000002 " + n62});
  config.loaded = true;
  audit();
  EXPECT_EQ(out(), kNoGroupsTail);  // audit2 off: no length check

  opt.audit2 = true;
  audit();
  EXPECT_EQ(out(), "Long: [62] " + n62 + "\n" + kNoGroupsTail);

  // Type 3 measures the name with its <...> and {...} groups removed.
  const std::string tagged = std::string(60, 'z') + "<Alt>";
  // These entries carry two CRC fields. tagged is 65 characters raw but only 60 once <Alt> is
  // removed, so only n62 is reported.
  use({"00000001 00000002 " + tagged, "00000003 00000004 " + n62}, SystemType::Nintendo64);
  opt.audit2 = true;
  audit();
  EXPECT_EQ(out(), "Long: [62] " + n62 + "\n" + kNoGroupsTail);
}

TEST_F(Audit, PSizeLinesOfTypeFifteen) {
  const std::string pad(26, '.');
  // The 8-character CRC plus 26 padding characters puts the "000" at offsets 34 to 36. other has
  // "001" there, and shortText is under 37 characters, so neither prints.
  const std::string zero = "1234abcd" + pad + "000" + " Zero",
                    other = "1234abce" + pad + "001 Other";
  const std::string shortText = "1234abcf 000";
  use({zero, other, shortText}, SystemType::Nes);
  config.loaded = true;
  audit();
  EXPECT_EQ(out(), "PSize:   " + zero + "\n" + kNoGroupsTail);

  // The same text in a Game Gear table gets no PSize line.
  use({zero}, SystemType::GameGear);
  audit();
  EXPECT_EQ(out(), kNoGroupsTail);
}

TEST_F(Audit, UnmatchedEntries) {
  use({"00000001 A (J)", "00000002 B (E)", "00000003 C (U) [!]"});
  struct Case {
    std::vector<std::string> patterns;
    const char* listing;
  };
  const Case cases[] = {
      {{"(J)"}, "B (E)\nC (U) [!]\n"},
      {{"(J)", "[!]*(U)"}, "B (E)\n"},
      {{"(E)", "*"}, "[None found]\n"},
      {{"nothing"}, "A (J)\nB (E)\nC (U) [!]\n"},
  };
  for (const Case& c : cases) {
    // Reset before each case so that patterns from a longer earlier case do not linger in later
    // groups.
    config.groups.fill(GroupRule{});
    for (size_t g = 0; g < c.patterns.size(); ++g) config.groups[g].groupPattern = c.patterns[g];
    config.loaded = true;
    audit();
    EXPECT_EQ(out(), std::string("Unmatched listings in ZarnInfo.cfg\n") + c.listing + " \n");
  }
}

TEST_F(Audit, ReadsTheConfigurationWhenNotYetLoaded) {
  use({"00000001 A (J)", "00000002 B (E)"});
  const std::string cannot = "Cannot open " + (dir / "ZarnInfo.cfg") + " Using Defaults\n";
  // The configuration is not yet loaded, so it is read, the file is missing, and the defaults
  // contain no group.
  audit();
  EXPECT_EQ(out(), "Unmatched listings in ZarnInfo.cfg\n" + cannot + "ZarnInfo.cfg not found\n \n");

  test::writeFile(dir / "ZarnInfo.cfg", "[GG]\nEXT=.gg\n");
  // Not read again, since the first audit left it loaded; the written file therefore changes
  // nothing.
  audit();
  EXPECT_EQ(out(), "Unmatched listings in ZarnInfo.cfg\nZarnInfo.cfg not found\n \n");

  // Clearing the flag forces a fresh read, and the (J) group then matches A, leaving only B.
  config.loaded = false;
  test::writeFile(dir / "ZarnInfo.cfg", "[GG]\n(J):Japan\n");
  audit();
  EXPECT_EQ(out(), "Unmatched listings in ZarnInfo.cfg\nB (E)\n \n");
}

TEST_F(Audit, FlagTableReplacesTheAudit) {
  use({"00000001 A (J", "00000002 " + std::string(70, 'x')});
  opt.audit2 = opt.audit3 = opt.audit5 = true;
  audit();
  const std::string text = out();
  EXPECT_EQ(text.find("Unmatched"), std::string::npos);
  EXPECT_EQ(text.find("unmatched"), std::string::npos);
  EXPECT_EQ(text.find("Long:"), std::string::npos);
  // The flag-table line opens with the system tag and the first entry's CRC field.
  EXPECT_EQ(text.rfind("\"[GG]\",\"00000001\"", 0), 0u);
  // One line per entry and no audit text, even though entry A is unbalanced and entry B is long.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

}  // namespace
}  // namespace zarn
