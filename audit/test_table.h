// A run context over a small table of the test's own entry strings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/database.h"
#include "driver/system.h"
#include "tests/test_support.h"

namespace zarn::test {

struct SmallTable : ::testing::Test {
  TempDir dir;
  TestRun run{dir.path()};
  RunContext& ctx = run.ctx;
  std::vector<std::string> texts;
  std::vector<const char*> pointers;

  // Entries in table order, for a build of system type `type`.
  void use(std::vector<std::string> entries, int type = 5) {
    ctx.system = withSystemType(kGameGear, type);
    texts = std::move(entries);
    pointers.clear();
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    parseTable(ctx, std::span<const char* const>(pointers.data(), pointers.size()));
  }
  // Standard output written since the last call.
  std::string out() {
    std::string all = run.out.text();
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  size_t seen = 0;
};

}  // namespace zarn::test
