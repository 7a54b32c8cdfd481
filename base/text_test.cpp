/*
 * Checks safeFileName on reserved characters, control bytes, trailing dots and spaces, UTF-8 text
 * and the empty name.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

TEST(Text, SafeFileNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Aladdin (Japan).gg", "Aladdin (Japan).gg"},
      {"a\\b/c:d*e?f\"g<h>i|j.gg", "a_b_c_d_e_f_g_h_i_j.gg"},
      {std::string("tab\there\x01\x7f.gg"), "tab_here__.gg"},
      {".", "_"},
      {"..", "._"},
      {"ends in a dot.", "ends in a dot_"},
      {"ends in a space ", "ends in a space_"},
      {"\xC3\xA9t\xC3\xA9.gg", "\xC3\xA9t\xC3\xA9.gg"},
      {"", ""},
  };
  // Streaming the input into the failure message shows which case failed.
  for (const auto& [name, safe] : cases) EXPECT_EQ(safeFileName(name), safe) << name;
}

}  // namespace
}  // namespace zarn
