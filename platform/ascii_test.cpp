#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

// Only the 26 ASCII letters fold; every other byte, high ones included,
// stays as it is whatever the locale.
TEST(Ascii, FoldsLettersOnly) {
  EXPECT_EQ(upperAscii('a'), 'A');
  EXPECT_EQ(upperAscii('z'), 'Z');
  EXPECT_EQ(lowerAscii('A'), 'a');
  EXPECT_EQ(lowerAscii('Z'), 'z');
  for (char c : {'@', '[', '`', '{', '0', '_', '\xe9', '\xc9', '\0'}) {
    EXPECT_EQ(upperAscii(c), c) << int(c);
    EXPECT_EQ(lowerAscii(c), c) << int(c);
  }
  EXPECT_EQ(lowerAscii(std::string("Zoop (UE) [!] \xC9")), "zoop (ue) [!] \xC9");
}

TEST(Ascii, EqualsFolded) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"GGRen", "ggren", true}, {"A.GG", "a.gg", true},  {"", "", true},
      {"a", "ab", false},       {"\xe9", "\xc9", false}, {"[", "{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equalsFolded(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace zarn
