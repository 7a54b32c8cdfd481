/*
 * Checks single steps of nextTempSuffix, the ends of the sequence included, then walks
 * nextTempName from a fresh name until it runs out and checks the count and the landmarks of that
 * walk.
 */
#include "rename/temp_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn {
namespace {

TEST(TempName, Steps) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: used up
  } cases[] = {
      {"Aladdin (J).gg", "Aladdin (J).g0"}, {"Aladdin (J).g0", "Aladdin (J).g1"},
      {"Aladdin (J).g9", "Aladdin (J).10"}, {"Aladdin (J).10", "Aladdin (J).11"},
      {"Aladdin (J).19", "Aladdin (J).20"}, {"Aladdin (J).98", "Aladdin (J).99"},
      {"Aladdin (J).99", nullptr},          {"x.a9", "x.10"},
      {"x9a", "x90"},                       {"a", "0"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = nextTempSuffix(c.in);
    if (c.out)
      EXPECT_EQ(got.value_or("<none>"), c.out) << c.in;
    else
      EXPECT_FALSE(got) << c.in;
  }
}

TEST(TempName, HundredNamesThenOut) {
  FsPath p = FsPath::of("GGDupes").with("Aladdin (J).gg");
  std::vector<std::string> seen;
  while (std::optional<FsPath> next = nextTempName(p)) {
    p = *next;
    seen.push_back(p.shown);
    // The shown text uses a backslash and the native one a slash; substr(8) drops "GGDupes\"
    // (seven letters and the separator), so both texts must name the same file.
    ASSERT_EQ(p.native, "GGDupes/" + p.shown.substr(8));
  }
  // g0 to g9 give 10 names and 10 to 99 give 90 more, 100 in all.
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.front(), "GGDupes\\Aladdin (J).g0");
  EXPECT_EQ(seen[9], "GGDupes\\Aladdin (J).g9");
  EXPECT_EQ(seen[10], "GGDupes\\Aladdin (J).10");
  EXPECT_EQ(seen.back(), "GGDupes\\Aladdin (J).99");
  // "Out of temp filenames!" is the engine's to print (Engine tests).
}

}  // namespace
}  // namespace zarn
